-- Applies one decision document to the open catalog, through the adapter's
-- catalog calls only: it finds every photo below this computer's view of
-- the project folder by its path relative to it, checks that every photo
-- file is the one the document describes (a photo not found there is named
-- in the message), adds the photos the catalog lacks (when the document
-- says "add"), writes the flag, the rating and the plug-in's own decision
-- field of the photos whose fields differ, reads every photo back, and
-- updates the project's keep and unreviewed collections. Flags and stars the
-- photographer set in Lightroom win when the document says "preserve": the
-- plug-in remembers what it wrote itself, so a value that differs from it
-- was set by someone else. Nothing but these fields and the collections is
-- changed; no photo is removed.

local Document = require "SelvarinDocument"
local Messages = require "SelvarinMessages"
local Path = require "SelvarinPath"
local Text = require "SelvarinText"

local M = {}

-- Photos per catalog write: Lightroom holds the catalog for the length of one write.
M.chunkSize = 200
-- Photos named in the message about photos not found; the rest are counted.
M.namedMissing = 5
-- A photo's modification time may differ this much from the document's (the
-- host may report it with less precision).
M.timeTolerance = 1

M.appliedFlagKey = "appliedFlag"
M.appliedRatingKey = "appliedRating"
M.decisionKey = "decision"

local function formatMessage(template, value)
    return string.format(template, value)
end

-- The value a field ends with and whether the existing value was kept:
-- `target` is the document's value (none: the field is left alone),
-- `current` the catalog's, `ours` what the plug-in last wrote there (none:
-- it never wrote this field). Zero is no flag and no stars.
function M.resolve(target, current, ours, preserve)
    if target == nil then return current, false, false end
    if current == target then return current, false, false end
    if preserve and current ~= 0 and ours ~= Text.integerText(current) then return current, true, false end
    return target, false, true
end

-- Runs `work` in catalog writes of at most chunkSize items of `items`.
-- Returns true, or "blocked", or false and the message.
local function inChunks(lr, actionName, items, work, done)
    local index = 1
    while index <= #items do
        local last = math.min(index + M.chunkSize - 1, #items)
        local first = index
        local outcome, message = lr.catalog.write(actionName, function()
            for k = first, last do work(items[k]) end
        end)
        if outcome == "blocked" then return "blocked" end
        if outcome ~= "done" then return false, formatMessage(Messages.catalogWrite, tostring(message)) end
        index = last + 1
        if done then done(last) end
    end
    return true
end

-- The message about the photos of `missing` (their relative paths) not found below `folder`.
local function missingMessage(folder, missing)
    local names = {}
    for i = 1, math.min(#missing, M.namedMissing) do names[#names + 1] = Path.fileName("/" .. missing[i]) end
    local listed = table.concat(names, "、")
    if #missing > M.namedMissing then listed = listed .. "、" .. string.format(Messages.moreNames, #missing - M.namedMissing) end
    return string.format(Messages.missingPhotos, folder, #missing, listed)
end

-- Applies `document` to the photos below `folder`, this computer's view of
-- the project folder (none for a document of the first form, whose photos
-- are taken at their absolute paths). `report(phase, processed, total, counters)` is told of
-- the progress; counters are the fields written, the existing values kept and
-- the catalog writes of the phase. Returns the result, or { blocked = true }
-- when the catalog could not be written now (to be tried again), or none,
-- the user's message and true when some photos were not found (worth trying
-- again once they are there). The result holds: received (the document's photos),
-- preserved (existing flags and stars kept), existingUnchanged and
-- existingWritten (photos the catalog held, without and with a write), added
-- (photos added), skipped (photos neither held nor added), base (photos held
-- before), changed (of those, photos whose edit state changed meanwhile),
-- written (photos with a write), decisions (the four decisions read back),
-- and photos (per document photo: its catalog photo and final values).
function M.run(document, lr, report, folder)
    report = report or function() end
    local catalog = lr.catalog
    local total = #document.photos
    local entries = {}
    local toAdd = {}
    local result = {
        received = total, preserved = 0, existingUnchanged = 0, existingWritten = 0, added = 0, skipped = 0,
        base = 0, changed = 0, written = 0, decisions = {keep = 0, reject = 0, hold = 0, unreviewed = 0},
    }

    -- Finding: every photo by its relative path below the project folder (a
    -- document of the first form, without a folder, names each photo by its
    -- absolute path only: a photo not there fails the check below).
    local missing = {}
    for _, photo in ipairs(document.photos) do
        if folder then
            photo.localPath = Path.below(folder, photo.relative)
            if not photo.localPath or lr.files.kind(photo.localPath) ~= "file" then
                missing[#missing + 1] = photo.relative
            end
        else
            photo.localPath = photo.path
        end
    end
    if #missing > 0 then return nil, missingMessage(folder, missing), true end

    -- Checking: every file is the one described, and is it in the catalog?
    report("checking", 0, total, 0, 0, 0)
    for i, photo in ipairs(document.photos) do
        local attributes = lr.files.attributes(photo.localPath) or {}
        local modified = attributes.modified
        if attributes.size ~= photo.size or (modified and math.abs(modified - photo.modified) > M.timeTolerance) then
            return nil, formatMessage(Messages.changedPhoto, photo.localPath)
        end
        local entry = {photo = photo, handle = catalog.find(photo.localPath)}
        if entry.handle then
            entry.existing = true
            entry.before = catalog.editState(entry.handle)
        elseif document.add then
            toAdd[#toAdd + 1] = entry
        end
        entries[i] = entry
        report("checking", i, total, 0, 0, 0)
    end

    -- Importing: the photos the catalog lacks, from their place on disk.
    if #toAdd > 0 then
        local writes = 0
        report("importing", 0, #toAdd, 0, 0, 0)
        local failed
        local ok, message = inChunks(lr, "Selvarin: 写真を追加", toAdd, function(entry)
            if not failed then
                entry.handle = catalog.add(entry.photo.localPath)
                if not entry.handle then failed = entry end
            end
        end, function(done)
            writes = writes + 1
            report("importing", done, #toAdd, 0, 0, writes)
        end)
        if ok == "blocked" then return {blocked = true, phase = "importing", total = #toAdd} end
        if not ok then return nil, message end
        for _, entry in ipairs(toAdd) do
            if failed == entry or not catalog.find(entry.photo.localPath) then
                return nil, formatMessage(Messages.unregisteredPhoto, Document.fileName(entry.photo.localPath))
            end
            entry.added = true
        end
    end

    -- Applying: the fields that differ, with the existing values kept where asked.
    local registered, pending = {}, {}
    local keptBefore = {}
    for _, entry in ipairs(entries) do
        if entry.handle then
            local handle = entry.handle
            local flag, flagKept, flagWrite = M.resolve(entry.photo.flag, catalog.flag(handle),
                catalog.property(handle, M.appliedFlagKey), document.preserve)
            local rating, ratingKept, ratingWrite = M.resolve(entry.photo.rating, catalog.rating(handle),
                catalog.property(handle, M.appliedRatingKey), document.preserve)
            entry.flag, entry.rating = flag, rating
            if flagKept then result.preserved = result.preserved + 1 end
            if ratingKept then result.preserved = result.preserved + 1 end
            entry.writeFlag = flagWrite
            entry.writeRating = ratingWrite
            entry.writeDecision = catalog.property(handle, M.decisionKey) ~= entry.photo.decision
            registered[#registered + 1] = entry
            entry.position = #registered
            keptBefore[#registered] = result.preserved
            if flagWrite or ratingWrite or entry.writeDecision then pending[#pending + 1] = entry end
        else
            result.skipped = result.skipped + 1
        end
    end
    local fields, writes = 0, 0
    report("applying", 0, #registered, 0, 0, 0)
    local ok, message = inChunks(lr, "Selvarin: 判定を反映", pending, function(entry)
        local handle = entry.handle
        if entry.writeFlag then
            catalog.setFlag(handle, entry.flag)
            catalog.setProperty(handle, M.appliedFlagKey, Text.integerText(entry.flag))
            fields = fields + 1
        end
        if entry.writeRating then
            catalog.setRating(handle, entry.rating)
            catalog.setProperty(handle, M.appliedRatingKey, Text.integerText(entry.rating))
            fields = fields + 1
        end
        if entry.writeDecision then
            catalog.setProperty(handle, M.decisionKey, entry.photo.decision)
            fields = fields + 1
        end
    end, function(done)
        writes = writes + 1
        local position = pending[done].position
        report("applying", position, #registered, fields, keptBefore[position], writes)
    end)
    if ok == "blocked" then return {blocked = true, phase = "applying", total = #registered} end
    if not ok then return nil, message end
    report("applying", #registered, #registered, fields, result.preserved, writes)
    result.written = #pending

    -- Verifying: every field read back from the catalog.
    local held = 0
    report("verifying", 0, total - result.skipped, 0, 0, 0)
    for _, entry in ipairs(entries) do
        local handle = entry.handle
        if handle then
            local decision = catalog.property(handle, M.decisionKey)
            if decision ~= entry.photo.decision or catalog.flag(handle) ~= entry.flag or
                catalog.rating(handle) ~= entry.rating then
                return nil, formatMessage(Messages.readBack, Document.fileName(entry.photo.localPath))
            end
            result.decisions[decision] = result.decisions[decision] + 1
            if entry.existing then
                result.base = result.base + 1
                if catalog.editState(handle) ~= entry.before then result.changed = result.changed + 1 end
                if entry.writeFlag or entry.writeRating or entry.writeDecision then
                    result.existingWritten = result.existingWritten + 1
                else
                    result.existingUnchanged = result.existingUnchanged + 1
                end
            else
                result.added = result.added + 1
            end
            held = held + 1
            report("verifying", held, total - result.skipped, 0, 0, 0)
        end
    end
    result.entries = entries
    return result
end

-- The name of the project's collection set: the folder of its first photo
-- and the first eight characters of the project's identifier.
function M.collectionSetName(document)
    local short = string.sub(document.projectID, 1, 8)
    local first = document.photos[1]
    if first then
        local folder = string.match(first.path, "^(.*)/[^/]+$") or ""
        local name = string.match(folder, "([^/]+)$")
        if name then return name .. " (" .. short .. ")" end
    end
    return "案件 " .. short
end

-- Runs `work` in one catalog write named `actionName`: "done", "blocked",
-- or none and the message.
local function collectionWrite(lr, actionName, work)
    local outcome, message = lr.catalog.write(actionName, work)
    if outcome == "blocked" then return "blocked" end
    if outcome ~= "done" then return nil, formatMessage(Messages.collections, tostring(message or "")) end
    return "done"
end

-- Makes the collection set "Selvarin", in it the project's set, in that the
-- collections of the kept and of the unreviewed photos, and fills them with
-- exactly those photos of `result` (of run). A set or collection made in a
-- catalog write is there for use only once that write has ended, so each
-- level is made in a write of its own and used in the next. Returns the
-- set's name, the three identifiers and the counts read back, or
-- { blocked = true }, or none and the message.
function M.collections(document, lr, result)
    local catalog = lr.catalog
    local name = M.collectionSetName(document)
    local top, set, keep, unreviewed
    local steps = {
        {"Selvarin: コレクションセットを準備", function() top = catalog.collectionSet(Messages.pluginName, nil) end},
        {"Selvarin: 案件のコレクションセットを準備", function() set = catalog.collectionSet(name, top) end},
        {"Selvarin: コレクションを準備", function()
            keep = catalog.collection(Messages.keepCollection, set)
            unreviewed = catalog.collection(Messages.unreviewedCollection, set)
        end},
    }
    for _, step in ipairs(steps) do
        local outcome, message = collectionWrite(lr, step[1], step[2])
        if outcome == "blocked" then return {blocked = true} end
        if not outcome then return nil, message end
    end
    if not top or not set or not keep or not unreviewed then return nil, formatMessage(Messages.collections, "") end
    local keepPhotos, unreviewedPhotos = {}, {}
    for _, entry in ipairs(result.entries) do
        if entry.handle and entry.photo.decision == "keep" then keepPhotos[#keepPhotos + 1] = entry.handle end
        if entry.handle and entry.photo.decision == "unreviewed" then
            unreviewedPhotos[#unreviewedPhotos + 1] = entry.handle
        end
    end
    local outcome, message = collectionWrite(lr, "Selvarin: コレクションを更新", function()
        catalog.setCollectionPhotos(keep, keepPhotos)
        catalog.setCollectionPhotos(unreviewed, unreviewedPhotos)
    end)
    if outcome == "blocked" then return {blocked = true} end
    if not outcome then return nil, message end
    return {
        setName = name,
        setID = catalog.identifier(set),
        keepID = catalog.identifier(keep),
        unreviewedID = catalog.identifier(unreviewed),
        keep = #catalog.collectionPhotos(keep),
        unreviewed = #catalog.collectionPhotos(unreviewed),
    }
end

return M
