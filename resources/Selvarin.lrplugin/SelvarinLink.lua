-- The plug-in's automatic link with Selvarin over the mailbox folder. Once
-- the user started it in a catalog (the link folder and the catalog are
-- confirmed once and remembered), every pass of its loop reads Selvarin's
-- pointer "current.txt" and control line: when a live Selvarin offers a
-- project whose decision file the plug-in has not taken yet, it applies that
-- file to the catalog and reports its progress, its acknowledgement, its
-- delivery and its collections; otherwise it writes its receipts again, so
-- that they stay fresh for as long as they are true. It applies nothing
-- while stopped, while another catalog is open, or while Selvarin is gone or
-- pauses. Everything Lightroom-specific goes through the adapter `lr`.

local Apply = require "SelvarinApply"
local Document = require "SelvarinDocument"
local Mailbox = require "SelvarinMailbox"
local Messages = require "SelvarinMessages"
local Receipts = require "SelvarinReceipts"
local Text = require "SelvarinText"
local Version = require "SelvarinVersion"

local M = {}

-- Seconds between two passes of the loop.
M.interval = 2
-- Seconds between two progress lines of one phase.
M.progressInterval = 1

M.linkFolderKey = "linkFolder"
M.catalogKey = "catalog"
M.runningKey = "running"

local Link = {}
Link.__index = Link

-- A link speaking through the adapter `lr`.
function M.new(lr)
    local self = setmetatable({}, Link)
    self.lr = lr
    self.version = Version.number
    self.instance = lr.uniqueName()
    return self
end

function Link:mailbox()
    local folder = self.lr.prefs.get(M.linkFolderKey)
    if type(folder) ~= "string" then return nil end
    local box = Mailbox.open(folder, self.lr.uniqueName)
    if not box:exists() then return nil end
    return box
end

-- Selvarin's latest hand-over: the session and token of "current.txt", and
-- whether a live control line of that session offers a project now (the
-- project's identifier then in `offer`). None without a readable pointer.
function M.readHandover(box, now)
    local current = Text.singleLine(box:read(Mailbox.currentFile, 128))
    if not current or #current ~= 2 or not Text.isIdentifier(current[1]) or not Text.isIdentifier(current[2]) then
        return nil
    end
    local handover = {session = current[1], token = current[2], offered = false}
    local control = Text.singleLine(box:read(Mailbox.controlFile))
    if control and control[1] == "SELVARIN_AUTO_CONTROL" then
        if control[2] ~= "1" then
            handover.newer = true
        elseif #control == 5 and control[3] == handover.session and Text.fresh(control[4], now) and
            Text.isIdentifier(control[5]) then
            handover.offered = true
            handover.offer = control[5]
        end
    end
    return handover
end

function Link:writeRuntime(box, now, state, catalog, projectID, token)
    box:write(Mailbox.runtimeFile, Receipts.runtime({
        version = self.version, instance = self.instance, now = now, state = state, catalog = catalog,
        projectID = projectID, token = token,
    }))
end

local function collectionsLine(c)
    if c.message then return Receipts.collectionsError(c) end
    return Receipts.collectionsApplied(c)
end

-- The receipts a hand-over keeps, in the order they are written: its key in
-- `taken.receipts`, the file and the line.
local receiptFiles = {
    {"progress", Mailbox.progressFile, Receipts.progress},
    {"acknowledgement", Mailbox.acknowledgementFile, Receipts.acknowledgement},
    {"delivery", Mailbox.deliveryFile, Receipts.delivery},
    {"collections", Mailbox.collectionsFile, collectionsLine},
}

-- The receipts of the hand-over taken, written with the time `now`.
function Link:writeReceipts(box, taken, now)
    for _, receipt in ipairs(receiptFiles) do
        local values = taken.receipts[receipt[1]]
        if values then
            values.now = now
            box:write(receipt[2], receipt[3](values))
        end
    end
end

function Link:progress(box, taken, phase, processed, total, fields, kept, writes)
    local now = self.lr.now()
    local last = taken.lastProgress
    if last and last.phase == phase and processed < total and now - last.time < M.progressInterval then return end
    taken.lastProgress = {phase = phase, time = now}
    taken.receipts.progress = {
        projectID = taken.document.projectID, revisionText = taken.document.revisionText, session = taken.session,
        token = taken.token, phase = phase, processed = processed, total = total, started = taken.started,
        fieldsWritten = fields or 0, preserved = kept or 0, catalogWrites = writes or 0,
    }
    self:writeReceipts(box, {receipts = {progress = taken.receipts.progress}}, now)
    self:writeRuntime(box, now, "running", taken.catalog, taken.projectID, taken.token)
end

function Link:acknowledge(taken, status, received, preserved, message)
    taken.receipts.acknowledgement = {
        token = taken.token, status = status, received = received or 0, preserved = preserved or 0, message = message,
    }
end

-- Ends the hand-over taken with `message`, which the acknowledgement carries
-- to Selvarin. The progress line goes: a hand-over that ended has none, and
-- Selvarin then shows the acknowledgement's reason.
function Link:fail(box, taken, message)
    taken.failure = message
    taken.receipts.progress = nil
    self:acknowledge(taken, "error", 0, 0, message)
    self:writeReceipts(box, taken, self.lr.now())
    box:remove(Mailbox.progressFile)
    return "error"
end

-- Takes the hand-over `handover` and applies its decision file.
function Link:take(box, handover, now, catalog)
    self.retry = false
    local lr = self.lr
    local taken = {
        session = handover.session, token = handover.token, projectID = handover.offer, catalog = catalog,
        started = now, receipts = {},
    }
    self.taken = taken
    self:writeRuntime(box, now, "running", catalog, taken.projectID, taken.token)
    if handover.newer then return self:fail(box, taken, Messages.newerControl) end

    local bytes = box:read(handover.token .. ".tsv", Mailbox.documentLimit)
    if not bytes then
        self.retry = true
        return self:fail(box, taken, Messages.missingDocument)
    end
    local document, message = Document.parse(bytes)
    if not document then return self:fail(box, taken, message) end
    if document.projectID ~= handover.offer then
        -- Selvarin offers another project than this file's: it is between two
        -- hand-overs; the next pass looks again.
        self.taken = nil
        self.retry = true
        return "waiting"
    end
    taken.document = document
    taken.digest = lr.sha256Hex(bytes)
    local photos = #document.photos

    local result
    result, message = Apply.run(document, lr, function(phase, processed, total, fields, kept, writes)
        self:progress(box, taken, phase, processed, total, fields, kept, writes)
    end)
    if result and result.blocked then
        self.retry = true
        self:progress(box, taken, "waiting_write", 0, result.total)
        self:acknowledge(taken, "waiting", photos, 0)
        self:writeReceipts(box, taken, lr.now())
        return "blocked"
    end
    if not result then return self:fail(box, taken, message) end
    taken.result = result
    self:acknowledge(taken, "applied", photos, result.preserved)
    if self.version > 10 and result.skipped == 0 then
        taken.receipts.delivery = {
            projectID = document.projectID, revisionText = document.revisionText, session = taken.session,
            token = taken.token, delivered = lr.now(), catalog = catalog, result = result, digest = taken.digest,
        }
    end
    self:writeReceipts(box, taken, lr.now())

    self:progress(box, taken, "collections", 0, photos)
    local collections
    collections, message = Apply.collections(document, lr, result)
    if collections and collections.blocked then
        self.retry = true
        self:progress(box, taken, "waiting_write", 0, photos)
        return "blocked"
    end
    if collections then
        collections.projectID = document.projectID
        collections.token = taken.token
        collections.revisionText = document.revisionText
        taken.receipts.collections = collections
    else
        taken.receipts.collections = {projectID = document.projectID, token = taken.token, message = message}
    end
    self:progress(box, taken, "complete", photos, photos)
    self:writeReceipts(box, taken, lr.now())
    box:write("verified-" .. taken.token .. ".tsv", Receipts.verified({
        projectID = document.projectID, revisionText = document.revisionText, session = taken.session,
        token = taken.token, now = lr.now(), catalog = catalog, result = result, digest = taken.digest,
    }))
    return "applied"
end

-- One pass of the loop. Returns what it did: "idle" (no link folder or no
-- mailbox), "stopped", "catalog" (another catalog is open), "applied",
-- "error", "blocked" (the catalog could not be written; tried again next
-- pass), "waiting" (nothing offered) or "refreshed" (receipts written again).
function Link:tick()
    local lr = self.lr
    local box = self:mailbox()
    if not box then return "idle" end
    local now = lr.now()
    local catalog = lr.catalog.path()
    local handover = M.readHandover(box, now)
    local taken = self.taken

    if not lr.prefs.get(M.runningKey) then
        self:writeRuntime(box, now, "stopped", catalog, taken and taken.projectID, taken and taken.token)
        if handover then
            box:write(Mailbox.acknowledgementFile, Receipts.acknowledgement({
                token = handover.token, now = now, status = "paused", received = 0, preserved = 0,
            }))
        end
        return "stopped"
    end

    if catalog ~= lr.prefs.get(M.catalogKey) then
        if handover and handover.offered then
            self:writeRuntime(box, now, "running", catalog, handover.offer, handover.token)
            box:write(Mailbox.acknowledgementFile, Receipts.acknowledgement({
                token = handover.token, now = now, status = "catalog", received = 0, preserved = 0,
            }))
        else
            self:writeRuntime(box, now, "running", catalog, nil, nil)
        end
        return "catalog"
    end

    if handover and (handover.offered or handover.newer) and
        (self.retry or not taken or taken.token ~= handover.token or taken.session ~= handover.session or
            taken.catalog ~= catalog) then
        return self:take(box, handover, now, catalog)
    end

    if not taken then
        self:writeRuntime(box, now, "running", catalog, nil, nil)
        return "waiting"
    end
    self:writeRuntime(box, now, "running", catalog, taken.projectID, taken.token)
    self:writeReceipts(box, taken, now)
    return "refreshed"
end

-- The start from the menu: asks for the link folder unless the one stored
-- still holds Selvarin's mailbox, asks once per catalog to confirm it, then
-- runs. Returns "started", "cancelled" or "no mailbox".
function Link:start()
    local lr = self.lr
    local folder = lr.prefs.get(M.linkFolderKey)
    local box = self:mailbox()
    if not box then
        local chosen = lr.dialogs.chooseFolder({title = Messages.folderPanelTitle, message = Messages.folderPanelMessage})
        if not chosen then return "cancelled" end
        folder = Mailbox.linkFolderOf(chosen)
        box = folder and Mailbox.open(folder, lr.uniqueName)
        if not box or not box:exists() then
            lr.dialogs.message({title = Messages.missingMailbox, detail = Messages.missingMailboxDetail})
            return "no mailbox"
        end
    end
    local catalog = lr.catalog.path()
    if lr.prefs.get(M.catalogKey) ~= catalog or lr.prefs.get(M.linkFolderKey) ~= folder then
        -- Selvarin shows that the start waits for the user's confirmation.
        self:writeRuntime(box, lr.now(), "waiting", catalog, nil, nil)
        local confirmed = lr.dialogs.confirm({
            title = Messages.confirmCatalogTitle, detail = string.format(Messages.confirmCatalogDetail, catalog),
            ok = Messages.startButton, cancel = Messages.cancelButton,
        })
        if not confirmed then
            if not lr.prefs.get(M.runningKey) then self:writeRuntime(box, lr.now(), "stopped", catalog, nil, nil) end
            return "cancelled"
        end
    end
    lr.prefs.set(M.linkFolderKey, folder)
    lr.prefs.set(M.catalogKey, catalog)
    lr.prefs.set(M.runningKey, true)
    self.taken = nil
    self.retry = false
    self:tick()
    lr.dialogs.message({title = Messages.started, detail = Messages.startedDetail})
    return "started"
end

-- The stop from the menu: nothing is applied until the next start; Selvarin
-- is told that the link stands still in Lightroom.
function Link:stop()
    local lr = self.lr
    lr.prefs.set(M.runningKey, false)
    self:tick()
    lr.dialogs.message({title = Messages.stopped, detail = Messages.stoppedDetail})
    return "stopped"
end

return M
