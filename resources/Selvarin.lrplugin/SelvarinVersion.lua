-- The plug-in's version number as it reports it to Selvarin in
-- "runtime-state.tsv". From 11 on Selvarin also requires the delivery
-- receipt, which this plug-in writes. Info.lua states the same number.

return {
    number = 11,
    display = "2.0.11",
}
