-- The mailbox folder "Selvarin-Lightroom-Auto/v2" inside the link folder the
-- user chose, through Lua's own io and os libraries: the files Selvarin
-- writes are read with a size bound, and every file of the plug-in is
-- written to a temporary file of its own beside the target and then renamed
-- over it, so that Selvarin reads the old file or the new one whole. A
-- rename replaces a link at the target's name instead of writing through it;
-- what the standard library cannot tell (whether a name is a link or a
-- pipe, file modes) Selvarin checks on its side before it trusts a file.

local M = {}

M.folderName = "Selvarin-Lightroom-Auto"
M.versionFolderName = "v2"

M.currentFile = "current.txt"
M.controlFile = "control.tsv"
M.runtimeFile = "runtime-state.tsv"
M.progressFile = "sync-progress.tsv"
M.acknowledgementFile = "ack.tsv"
M.collectionsFile = "collections-ack.tsv"
M.deliveryFile = "delivery-ack.tsv"

-- Selvarin's one-line files are smaller than this many bytes.
M.lineLimit = 65536
-- A decision document is smaller than this many bytes (a million photos
-- with long paths).
M.documentLimit = 256 * 1024 * 1024

local Mailbox = {}
Mailbox.__index = Mailbox

-- True for one plain file name: not empty, no "/", no NUL, not "." or "..".
function M.isPlainName(name)
    return type(name) == "string" and name ~= "" and name ~= "." and name ~= ".." and
               not string.find(name, "/", 1, true) and not string.find(name, "\0", 1, true)
end

-- The link folder a chosen folder stands for: the mailbox itself or its
-- parent folder chosen by mistake lead back to the link folder; a trailing
-- "/" is dropped. None for a path that is not absolute.
function M.linkFolderOf(chosen)
    if type(chosen) ~= "string" or string.sub(chosen, 1, 1) ~= "/" then return nil end
    local folder = chosen
    while #folder > 1 and string.sub(folder, -1) == "/" do folder = string.sub(folder, 1, -2) end
    local suffixes = {"/" .. M.folderName .. "/" .. M.versionFolderName, "/" .. M.folderName}
    for _, suffix in ipairs(suffixes) do
        if #folder > #suffix and string.sub(folder, -#suffix) == suffix then
            return string.sub(folder, 1, #folder - #suffix)
        end
    end
    return folder
end

-- The mailbox of the link folder `linkFolder`. `uniqueName` gives a new
-- random text for every temporary file.
function M.open(linkFolder, uniqueName)
    local self = setmetatable({}, Mailbox)
    self.path = linkFolder .. "/" .. M.folderName .. "/" .. M.versionFolderName
    self.uniqueName = uniqueName
    return self
end

function Mailbox:file(name)
    return self.path .. "/" .. name
end

-- True when the mailbox folder is there (renaming a folder to itself
-- succeeds exactly when it exists).
function Mailbox:exists()
    local ok = os.rename(self.path, self.path)
    return ok and true or false
end

-- Reads the whole file at `path` when it is smaller than `limit` bytes,
-- checked before the read and again on what was read (a file that grew in
-- between is refused). Returns the bytes, or none and the reason.
function M.readBounded(path, limit)
    local handle = io.open(path, "rb")
    if not handle then return nil, "missing" end
    local size = handle:seek("end")
    if not size then
        handle:close()
        return nil, "unreadable"
    end
    if size >= limit then
        handle:close()
        return nil, "too large"
    end
    handle:seek("set", 0)
    local bytes = handle:read(limit)
    handle:close()
    if bytes == nil then bytes = "" end
    if #bytes >= limit or #bytes ~= size then return nil, "changed while read" end
    return bytes
end

-- The bytes of the file `name` of the mailbox, smaller than `limit`; none
-- and the reason otherwise.
function Mailbox:read(name, limit)
    if not M.isPlainName(name) then return nil, "bad name" end
    return M.readBounded(self:file(name), limit or M.lineLimit)
end

-- The size of the file at `path` in bytes, or none when it cannot be opened.
function M.fileSize(path)
    local handle = io.open(path, "rb")
    if not handle then return nil end
    local size = handle:seek("end")
    handle:close()
    return size
end

-- Replaces or creates the file `name` with `bytes`: written to a temporary
-- file of its own in the mailbox and renamed over the target. Returns true,
-- or false and the reason (the temporary file is removed then).
function Mailbox:write(name, bytes)
    if not M.isPlainName(name) then return false, "bad name" end
    local temporary = self:file(".selvarin-plugin-" .. self.uniqueName() .. ".tmp")
    local handle, openError = io.open(temporary, "wb")
    if not handle then return false, openError end
    local written, writeError = handle:write(bytes)
    local flushed, flushError = handle:flush()
    handle:close()
    if not written or not flushed then
        os.remove(temporary)
        return false, writeError or flushError
    end
    local renamed, renameError = os.rename(temporary, self:file(name))
    if not renamed then
        os.remove(temporary)
        return false, renameError
    end
    return true
end

-- Removes the plug-in's file `name` from the mailbox, when it is there.
function Mailbox:remove(name)
    if not M.isPlainName(name) then return false end
    return os.remove(self:file(name)) and true or false
end

return M
