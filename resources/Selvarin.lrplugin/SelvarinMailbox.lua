-- The mailbox folder "Selvarin-Lightroom-Auto/v2" inside the link folder the
-- user chose. Selvarin runs on another computer as a rule, and the link
-- folder lies on a network share or in a folder a sync tool keeps the same
-- on both computers; the mailbox relies on no more than both sides can keep
-- there:
-- - A file is replaced by writing a file of its own beside it first and
--   renaming that over it, so a reader sees the old file or the new one
--   whole. Where a rename cannot replace a file (Windows refuses to rename
--   onto an existing one), the old file is removed first and the new one
--   renamed into its place. The file written beside it has a fixed name per
--   target, so one left by an interrupted write is replaced by the next write.
-- - A receipt is never missing once written, on Windows as elsewhere: it
--   lies in two slots ("ack.1.tsv" and "ack.2.tsv" for "ack.tsv"), written
--   in turn, so while one is replaced the other holds the receipt before,
--   and a sync tool that looks in between carries no absence to Selvarin,
--   which takes the newer of the two by the time each was written. The name
--   plug-ins before version 13 wrote ("ack.tsv") goes once a slot holds the
--   receipt.
-- - Only regular files are opened, and only after the host (LrFileUtils,
--   through the adapter's `files`) reports a file of a size above 0 and
--   below the bound: a named pipe, a device or a folder at a file's name is
--   never opened (opening a pipe would wait for a writer forever), and
--   neither is an empty file (no file of the mailbox is empty).
-- - Every write reports whether it was done.
-- Paths are the host's own (a Windows drive or share, a macOS volume).

local Path = require "SelvarinPath"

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
M.clockFile = "lightroom-clock.tsv"
-- Selvarin's clock line: its session, when it was written and the lag of
-- this plug-in's receipts there.
M.selvarinClockFile = "selvarin-clock.tsv"

-- The file a write of `name` is prepared in, beside it.
M.temporaryPrefix = ".selvarin-plugin-"

-- Selvarin's one-line files are smaller than this many bytes.
M.lineLimit = 65536
-- A decision document is smaller than this many bytes (a million photos
-- with long paths).
M.documentLimit = 256 * 1024 * 1024

local Mailbox = {}
Mailbox.__index = Mailbox

-- True for one plain file name: not empty, no "/" or "\", no NUL, not "." or "..".
function M.isPlainName(name)
    return type(name) == "string" and name ~= "" and name ~= "." and name ~= ".." and
               not string.find(name, "[/\\]") and not string.find(name, "%z")
end

-- The link folder a chosen folder stands for: the mailbox itself or its
-- parent folder chosen by mistake lead back to the link folder; separators
-- at the end are dropped. None for a path that is not absolute.
function M.linkFolderOf(chosen)
    local folder = Path.trimmed(chosen)
    if not folder then return nil end
    if Path.fileName(folder) == M.versionFolderName then
        local parent = Path.parent(folder)
        if parent and Path.fileName(parent) == M.folderName and Path.parent(parent) then
            return Path.parent(parent)
        end
    end
    if Path.fileName(folder) == M.folderName and Path.parent(folder) then return Path.parent(folder) end
    return folder
end

-- The mailbox of the link folder `linkFolder`, through the host's `files`
-- (kind(path): "file", "directory" or none; attributes(path): size and
-- modified, or none).
function M.open(linkFolder, files)
    local self = setmetatable({}, Mailbox)
    self.path = Path.child(Path.child(linkFolder, M.folderName), M.versionFolderName)
    self.files = files
    return self
end

function Mailbox:file(name)
    return Path.child(self.path, name)
end

-- True when the mailbox folder is there.
function Mailbox:exists()
    return self.files.kind(self.path) == "directory"
end

-- Reads the whole file at `path` when the host reports a file of more than
-- 0 and less than `limit` bytes, checked again on what was read (a file that
-- changed in between is refused). Returns the bytes, or none and the reason.
function M.readBounded(files, path, limit)
    if files.kind(path) ~= "file" then return nil, "missing" end
    local attributes = files.attributes(path)
    local size = attributes and attributes.size
    if type(size) ~= "number" or size <= 0 then return nil, "not a regular file" end
    if size >= limit then return nil, "too large" end
    local handle = io.open(path, "rb")
    if not handle then return nil, "unreadable" end
    local bytes = handle:read(size + 1)
    handle:close()
    if bytes == nil or #bytes ~= size then return nil, "changed while read" end
    return bytes
end

-- The bytes of the file `name` of the mailbox, smaller than `limit`; none
-- and the reason otherwise.
function Mailbox:read(name, limit)
    if not M.isPlainName(name) then return nil, "bad name" end
    return M.readBounded(self.files, self:file(name), limit or M.lineLimit)
end

-- Replaces or creates the file `name` with `bytes` (see the top of this
-- file). Returns true, or false and the reason.
function Mailbox:write(name, bytes)
    if not M.isPlainName(name) then return false, "bad name" end
    local target = self:file(name)
    local temporary = self:file(M.temporaryPrefix .. name .. ".tmp")
    if self.files.kind(target) == "directory" or self.files.kind(temporary) == "directory" then
        return false, "a folder stands at " .. name
    end
    -- Whatever stands at the temporary name (a file an interrupted write
    -- left) goes, so that what is opened is a new regular file.
    os.remove(temporary)
    local handle, openError = io.open(temporary, "wb")
    if not handle then return false, tostring(openError) end
    local written, writeError = handle:write(bytes)
    local closed, closeError = handle:close()
    if not written or not closed then
        os.remove(temporary)
        return false, tostring(writeError or closeError)
    end
    local renamed, renameError = os.rename(temporary, target)
    if renamed then return true end
    if self.files.kind(target) == nil then
        os.remove(temporary)
        return false, tostring(renameError)
    end
    -- Windows renames onto no existing file: the old one goes first.
    local removed, removeError = os.remove(target)
    if not removed then
        os.remove(temporary)
        return false, tostring(removeError)
    end
    renamed, renameError = os.rename(temporary, target)
    if not renamed then
        os.remove(temporary)
        return false, tostring(renameError)
    end
    return true
end

-- Removes the plug-in's file `name` from the mailbox, when a file is there.
function Mailbox:remove(name)
    if not M.isPlainName(name) then return false end
    local target = self:file(name)
    if self.files.kind(target) ~= "file" then return false end
    return os.remove(target) and true or false
end

-- The slot `slot` (1 or 2) of the receipt `name`: "ack.tsv" gives "ack.1.tsv".
function M.slotName(name, slot)
    return (string.gsub(name, "%.tsv$", "") .. "." .. slot .. ".tsv")
end

-- Writes the receipt `name` into its slot after the one written last
-- (`slots`, the caller's table, remembers it between passes), then removes
-- the receipt's old single file. Returns true, or false and the reason.
function Mailbox:writeReceipt(name, bytes, slots)
    local slot = slots[name] or 1
    local ok, problem = self:write(M.slotName(name, slot), bytes)
    if not ok then return false, problem end
    slots[name] = 3 - slot
    self:remove(name)
    return true
end

-- Removes the receipt `name`: both slots and the old single file.
function Mailbox:removeReceipt(name)
    self:remove(M.slotName(name, 1))
    self:remove(M.slotName(name, 2))
    self:remove(name)
end

return M
