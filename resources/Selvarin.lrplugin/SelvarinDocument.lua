-- The decision document Selvarin writes for every hand-over (and for the
-- manual export): the project and its revision, the display options, and one
-- PHOTO line per photo file with its absolute path, size, modification time,
-- decision, flag and rating. Read whole or not at all: every line, count and
-- field is checked before a single photo is touched. Pure functions.

local Text = require "SelvarinText"
local Messages = require "SelvarinMessages"

local M = {}

M.tag = "SELVARIN_LIGHTROOM"
M.version = "1"
M.photoLimit = 1000000

local modes = {flags = true, stars = true, both = true}
local flagOf = {keep = 1, reject = -1, hold = 0, unreviewed = 0}

-- True for an absolute path of plain components: it begins with "/", holds
-- no NUL, CR or LF, no empty, "." or ".." component and does not end in "/".
function M.isPlainAbsolutePath(path)
    if string.sub(path, 1, 1) ~= "/" or #path < 2 or string.sub(path, -1) == "/" then return false end
    if string.find(path, "[%z\r\n]") then return false end
    local start = 2
    while start <= #path + 1 do
        local slash = string.find(path, "/", start, true) or (#path + 1)
        local component = string.sub(path, start, slash - 1)
        if component == "" or component == "." or component == ".." then return false end
        start = slash + 1
    end
    return true
end

-- The last component of `path`.
function M.fileName(path)
    return string.match(path, "([^/]+)$") or path
end

local function photoLine(fields, mode)
    if #fields ~= 7 or fields[1] ~= "PHOTO" then return nil end
    local path = Text.unescape(fields[2])
    if not path or not M.isPlainAbsolutePath(path) then return nil end
    local size = Text.parseInteger(fields[3])
    local modified = Text.parseSeconds(fields[4])
    if not size or size < 0 or not modified then return nil end
    local decision = fields[5]
    if flagOf[decision] == nil then return nil end
    local flag
    if mode == "stars" then
        if fields[6] ~= "-" then return nil end
    else
        flag = Text.parseInteger(fields[6])
        if flag ~= flagOf[decision] or fields[6] ~= Text.integerText(flag) then return nil end
    end
    local rating
    if fields[7] ~= "-" then
        if mode == "flags" then return nil end
        rating = Text.parseInteger(fields[7])
        if not rating or rating < 0 or rating > 5 or fields[7] ~= Text.integerText(rating) then return nil end
    end
    return {path = path, size = size, modified = modified, decision = decision, flag = flag, rating = rating}
end

-- The document in `bytes`, or none and the user's message. The document has
-- these lines, each ended by LF: the tag and version; "PROJECT", the
-- project's identifier and revision; "OPTIONS", the mode, "preserve" or
-- "overwrite", "add" or "existing"; "COUNT" and N; N PHOTO lines; "END" and
-- N again. No photo file may be named twice.
function M.parse(bytes)
    if type(bytes) ~= "string" or string.sub(bytes, -1) ~= "\n" or string.find(bytes, "\r", 1, true) then
        return nil, Messages.unreadableDocument
    end
    local lines = {}
    local start = 1
    while start <= #bytes do
        local stop = string.find(bytes, "\n", start, true)
        lines[#lines + 1] = string.sub(bytes, start, stop - 1)
        start = stop + 1
    end
    if #lines < 5 then return nil, Messages.unreadableDocument end

    local header = Text.split(lines[1])
    if header[1] ~= M.tag or #header ~= 2 then return nil, Messages.unreadableDocument end
    if header[2] ~= M.version then return nil, Messages.newerDocument end

    local project = Text.split(lines[2])
    if #project ~= 3 or project[1] ~= "PROJECT" or not Text.isIdentifier(project[2]) then
        return nil, Messages.unreadableDocument
    end
    local revision = Text.parseInteger(project[3])
    if not revision then return nil, Messages.unreadableDocument end

    local options = Text.split(lines[3])
    if #options ~= 4 or options[1] ~= "OPTIONS" or not modes[options[2]] or
        (options[3] ~= "preserve" and options[3] ~= "overwrite") or (options[4] ~= "add" and options[4] ~= "existing") then
        return nil, Messages.unreadableDocument
    end

    local countLine = Text.split(lines[4])
    local count = #countLine == 2 and countLine[1] == "COUNT" and Text.parseInteger(countLine[2])
    if not count or count < 0 or count > M.photoLimit or #lines ~= count + 5 then
        return nil, Messages.unreadableDocument
    end
    local endLine = Text.split(lines[count + 5])
    if #endLine ~= 2 or endLine[1] ~= "END" or endLine[2] ~= countLine[2] then
        return nil, Messages.unreadableDocument
    end

    local document = {
        projectID = project[2],
        revision = revision,
        revisionText = project[3],
        mode = options[2],
        preserve = options[3] == "preserve",
        add = options[4] == "add",
        photos = {},
        counts = {keep = 0, reject = 0, hold = 0, unreviewed = 0},
    }
    local seen = {}
    for i = 5, count + 4 do
        local photo = photoLine(Text.split(lines[i]), document.mode)
        if not photo or seen[photo.path] then return nil, Messages.unreadableDocument end
        seen[photo.path] = true
        document.photos[#document.photos + 1] = photo
        document.counts[photo.decision] = document.counts[photo.decision] + 1
    end
    return document
end

return M
