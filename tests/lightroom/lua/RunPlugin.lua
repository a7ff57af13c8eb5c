-- Runs the plug-in's logic for a test, against the stand-in Lightroom, one
-- command at a time from standard input: the test steers the catalog, the
-- clock and the dialogs' answers, and chooses the menu entries and the loop's
-- passes. Each command is one line of tab-separated words; its answer is any
-- number of tab-separated lines, then "ok", or one line "fail" and the
-- error. Arguments: the plug-in folder, this folder and the system the
-- stand-in Lightroom runs on ("same", "windows" or "mac"; see HostShim).
--
--   mount PREFIX FOLDER             the other computer sees FOLDER as PREFIX (a drive, a share, a volume)
--   watch FOLDER                    journal the folder FOLDER of this computer (see HostShim)
--   scans                           the journal since the last call: "scan", its number, a file's name, and
--                                   "1" and its bytes or "0" when it was missing
--   now SECONDS                     set the clock (seconds since 2001-01-01)
--   catalog PATH                    open the catalog PATH (made when new)
--   photo PATH FLAG RATING          a photo the catalog already holds
--   disk PATH SECONDS               the file's modification time as the host reports it
--   answer folder|file|confirm X    the answer to the next such dialog ("-" cancels; confirm: yes or no)
--   block N                         the next N catalog writes are refused for now
--   edit-during-write PATH          the next catalog write also changes that photo's edit state
--   start | stop | tick | import    a menu entry or one pass of the link; answers "result" and what it did
--   loop PASSES                     the plug-in's own loop for PASSES passes
--   project-folder                  the menu's choice of the project folder; answers "result" and what it did
--   dump                            the catalog's photos and collections and the plug-in's field writes
--   prefs                           the plug-in's preferences
--   dialogs                         the dialogs shown since the last call
--   info                            the menu entries of Info.lua and the texts they must read as
--   quit

local pluginFolder, helperFolder, system = arg[1], arg[2], arg[3]
package.path = pluginFolder .. "/?.lua;" .. helperFolder .. "/?.lua"

local Shim = require "HostShim"
Shim.install(system)
local unpack = table.unpack or unpack

local StandIn = require "StandInLightroom"
local Service = require "SelvarinService"
local ManualImport = require "SelvarinManualImport"
local Messages = require "SelvarinMessages"

local lr = StandIn.new()
lr.openCatalog("/Users/photographer/Pictures/Lightroom/Selvarin.lrcat")

local function clean(text)
    return (tostring(text):gsub("\\", "\\\\"):gsub("\t", "\\t"):gsub("\n", "\\n"))
end

local function emit(...)
    local fields = {}
    for i = 1, select("#", ...) do fields[i] = clean(select(i, ...)) end
    io.write(table.concat(fields, "\t"), "\n")
end

local split = require("SelvarinText").split

local commands = {}

function commands.now(seconds) lr.clock = tonumber(seconds) end
function commands.mount(prefix, folder) Shim.mount(prefix, folder) end
function commands.watch(folder) Shim.watch(folder) end
function commands.scans()
    for index, scan in ipairs(Shim.scans) do
        local names = {}
        for name in pairs(scan) do names[#names + 1] = name end
        table.sort(names)
        for _, name in ipairs(names) do
            if scan[name] then
                emit("scan", index, name, "1", scan[name])
            else
                emit("scan", index, name, "0", "")
            end
        end
    end
    Shim.scans = {}
end
function commands.catalog(path) lr.openCatalog(path) end
function commands.photo(path, flag, rating) lr.register(path, tonumber(flag), tonumber(rating)) end
function commands.disk(path, seconds) lr.disk[path] = tonumber(seconds) end
function commands.answer(kind, value) table.insert(lr.answers[kind], value) end
function commands.block(count) lr.blockedWrites = tonumber(count) end
commands["edit-during-write"] = function(path) lr.editsDuringWrite[path] = true end

function commands.start() emit("result", Service.link(lr):start()) end
function commands.stop() emit("result", Service.link(lr):stop()) end
function commands.tick() emit("result", Service.link(lr):tick()) end
commands["project-folder"] = function() emit("result", Service.link(lr):chooseProjectFolder()) end
function commands.import()
    local outcome, message = ManualImport.run(lr)
    emit("result", outcome, message or "")
end
function commands.loop(passes)
    lr.sleeps = 0
    lr.sleepLimit = tonumber(passes)
    lr.onSleepLimit = Service.shutdown
    Service.ensureLoop(lr)
    emit("result", Service.isLooping() and "looping" or "ended", lr.sleeps)
end

function commands.dump()
    local catalog = lr.catalogs[lr.open]
    local photos = {}
    for _, photo in ipairs(catalog.photos) do photos[#photos + 1] = photo end
    table.sort(photos, function(a, b) return a.path < b.path end)
    for _, photo in ipairs(photos) do
        emit("photo", photo.path, photo.flag, photo.rating, photo.properties.decision or "-")
    end
    for _, collection in ipairs(lr.collections()) do emit("collection", collection.path, collection.count) end
    emit("field-writes", lr.fieldWrites)
end

function commands.prefs()
    local keys = {}
    for key in pairs(lr.preferences) do keys[#keys + 1] = key end
    table.sort(keys)
    for _, key in ipairs(keys) do emit("pref", key, tostring(lr.preferences[key])) end
end

function commands.dialogs()
    for _, shown in ipairs(lr.shown) do emit("dialog", shown.kind, shown.title, shown.detail or "") end
    lr.shown = {}
end

function commands.info()
    local info = dofile(pluginFolder .. "/Info.lua")
    for _, list in ipairs({"LrLibraryMenuItems", "LrExportMenuItems"}) do
        for _, item in ipairs(info[list]) do emit("menu", list, item.title, item.file) end
    end
    emit("texts", Messages.startMenu, Messages.stopMenu, Messages.importMenu, Messages.projectFolderMenu)
    emit("version", info.VERSION.revision, require("SelvarinVersion").number)
end

for line in io.lines() do
    local words = split(line)
    local name = table.remove(words, 1)
    if name == "quit" then break end
    local command = commands[name]
    local ok, problem
    if command then
        ok, problem = xpcall(function() return command(unpack(words)) end, debug.traceback)
    else
        ok, problem = false, "unknown command " .. tostring(name)
    end
    if ok then
        io.write("ok\n")
    else
        io.write("fail\t", clean(problem), "\n")
    end
    io.flush()
end
