-- The tests' stand-in for the plug-in's Lightroom adapter: the same members
-- as SelvarinLightroom.lua, over catalogs held in memory. It plays what the
-- SDK does for the plug-in (photos found by path with their flag, rating,
-- plug-in fields and edit state, photos added, collection sets and
-- collections, write access granted or refused, the clock, the plug-in's
-- preferences, dialogs answered from a script) and keeps Lightroom's own
-- rules, so that a plug-in breaking one fails here as it would there: every
-- change of the catalog needs a write, and a collection made in a write
-- cannot be filled, nor a collection set used as a parent, before that write
-- has ended. Files are the computer's the shim (HostShim) stands for: what
-- LrFileUtils tells of a path is told of the folder the shim maps it to,
-- and a pipe is told of as a file of no size, as LrFileUtils tells of it.
-- Lua 5.1 and 5.4.

local Sha256 = require "Sha256"
local Shim = require "HostShim"

local M = {}

local function fail(message)
    error("stand-in Lightroom: " .. message, 0)
end

local function newCatalog(path)
    return {path = path, photos = {}, byPath = {}, objects = {}, nextID = 1000}
end

function M.new()
    local lr = {
        clock = 0,
        counter = 0,
        preferences = {},
        answers = {folder = {}, file = {}, confirm = {}},
        shown = {},
        catalogs = {},
        disk = {},
        blockedWrites = 0,
        editsDuringWrite = {},
        fieldWrites = 0,
        sleeps = 0,
    }
    local inWrite = false
    local madeInThisWrite = {}

    local function open()
        return lr.catalogs[lr.open]
    end
    local function newID(catalog)
        catalog.nextID = catalog.nextID + 1
        return catalog.nextID
    end
    local function requireWrite(what)
        if not inWrite then fail(what .. " outside a catalog write") end
    end

    function lr.openCatalog(path)
        if not lr.catalogs[path] then lr.catalogs[path] = newCatalog(path) end
        lr.open = path
    end

    -- A photo the photographer had in the catalog before, with his flag and stars.
    function lr.register(path, flag, rating)
        local catalog = open()
        local photo = {id = newID(catalog), path = path, flag = flag, rating = rating, properties = {}, edits = 0}
        catalog.photos[#catalog.photos + 1] = photo
        catalog.byPath[path] = photo
        return photo
    end

    function lr.now()
        return lr.clock
    end
    function lr.uniqueName()
        lr.counter = lr.counter + 1
        return string.format("standin-%d-%d", lr.counter, math.random(1, 1073741824))
    end
    lr.files = {
        kind = function(path)
            local host = Shim.host(path)
            if not host then return nil end
            return (Shim.examine(host))
        end,
        -- The modification time is the one the test reported for the path.
        attributes = function(path)
            local host = Shim.host(path)
            if not host then return nil end
            local kind, size = Shim.examine(host)
            if kind ~= "file" then return nil end
            return {size = size, modified = lr.disk[path]}
        end,
    }
    function lr.sha256Hex(bytes)
        return Sha256.hex(bytes)
    end
    function lr.startTask(work)
        work()
    end
    -- The loop's pauses advance the clock; after `sleepLimit` pauses the
    -- test's loop ends the plug-in's loop, as Lightroom's shutdown would.
    function lr.sleep(seconds)
        lr.clock = lr.clock + seconds
        lr.sleeps = lr.sleeps + 1
        if lr.sleepLimit and lr.sleeps >= lr.sleepLimit and lr.onSleepLimit then lr.onSleepLimit() end
    end
    lr.pcall = pcall

    lr.prefs = {
        get = function(key) return lr.preferences[key] end,
        set = function(key, value) lr.preferences[key] = value end,
    }

    local function answer(kind)
        local queue = lr.answers[kind]
        if #queue == 0 then fail("no answer scripted for a " .. kind .. " dialog") end
        return table.remove(queue, 1)
    end
    lr.dialogs = {
        chooseFolder = function(panel)
            lr.shown[#lr.shown + 1] = {kind = "folder", title = panel.title, detail = panel.message}
            local chosen = answer("folder")
            if chosen == "-" then return nil end
            return chosen
        end,
        chooseFile = function(panel)
            lr.shown[#lr.shown + 1] = {kind = "file", title = panel.title, detail = table.concat(panel.fileTypes, ",")}
            local chosen = answer("file")
            if chosen == "-" then return nil end
            return chosen
        end,
        confirm = function(dialog)
            lr.shown[#lr.shown + 1] = {kind = "confirm", title = dialog.title, detail = dialog.detail}
            return answer("confirm") == "yes"
        end,
        message = function(dialog)
            lr.shown[#lr.shown + 1] = {kind = "message", title = dialog.title, detail = dialog.detail}
        end,
    }

    local catalog = {}
    lr.catalog = catalog
    function catalog.path()
        return lr.open
    end
    function catalog.find(path)
        return open().byPath[path]
    end
    function catalog.add(path)
        requireWrite("addPhoto")
        if open().byPath[path] then fail("addPhoto of a photo already in the catalog: " .. path) end
        if lr.files.kind(path) ~= "file" then return nil end
        return lr.register(path, 0, 0)
    end
    function catalog.write(actionName, work)
        if inWrite then fail("a catalog write inside another: " .. actionName) end
        if lr.blockedWrites > 0 then
            lr.blockedWrites = lr.blockedWrites - 1
            return "blocked"
        end
        inWrite = true
        madeInThisWrite = {}
        local ok, problem = pcall(work)
        inWrite = false
        for path in pairs(lr.editsDuringWrite) do
            local photo = open().byPath[path]
            if photo then photo.edits = photo.edits + 1 end
        end
        lr.editsDuringWrite = {}
        if not ok then return nil, problem end
        return "done"
    end
    function catalog.flag(photo)
        return photo.flag
    end
    function catalog.rating(photo)
        return photo.rating
    end
    function catalog.property(photo, key)
        return photo.properties[key]
    end
    function catalog.setFlag(photo, value)
        requireWrite("setRawMetadata pickStatus")
        if value ~= 1 and value ~= 0 and value ~= -1 then fail("pickStatus " .. tostring(value)) end
        photo.flag = value
        lr.fieldWrites = lr.fieldWrites + 1
    end
    function catalog.setRating(photo, value)
        requireWrite("setRawMetadata rating")
        if type(value) ~= "number" or value % 1 ~= 0 or value < 0 or value > 5 then fail("rating " .. tostring(value)) end
        photo.rating = value
        lr.fieldWrites = lr.fieldWrites + 1
    end
    function catalog.setProperty(photo, key, value)
        requireWrite("setPropertyForPlugin " .. key)
        if key == "decision" and value ~= "keep" and value ~= "reject" and value ~= "hold" and value ~= "unreviewed" then
            fail("decision value " .. tostring(value))
        end
        photo.properties[key] = value
        lr.fieldWrites = lr.fieldWrites + 1
    end
    function catalog.editState(photo)
        return "develop-" .. photo.edits
    end

    local function object(kind, name, parent)
        local c = open()
        if parent and madeInThisWrite[parent] then fail("a collection set used as a parent in the write that made it") end
        local key = kind .. "\0" .. name .. "\0" .. tostring(parent and parent.id or 0)
        if not c.objects[key] then
            c.objects[key] = {id = newID(c), kind = kind, name = name, parent = parent, members = {}}
            madeInThisWrite[c.objects[key]] = true
        end
        return c.objects[key]
    end
    function catalog.collectionSet(name, parent)
        requireWrite("createCollectionSet")
        return object("set", name, parent)
    end
    function catalog.collection(name, set)
        requireWrite("createCollection")
        return object("collection", name, set)
    end
    function catalog.identifier(thing)
        return thing.id
    end
    function catalog.collectionPhotos(collection)
        local photos = {}
        for _, photo in ipairs(open().photos) do
            if collection.members[photo.id] then photos[#photos + 1] = photo end
        end
        return photos
    end
    function catalog.setCollectionPhotos(collection, photos)
        requireWrite("collection:addPhotos")
        if madeInThisWrite[collection] then fail("a collection filled in the write that made it") end
        collection.members = {}
        for _, photo in ipairs(photos) do collection.members[photo.id] = true end
    end

    -- The collections of the open catalog: their path of names and members.
    function lr.collections()
        local list = {}
        for _, thing in pairs(open().objects) do
            if thing.kind == "collection" then
                local names = {thing.name}
                local parent = thing.parent
                while parent do
                    table.insert(names, 1, parent.name)
                    parent = parent.parent
                end
                local count = 0
                for _ in pairs(thing.members) do count = count + 1 end
                list[#list + 1] = {path = table.concat(names, "/"), count = count, id = thing.id}
            end
        end
        table.sort(list, function(a, b) return a.path < b.path end)
        return list
    end

    return lr
end

return M
