-- The file system of the computer the tests' stand-in Lightroom runs on.
-- "same" is this computer as it is: the plug-in sees the paths Selvarin
-- sees. "windows" and "mac" stand for the other computer of a photographer
-- who culls on Linux and edits in Lightroom Classic on Windows or macOS:
-- the plug-in sees only the folders mounted for it (a drive letter or a
-- share such as "S:" or "\\nas\photos", a volume such as
-- "/Volumes/Photos"), each standing for a folder of this computer, and
-- none of Selvarin's own paths. On "windows" a path is written with "\"
-- (or "/"), a drive letter matches in either case, and, as Windows' C
-- library does, a rename onto an existing file fails. On "mac" a rename
-- replaces the file, as there. The shim takes the place of io.open,
-- os.rename and os.remove for the plug-in and the stand-in alike, and tells
-- what stands at a path without opening anything that could block (a named
-- pipe). Lua 5.1 and 5.4.
--
-- For the tests of a sync tool between the two computers, the shim also
-- journals a folder it is told to watch: after every rename or removal in
-- it (each moment a sync tool could look at the folder) it notes what its
-- files hold then, each file the plug-in ever renamed into it or removed
-- from it by name, with its bytes or as missing.

local M = {}

local raw = {open = io.open, rename = os.rename, remove = os.remove}
M.raw = raw
M.system = "same"

local mounts = {}
local watched
local known = {}
M.scans = {}

local function missing(path)
    return nil, tostring(path) .. ": No such file or directory", 2
end

-- The path of this computer that `path`, as the other computer writes it,
-- stands for; none when no mounted folder holds it.
function M.host(path)
    if M.system == "same" then return path end
    if type(path) ~= "string" then return nil end
    for _, mount in ipairs(mounts) do
        local head = string.sub(path, 1, #mount.prefix)
        local rest = string.sub(path, #mount.prefix + 1)
        local same = head == mount.prefix
        if M.system == "windows" then same = string.lower(head) == string.lower(mount.prefix) end
        if same and (rest == "" or string.find(rest, "^[\\/]")) then
            if M.system == "windows" then rest = string.gsub(rest, "\\", "/") end
            return mount.host .. rest
        end
    end
    return nil
end

-- What stands at the path `host` of this computer: "directory", "file" and
-- its size (0 for what cannot be sized: a pipe, a device), or none. A pipe
-- is opened for reading and writing, which never waits.
function M.examine(host)
    local folder = raw.open(host .. "/.", "rb")
    if folder then
        folder:close()
        return "directory"
    end
    local file = raw.open(host, "r+b")
    if not file then return nil end
    local size = file:seek("end")
    file:close()
    return "file", size or 0
end

-- Mounts the folder `host` of this computer as `prefix` on the other one.
function M.mount(prefix, host)
    mounts[#mounts + 1] = {prefix = prefix, host = host}
end

-- Journals the folder `host` of this computer (see the top of this file).
function M.watch(host)
    watched = host
    known = {}
    M.scans = {}
end

-- The name of the file at the path `host` when it lies in the watched folder.
local function watchedName(host)
    if not watched or not host or string.sub(host, 1, #watched + 1) ~= watched .. "/" then return nil end
    local name = string.sub(host, #watched + 2)
    if name == "" or string.find(name, "/", 1, true) then return nil end
    return name
end

-- Notes what the watched folder's known files hold now.
local function journal(host)
    local name = watchedName(host)
    if not name then return end
    if not known[name] then
        known[name] = true
        known[#known + 1] = name
    end
    local scan = {}
    for _, file in ipairs(known) do
        local handle = raw.open(watched .. "/" .. file, "rb")
        if handle then
            scan[file] = handle:read("*a") or ""
            handle:close()
        else
            scan[file] = false
        end
    end
    M.scans[#M.scans + 1] = scan
end

-- Takes the place of the file calls for `system` ("same", "windows" or "mac").
function M.install(system)
    M.system = system or "same"
    io.open = function(path, mode)
        local host = M.host(path)
        if not host then return missing(path) end
        return raw.open(host, mode)
    end
    os.remove = function(path)
        local host = M.host(path)
        if not host then return missing(path) end
        local done, problem, code = raw.remove(host)
        if done then journal(host) end
        return done, problem, code
    end
    os.rename = function(from, to)
        local source, target = M.host(from), M.host(to)
        if not source or not target then return missing(from) end
        if M.system == "windows" and M.examine(target) then return nil, tostring(to) .. ": File exists", 17 end
        local done, problem, code = raw.rename(source, target)
        if done then journal(target) end
        return done, problem, code
    end
end

return M
