-- The plug-in's automatic link with Selvarin over the mailbox folder. Once
-- the user started it in a catalog (the link folder and the catalog are
-- confirmed once and remembered), every pass of its loop reads Selvarin's
-- pointer "current.txt" and control line: when a live Selvarin offers a
-- project whose decision file the plug-in has not taken yet, it applies that
-- file to the catalog and reports its progress, its acknowledgement, its
-- delivery and its collections; otherwise it writes its receipts again, so
-- that they stay fresh for as long as they are true. It applies nothing
-- while stopped, while another catalog is open, or while Selvarin is gone or
-- pauses. Selvarin's control line counts as live while this computer sees
-- it move (SelvarinArrivals), whatever the two clocks say; where they
-- differ by more than the freshness limit the user is told once, with the
-- computer and the seconds. Every write into the mailbox is checked: a pass
-- whose receipts could not be written says so ("write failed") and is tried
-- again, and nothing is reported as applied that was not written.
-- Everything Lightroom-specific goes through the adapter `lr`.

local Apply = require "SelvarinApply"
local Arrivals = require "SelvarinArrivals"
local Document = require "SelvarinDocument"
local Mailbox = require "SelvarinMailbox"
local Messages = require "SelvarinMessages"
local ProjectFolder = require "SelvarinProjectFolder"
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
    -- Projects whose folder the user declined to choose: not asked again by
    -- the loop (the menu asks).
    self.declined = {}
    -- The slot each receipt is written to next (SelvarinMailbox).
    self.slots = {}
    -- The time last written into each receipt.
    self.stamps = {}
    self.arrivals = Arrivals.new()
    return self
end

function Link:mailbox()
    local folder = self.lr.prefs.get(M.linkFolderKey)
    if type(folder) ~= "string" then return nil end
    local box = Mailbox.open(folder, self.lr.files)
    if not box:exists() then return nil end
    return box
end

-- The files Selvarin reads back from the plug-in, each written in two slots.
local receiptNames = {
    [Mailbox.runtimeFile] = true, [Mailbox.progressFile] = true, [Mailbox.acknowledgementFile] = true,
    [Mailbox.collectionsFile] = true, [Mailbox.deliveryFile] = true, [Mailbox.clockFile] = true,
}

-- Writes `bytes` as `name`; remembers the first failure of the pass.
function Link:put(box, name, bytes)
    local ok, problem
    if receiptNames[name] then
        ok, problem = box:writeReceipt(name, bytes, self.slots)
    else
        ok, problem = box:write(name, bytes)
    end
    if not ok and not self.writeFailure then self.writeFailure = name .. ": " .. tostring(problem) end
    return ok
end

-- Selvarin's latest hand-over: the session and token of "current.txt", and
-- whether a live control line of that session offers a project now (the
-- project's identifier then in `offer`): live while its stamp moves here or
-- is fresh by this clock (`arrivals`, SelvarinArrivals). Also the lag of
-- this plug-in's receipts that Selvarin reports in its live clock line of
-- that session (`selvarinLag`). None without a readable pointer.
function M.readHandover(box, now, arrivals)
    local current = Text.singleLine(box:read(Mailbox.currentFile, 128))
    if not current or #current ~= 2 or not Text.isIdentifier(current[1]) or not Text.isIdentifier(current[2]) then
        return nil
    end
    local handover = {session = current[1], token = current[2], offered = false}
    local control = Text.singleLine(box:read(Mailbox.controlFile))
    if control and control[1] == "SELVARIN_AUTO_CONTROL" then
        if control[2] ~= "1" then
            handover.newer = true
        elseif #control == 5 and control[3] == handover.session then
            local key = "control\t" .. handover.session
            arrivals:observe(key, control[4], now)
            if arrivals:current(key, control[4], now) and Text.isIdentifier(control[5]) then
                handover.offered = true
                handover.offer = control[5]
            end
        end
    end
    local clock = Text.singleLine(box:read(Mailbox.selvarinClockFile))
    if clock and #clock == 5 and clock[1] == "SELVARIN_CLOCK" and clock[2] == "1" and clock[3] == handover.session then
        local key = "clock\t" .. handover.session
        arrivals:observe(key, clock[4], now)
        if arrivals:current(key, clock[4], now) then handover.selvarinLag = Text.parseSeconds(clock[5]) end
    end
    return handover
end

-- Writes this side's clock line: the lag of Selvarin's control lines here
-- ("-" before one has arrived twice).
function Link:writeClock(box, now)
    local lag = self.arrivals:lag(now)
    return self:put(box, Mailbox.clockFile,
                    Receipts.clock({instance = self.instance, now = self:stamp(Mailbox.clockFile, now), lag = lag}))
end

-- Tells the user once when the clocks of the two computers differ by more
-- than the freshness limit (again only after they agreed in between). The
-- message runs as a task of its own, so the loop goes on meanwhile.
function Link:tellClocks(handover, now)
    local direction, seconds = Arrivals.difference(self.arrivals:lag(now), handover and handover.selvarinLag)
    if direction == self.clockTold then return end
    self.clockTold = direction
    if not direction then return end
    local detail = string.format(Messages.clockDetail[direction], seconds)
    local lr = self.lr
    lr.startTask(function() lr.dialogs.message({title = Messages.clockTitle, detail = detail}) end)
end

-- The time to write into the receipt `name` at `now`: later than the one
-- written into it before (by a millisecond at least), so that Selvarin,
-- which takes the newer of a receipt's two slots, always takes the last
-- one written, also of two writes within the same millisecond. A clock set
-- back by more than a minute starts anew (Selvarin too then starts anew).
function Link:stamp(name, now)
    local last = self.stamps[name]
    if last and now < last + 0.001 and now > last - Arrivals.setBack then now = last + 0.001 end
    self.stamps[name] = now
    return now
end

function Link:writeRuntime(box, now, state, catalog, projectID, token)
    return self:put(box, Mailbox.runtimeFile, Receipts.runtime({
        version = self.version, instance = self.instance, now = self:stamp(Mailbox.runtimeFile, now),
        state = state, catalog = catalog, projectID = projectID, token = token,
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

-- The receipts of the hand-over taken, written with the time `now`. True
-- when every one was written.
function Link:writeReceipts(box, taken, now)
    local all = true
    for _, receipt in ipairs(receiptFiles) do
        local values = taken.receipts[receipt[1]]
        if values then
            values.now = self:stamp(receipt[2], now)
            if not self:put(box, receipt[2], receipt[3](values)) then all = false end
        end
    end
    return all
end

-- What a pass that wrote everything returns, else "write failed" (the
-- hand-over is taken again on the next pass).
function Link:outcome(result)
    if self.writeFailure then
        self.retry = true
        return "write failed"
    end
    return result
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
    box:removeReceipt(Mailbox.progressFile)
    return self:outcome("error")
end

-- This computer's folder of the project of `document`: remembered, or
-- Selvarin's own when it is here, or asked once (not again after the user
-- declined, until the menu asks). None when there is none.
function Link:projectFolder(document)
    local folder = ProjectFolder.find(self.lr, document)
    if folder or self.declined[document.projectID] then return folder end
    folder = ProjectFolder.ask(self.lr, document)
    if not folder then self.declined[document.projectID] = true end
    return folder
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

    -- A document of the first form names no project folder: its photos are
    -- taken at Selvarin's own paths.
    local folder
    if document.folder then
        self.project = {projectID = document.projectID, folder = document.folder}
        folder = self:projectFolder(document)
        if not folder then
            self.retry = true
            return self:fail(box, taken, Messages.projectFolderMissing)
        end
    else
        self.project = nil
    end

    local result, notFound
    result, message, notFound = Apply.run(document, lr, function(phase, processed, total, fields, kept, writes)
        self:progress(box, taken, phase, processed, total, fields, kept, writes)
    end, folder)
    if result and result.blocked then
        self.retry = true
        self:progress(box, taken, "waiting_write", 0, result.total)
        self:acknowledge(taken, "waiting", photos, 0)
        self:writeReceipts(box, taken, lr.now())
        return self:outcome("blocked")
    end
    if not result then
        -- Photos not found may yet arrive (a sync under way, a share reconnecting).
        if notFound then self.retry = true end
        return self:fail(box, taken, message)
    end
    taken.result = result
    self:acknowledge(taken, "applied", photos, result.preserved)
    if self.version > 10 then
        -- Also with photos that could not be applied: Selvarin shows how many, and what to do.
        taken.receipts.delivery = {
            projectID = document.projectID, revisionText = document.revisionText, session = taken.session,
            token = taken.token, delivered = lr.now(), catalog = catalog, result = result, digest = taken.digest,
            counts = document.counts,
        }
    end
    if not self:writeReceipts(box, taken, lr.now()) then return self:outcome("applied") end

    self:progress(box, taken, "collections", 0, photos)
    local collections
    collections, message = Apply.collections(document, lr, result)
    if collections and collections.blocked then
        self.retry = true
        self:progress(box, taken, "waiting_write", 0, photos)
        return self:outcome("blocked")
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
    self:put(box, "verified-" .. taken.token .. ".tsv", Receipts.verified({
        projectID = document.projectID, revisionText = document.revisionText, session = taken.session,
        token = taken.token, now = lr.now(), catalog = catalog, result = result, digest = taken.digest,
    }))
    return self:outcome("applied")
end

-- One pass of the loop. Returns what it did: "idle" (no link folder or no
-- mailbox), "stopped", "catalog" (another catalog is open), "applied",
-- "error", "blocked" (the catalog could not be written; tried again next
-- pass), "waiting" (nothing offered), "refreshed" (receipts written again)
-- or "write failed" (a file of the mailbox could not be written; tried
-- again next pass).
function Link:tick()
    local lr = self.lr
    self.writeFailure = nil
    local box = self:mailbox()
    if not box then return "idle" end
    local now = lr.now()
    local catalog = lr.catalog.path()
    local handover = M.readHandover(box, now, self.arrivals)
    local taken = self.taken
    self:writeClock(box, now)
    self:tellClocks(handover, now)

    if not lr.prefs.get(M.runningKey) then
        self:writeRuntime(box, now, "stopped", catalog, taken and taken.projectID, taken and taken.token)
        if handover then
            self:put(box, Mailbox.acknowledgementFile, Receipts.acknowledgement({
                token = handover.token, now = self:stamp(Mailbox.acknowledgementFile, now), status = "paused",
                received = 0, preserved = 0,
            }))
        end
        return self:outcome("stopped")
    end

    if catalog ~= lr.prefs.get(M.catalogKey) then
        if handover and handover.offered then
            self:writeRuntime(box, now, "running", catalog, handover.offer, handover.token)
            self:put(box, Mailbox.acknowledgementFile, Receipts.acknowledgement({
                token = handover.token, now = self:stamp(Mailbox.acknowledgementFile, now), status = "catalog",
                received = 0, preserved = 0,
            }))
        else
            self:writeRuntime(box, now, "running", catalog, nil, nil)
        end
        return self:outcome("catalog")
    end

    if handover and (handover.offered or handover.newer) and
        (self.retry or not taken or taken.token ~= handover.token or taken.session ~= handover.session or
            taken.catalog ~= catalog) then
        return self:take(box, handover, now, catalog)
    end

    if not taken then
        self:writeRuntime(box, now, "running", catalog, nil, nil)
        return self:outcome("waiting")
    end
    self:writeRuntime(box, now, "running", catalog, taken.projectID, taken.token)
    self:writeReceipts(box, taken, now)
    return self:outcome("refreshed")
end

-- The start from the menu: asks for the link folder unless the one stored
-- still holds Selvarin's mailbox, asks once per catalog to confirm it, then
-- runs. Returns "started", "cancelled", "no mailbox" or "write failed" (the
-- link runs, but its first receipts could not be written: the user is told).
function Link:start()
    local lr = self.lr
    local folder = lr.prefs.get(M.linkFolderKey)
    local box = self:mailbox()
    if not box then
        local chosen = lr.dialogs.chooseFolder({title = Messages.folderPanelTitle, message = Messages.folderPanelMessage})
        if not chosen then return "cancelled" end
        folder = Mailbox.linkFolderOf(chosen)
        box = folder and Mailbox.open(folder, lr.files)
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
    if self:tick() == "write failed" then
        lr.dialogs.message({title = Messages.writeFailed,
                            detail = string.format(Messages.writeFailedDetail, self.writeFailure)})
        return "write failed"
    end
    lr.dialogs.message({title = Messages.started, detail = Messages.startedDetail})
    return "started"
end

-- The menu's choice of this computer's folder of the project Selvarin
-- handed over last. Returns "chosen", "cancelled" or "no project".
function Link:chooseProjectFolder()
    local lr = self.lr
    if not self.project then
        lr.dialogs.message({title = Messages.noProjectYet, detail = Messages.noProjectYetDetail})
        return "no project"
    end
    local folder = ProjectFolder.ask(lr, self.project)
    if not folder then return "cancelled" end
    self.declined[self.project.projectID] = nil
    -- The hand-over is taken again with the folder chosen.
    self.retry = true
    lr.dialogs.message({title = Messages.projectFolderSet, detail = string.format(Messages.projectFolderSetDetail, folder)})
    return "chosen"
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
