-- The decision document Selvarin writes for every hand-over (and for the
-- manual export), in one of two forms, told by the version on its first line:
-- - version 2: the project, its revision and its folder, the display
--   options, and one PHOTO line per photo file with its absolute path, size,
--   modification time, decision, flag, rating and its path relative to the
--   project folder. The absolute paths are those of the computer Selvarin
--   runs on; this plug-in finds each photo by its relative path below its
--   own view of the project folder.
-- - version 1, the form of earlier Selvarins (and of decision files exported
--   by them): the project and its revision, the options, and PHOTO lines
--   without the relative path. Each photo is found at its absolute path, so
--   this form serves only where Lightroom sees the photos at Selvarin's paths
--   (one computer, or a share mounted at the same path); `folder` and each
--   photo's `relative` are none.
-- A later version is a form this plug-in does not know: Selvarin is newer,
-- and the plug-in must be exported from it again. Read whole or not at all:
-- every line, count and field is checked before a single photo is touched.
-- Pure functions.

local Messages = require "SelvarinMessages"
local Path = require "SelvarinPath"
local Text = require "SelvarinText"

local M = {}

M.tag = "SELVARIN_LIGHTROOM"
-- The versions this plug-in reads, with the fields of their PROJECT and PHOTO lines.
M.forms = {["1"] = {project = 3, photo = 7}, ["2"] = {project = 4, photo = 8}}
M.photoLimit = 1000000

local modes = {flags = true, stars = true, both = true}
local flagOf = {keep = 1, reject = -1, hold = 0, unreviewed = 0}

-- True for an absolute path of plain components (of either system's form):
-- no NUL, CR or LF, no empty, "." or ".." component, no separator at its end.
M.isPlainAbsolutePath = Path.isPlainAbsolute

-- The last component of `path`.
M.fileName = Path.fileName

local function photoLine(fields, mode, form)
    if #fields ~= form.photo or fields[1] ~= "PHOTO" then return nil end
    local path = Text.unescape(fields[2])
    if not path or not M.isPlainAbsolutePath(path) then return nil end
    local relative
    if form.photo == 8 then
        relative = Text.unescape(fields[8])
        if not relative or not Path.components(relative) then return nil end
    end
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
    return {path = path, relative = relative, size = size, modified = modified, decision = decision, flag = flag,
            rating = rating}
end

-- The document in `bytes`, or none and the user's message. The document has
-- these lines, each ended by LF: the tag and version; "PROJECT", the
-- project's identifier, revision and (version 2) folder; "OPTIONS", the
-- mode, "preserve" or "overwrite", "add" or "existing"; "COUNT" and N; N
-- PHOTO lines; "END" and N again. No photo file may be named twice, by its
-- path or (version 2) by its relative path. The result's `version` is the
-- form's.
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
    local form = M.forms[header[2]]
    if not form then return nil, Messages.newerDocument end

    local project = Text.split(lines[2])
    if #project ~= form.project or project[1] ~= "PROJECT" or not Text.isIdentifier(project[2]) then
        return nil, Messages.unreadableDocument
    end
    local revision = Text.parseInteger(project[3])
    if not revision then return nil, Messages.unreadableDocument end
    local folder
    if form.project == 4 then
        folder = Text.unescape(project[4])
        if not folder or not M.isPlainAbsolutePath(folder) then return nil, Messages.unreadableDocument end
    end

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
        version = header[2],
        projectID = project[2],
        revision = revision,
        revisionText = project[3],
        folder = folder,
        mode = options[2],
        preserve = options[3] == "preserve",
        add = options[4] == "add",
        photos = {},
        counts = {keep = 0, reject = 0, hold = 0, unreviewed = 0},
    }
    local seen = {}
    for i = 5, count + 4 do
        local photo = photoLine(Text.split(lines[i]), document.mode, form)
        if not photo or seen[photo.path] or (photo.relative and seen["\0" .. photo.relative]) then
            return nil, Messages.unreadableDocument
        end
        seen[photo.path] = true
        if photo.relative then seen["\0" .. photo.relative] = true end
        document.photos[#document.photos + 1] = photo
        document.counts[photo.decision] = document.counts[photo.decision] + 1
    end
    return document
end

return M
