-- The manual import from the menu: a decision file that the user exported
-- from Selvarin by hand ("選別記録を書き出す…") is applied to the open catalog
-- with the same checks and rules as an automatic hand-over (its photos found
-- below this computer's folder of the project, asked for when unknown), and
-- the outcome is shown in a dialog. Nothing is written into the mailbox.

local Apply = require "SelvarinApply"
local Document = require "SelvarinDocument"
local Mailbox = require "SelvarinMailbox"
local Messages = require "SelvarinMessages"
local ProjectFolder = require "SelvarinProjectFolder"

local M = {}

-- Asks for the file, confirms the catalog and applies the file. Returns
-- "imported", "cancelled" or "failed", and the message shown.
function M.run(lr)
    local path = lr.dialogs.chooseFile({title = Messages.importPanelTitle, fileTypes = {"tsv"}})
    if not path then return "cancelled" end
    local bytes = Mailbox.readBounded(lr.files, path, Mailbox.documentLimit)
    if not bytes then
        lr.dialogs.message({title = Messages.importFailed, detail = Messages.unreadableFile})
        return "failed", Messages.unreadableFile
    end
    local document, problem = Document.parse(bytes)
    if not document then
        lr.dialogs.message({title = Messages.importFailed, detail = problem})
        return "failed", problem
    end
    local count = #document.photos
    local confirmed = lr.dialogs.confirm({
        title = string.format(Messages.importConfirm, count),
        detail = string.format(Messages.importConfirmDetail, lr.catalog.path()),
        ok = Messages.importButton, cancel = Messages.cancelButton,
    })
    if not confirmed then return "cancelled" end
    -- A file of the first form names its photos by Selvarin's paths alone.
    local folder
    if document.folder then
        folder = ProjectFolder.find(lr, document) or ProjectFolder.ask(lr, document)
        if not folder then return "cancelled" end
    end

    local result, message = Apply.run(document, lr, nil, folder)
    local collections
    if result and not result.blocked then
        collections, message = Apply.collections(document, lr, result)
    end
    if (result and result.blocked) or (collections and collections.blocked) then
        lr.dialogs.message({title = Messages.importFailed, detail = Messages.importBlocked})
        return "failed", Messages.importBlocked
    end
    if not result or not collections then
        lr.dialogs.message({title = Messages.importFailed, detail = message})
        return "failed", message
    end
    local detail = {}
    if result.preserved > 0 then detail[#detail + 1] = string.format(Messages.importedPreserved, result.preserved) end
    if result.skipped > 0 then detail[#detail + 1] = string.format(Messages.importedSkipped, result.skipped) end
    local title = string.format(Messages.imported, count)
    lr.dialogs.message({title = title, detail = table.concat(detail)})
    return "imported", title .. table.concat(detail)
end

return M
