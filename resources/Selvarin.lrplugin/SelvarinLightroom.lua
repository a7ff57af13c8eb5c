-- The thin adapter between the plug-in's logic and the Lightroom Classic
-- SDK: the clock, the plug-in's preferences, the dialogs, the background
-- task, what the host's file utilities tell of a path, and the few catalog
-- calls the link makes. Nothing here decides
-- anything; every rule lives in the Selvarin modules, which take this table
-- (or, in Selvarin's tests, a stand-in with the same members).

local LrApplication = import "LrApplication"
local LrDate = import "LrDate"
local LrDialogs = import "LrDialogs"
local LrDigest = import "LrDigest"
local LrFileUtils = import "LrFileUtils"
local LrPrefs = import "LrPrefs"
local LrTasks = import "LrTasks"
local LrUUID = import "LrUUID"

local A = {}

-- Seconds a catalog write waits for Lightroom to let the plug-in write.
local writeTimeout = 10

local function activeCatalog()
    return LrApplication.activeCatalog()
end

-- Seconds since 2001-01-01 00:00:00 UTC, as Lightroom counts time.
function A.now()
    return LrDate.currentTime()
end

function A.uniqueName()
    return LrUUID.generateUUID()
end

-- What the host tells of a path, without opening it.
A.files = {
    -- "file", "directory", or none when nothing is there.
    kind = function(path)
        local kind = LrFileUtils.exists(path)
        if kind == "file" or kind == "directory" then return kind end
        return nil
    end,
    -- The size in bytes and the modification time in seconds since
    -- 2001-01-01, or none when nothing is there.
    attributes = function(path)
        local attributes = LrFileUtils.fileAttributes(path)
        if not attributes or attributes.fileSize == nil then return nil end
        return {size = attributes.fileSize, modified = attributes.fileModificationDate}
    end,
}

-- The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
function A.sha256Hex(bytes)
    return string.lower(LrDigest.SHA256.digest(bytes))
end

function A.startTask(work)
    LrTasks.startAsyncTask(work)
end

function A.sleep(seconds)
    LrTasks.sleep(seconds)
end

-- pcall that lets the work inside yield (catalog writes and sleeps do).
function A.pcall(work)
    return LrTasks.pcall(work)
end

A.prefs = {
    get = function(key)
        return LrPrefs.prefsForPlugin()[key]
    end,
    set = function(key, value)
        LrPrefs.prefsForPlugin()[key] = value
    end,
}

A.dialogs = {
    -- The chosen folder's path, or none when cancelled.
    chooseFolder = function(panel)
        local chosen = LrDialogs.runOpenPanel({
            title = panel.title, prompt = "選択", canChooseFiles = false, canChooseDirectories = true,
            canCreateDirectories = true, allowsMultipleSelection = false,
        })
        return chosen and chosen[1]
    end,
    -- The chosen file's path, or none when cancelled.
    chooseFile = function(panel)
        local chosen = LrDialogs.runOpenPanel({
            title = panel.title, prompt = "選択", canChooseFiles = true, canChooseDirectories = false,
            allowsMultipleSelection = false, fileTypes = panel.fileTypes,
        })
        return chosen and chosen[1]
    end,
    -- True when the user chose the confirming button.
    confirm = function(dialog)
        return LrDialogs.confirm(dialog.title, dialog.detail, dialog.ok, dialog.cancel) == "ok"
    end,
    message = function(dialog)
        LrDialogs.message(dialog.title, dialog.detail, "info")
    end,
}

-- A text of the value that is the same for equal values (keys sorted).
local function serialized(value, out)
    local kind = type(value)
    if kind == "table" then
        local keys = {}
        for key in pairs(value) do keys[#keys + 1] = key end
        table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
        out[#out + 1] = "{"
        for _, key in ipairs(keys) do
            out[#out + 1] = tostring(key) .. "="
            serialized(value[key], out)
            out[#out + 1] = ";"
        end
        out[#out + 1] = "}"
    else
        out[#out + 1] = kind .. ":" .. tostring(value)
    end
end

local function identifierSet(photos)
    local set = {}
    for _, photo in ipairs(photos) do set[photo.localIdentifier] = true end
    return set
end

A.catalog = {
    path = function()
        return activeCatalog():getPath()
    end,
    find = function(path)
        return activeCatalog():findPhotoByPath(path)
    end,
    -- Inside write only.
    add = function(path)
        return activeCatalog():addPhoto(path)
    end,
    -- Runs `work` with write access to the catalog: "done", "blocked" when
    -- Lightroom did not grant it in time, or none and the error.
    write = function(actionName, work)
        local ok, status = LrTasks.pcall(function()
            return activeCatalog():withWriteAccessDo(actionName, work, {timeout = writeTimeout})
        end)
        if not ok then return nil, status end
        if status == "aborted" then return "blocked" end
        return "done"
    end,
    -- 1 picked, -1 rejected, 0 no flag.
    flag = function(photo)
        return photo:getRawMetadata("pickStatus") or 0
    end,
    -- 0 to 5; 0 for no stars.
    rating = function(photo)
        return photo:getRawMetadata("rating") or 0
    end,
    property = function(photo, key)
        return photo:getPropertyForPlugin(_PLUGIN, key)
    end,
    setFlag = function(photo, value)
        photo:setRawMetadata("pickStatus", value)
    end,
    setRating = function(photo, value)
        if value == 0 then value = nil end
        photo:setRawMetadata("rating", value)
    end,
    setProperty = function(photo, key, value)
        photo:setPropertyForPlugin(_PLUGIN, key, value)
    end,
    -- The photo's edit information (develop settings with crop and masks,
    -- and keywords) as one comparable text.
    editState = function(photo)
        local out = {}
        serialized(photo:getDevelopSettings(), out)
        out[#out + 1] = "|" .. tostring(photo:getFormattedMetadata("keywordTags"))
        return table.concat(out)
    end,
    -- Inside write only; an existing set or collection of that name is returned.
    collectionSet = function(name, parent)
        return activeCatalog():createCollectionSet(name, parent, true)
    end,
    collection = function(name, set)
        return activeCatalog():createCollection(name, set, true)
    end,
    identifier = function(object)
        return object.localIdentifier
    end,
    collectionPhotos = function(collection)
        return collection:getPhotos()
    end,
    -- Inside write only: the collection holds exactly `photos` afterwards.
    setCollectionPhotos = function(collection, photos)
        local wanted = identifierSet(photos)
        local present = collection:getPhotos()
        local remove = {}
        for _, photo in ipairs(present) do
            if not wanted[photo.localIdentifier] then remove[#remove + 1] = photo end
        end
        if #remove > 0 then collection:removePhotos(remove) end
        local have = identifierSet(present)
        local add = {}
        for _, photo in ipairs(photos) do
            if not have[photo.localIdentifier] then add[#add + 1] = photo end
        end
        if #add > 0 then collection:addPhotos(add) end
    end,
}

return A
