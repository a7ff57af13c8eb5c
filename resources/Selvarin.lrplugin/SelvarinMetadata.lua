-- The plug-in's own fields of every photo: the decision Selvarin handed over
-- (shown, and searchable, but not editable by hand: hold and unreviewed stay
-- apart there even where flags cannot tell them), and, hidden, the flag and
-- the rating the plug-in wrote last, by which it tells its own values from
-- the photographer's.

return {
    metadataFieldsForPhotos = {
        {
            id = "decision",
            title = "Selvarin 判定",
            dataType = "enum",
            readOnly = true,
            searchable = true,
            browsable = true,
            values = {
                {value = nil, title = "なし"},
                {value = "keep", title = "採用"},
                {value = "reject", title = "不採用"},
                {value = "hold", title = "保留"},
                {value = "unreviewed", title = "未確認"},
            },
        },
        {id = "appliedFlag", dataType = "string"},
        {id = "appliedRating", dataType = "string"},
    },
    schemaVersion = 1,
}
