-- Paths of the computer Lightroom runs on and of Selvarin's. Lightroom
-- Classic runs on macOS ("/Volumes/Photos/Shoot") and on Windows
-- ("S:\Shoot", "S:/Shoot", or a share "\\nas\photos\Shoot"); Selvarin runs on
-- Linux and writes its paths with "/" ("/home/photographer/Shoot"), and a
-- photo's path relative to its project folder with "/" between folders.
-- Every path is joined in the form of the folder it starts from. Pure
-- functions.

local M = {}

-- "windows" for a drive-letter path ("C:\..." or "C:/...") or a share
-- ("\\server\share..."), "posix" for a path that begins with "/", none for
-- anything else (a relative path, or a text with NUL, CR or LF).
function M.style(path)
    if type(path) ~= "string" or path == "" or string.find(path, "[%z\r\n]") then return nil end
    if string.find(path, "^%a:[\\/]") then return "windows" end
    if string.find(path, "^\\\\[^\\/]") then return "windows" end
    if string.sub(path, 1, 1) == "/" then return "posix" end
    return nil
end

function M.isAbsolute(path)
    return M.style(path) ~= nil
end

local function isSeparator(style, c)
    return c == "/" or (style == "windows" and c == "\\")
end

local function separatorOf(style)
    if style == "windows" then return "\\" end
    return "/"
end

-- The length of the part of `path` that is never dropped: "/", "C:\", or
-- "\\server\share" (a share without its name is all root).
local function rootLength(path, style)
    if style == "posix" then return 1 end
    if string.find(path, "^%a:") then return 3 end
    local share = string.match(path, "^\\\\[^\\/]+[\\/][^\\/]+")
    if share then return #share end
    return #path
end

-- `path` without the separators it ends with (its root kept); none for a
-- path that is not absolute.
function M.trimmed(path)
    local style = M.style(path)
    if not style then return nil end
    local keep = rootLength(path, style)
    while #path > keep and isSeparator(style, string.sub(path, -1)) do path = string.sub(path, 1, -2) end
    return path
end

-- The folder `folder` joined with the one plain name `name`, in the folder's form.
function M.child(folder, name)
    local style = M.style(folder)
    local trimmed = M.trimmed(folder)
    if not trimmed then return nil end
    if isSeparator(style, string.sub(trimmed, -1)) then return trimmed .. name end
    return trimmed .. separatorOf(style) .. name
end

-- The last component of `path` (its trailing separators ignored).
function M.fileName(path)
    local style = M.style(path) or "posix"
    local pattern = "([^/]+)/*$"
    if style == "windows" then pattern = "([^\\/]+)[\\/]*$" end
    return string.match(path, pattern) or path
end

-- The folder that holds `path`, in its form; none at the root.
function M.parent(path)
    local style = M.style(path)
    local trimmed = M.trimmed(path)
    if not trimmed then return nil end
    local keep = rootLength(trimmed, style)
    if #trimmed <= keep then return nil end
    local cut = #trimmed
    while cut > keep and not isSeparator(style, string.sub(trimmed, cut, cut)) do cut = cut - 1 end
    if cut <= keep then return string.sub(trimmed, 1, keep) end
    return string.sub(trimmed, 1, cut - 1)
end

-- True for an absolute path of plain components: no NUL, CR or LF, no empty,
-- "." or ".." component, and no separator at its end.
function M.isPlainAbsolute(path)
    local style = M.style(path)
    if not style then return false end
    local keep = rootLength(path, style)
    if #path <= keep or isSeparator(style, string.sub(path, -1)) then return false end
    local rest = string.sub(path, keep + 1)
    -- A share's name ends before its separator; a drive's root and "/" hold theirs.
    if string.find(path, "^\\\\") and isSeparator(style, string.sub(rest, 1, 1)) then rest = string.sub(rest, 2) end
    if style == "windows" then rest = string.gsub(rest, "\\", "/") end
    for component in string.gmatch(rest .. "/", "([^/]*)/") do
        if component == "" or component == "." or component == ".." then return false end
    end
    return true
end

-- The components of a relative path written with "/" as Selvarin writes
-- them; none unless it is plain (not empty, no leading "/", no empty, "." or
-- ".." component, no NUL, CR or LF).
function M.components(relative)
    if type(relative) ~= "string" or relative == "" or string.find(relative, "[%z\r\n]") or
        string.sub(relative, 1, 1) == "/" then
        return nil
    end
    local parts = {}
    for part in string.gmatch(relative .. "/", "([^/]*)/") do
        if part == "" or part == "." or part == ".." then return nil end
        parts[#parts + 1] = part
    end
    return parts
end

-- The path of `relative` (as Selvarin writes it) below `folder`, in the
-- folder's form; none when the relative path is not plain or one of its
-- names cannot be written on that system (on Windows a name holding one of
-- \ : * ? " < > |).
function M.below(folder, relative)
    local style = M.style(folder)
    local parts = M.components(relative)
    if not style or not parts then return nil end
    local path = folder
    for _, part in ipairs(parts) do
        if style == "windows" and string.find(part, "[\\:%*%?\"<>|]") then return nil end
        path = M.child(path, part)
    end
    return path
end

return M
