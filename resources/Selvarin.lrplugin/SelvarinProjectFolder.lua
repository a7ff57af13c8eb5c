-- Where a project's photos are on this computer. Selvarin names every photo
-- by its path on its own computer and by its path relative to the project
-- folder; Lightroom reaches the same folder by another path (a drive or a
-- share on Windows, a volume on macOS). The plug-in asks once per project
-- which folder of this computer is the project folder, remembers the answer
-- in its preferences under the project's identifier, and finds every photo
-- by its relative path below it. The user can choose the folder again from
-- the menu. When the folder Selvarin names exists here as it is (both
-- programs on one computer, or the share mounted at the same path), nothing
-- is asked.

local Messages = require "SelvarinMessages"
local Path = require "SelvarinPath"

local M = {}

M.keyPrefix = "projectFolder."

function M.key(projectID)
    return M.keyPrefix .. projectID
end

-- The folder remembered for the project `projectID`, or none.
function M.stored(lr, projectID)
    local folder = lr.prefs.get(M.key(projectID))
    if type(folder) == "string" and Path.isAbsolute(folder) then return folder end
    return nil
end

-- The project folder of `document` on this computer without asking: the one
-- remembered, else Selvarin's own when it is a folder here. None otherwise.
function M.find(lr, document)
    local stored = M.stored(lr, document.projectID)
    if stored then return stored end
    if lr.files.kind(document.folder) == "directory" then return document.folder end
    return nil
end

-- Asks for the project folder of `project` (projectID and folder, Selvarin's
-- path) and remembers it. Returns the folder, or none when the user declined.
function M.ask(lr, project)
    local name = Path.fileName(project.folder)
    local go = lr.dialogs.confirm({
        title = string.format(Messages.projectFolderTitle, name),
        detail = string.format(Messages.projectFolderDetail, project.folder),
        ok = Messages.chooseButton, cancel = Messages.cancelButton,
    })
    if not go then return nil end
    local chosen = lr.dialogs.chooseFolder({
        title = string.format(Messages.projectFolderPanelTitle, name), message = project.folder,
    })
    if not chosen or not Path.isAbsolute(chosen) then return nil end
    local folder = Path.trimmed(chosen)
    lr.prefs.set(M.key(project.projectID), folder)
    return folder
end

return M
