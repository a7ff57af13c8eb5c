-- The one-line receipts the plug-in writes into the mailbox for Selvarin to
-- read: whether its automatic link runs and for which catalog and hand-over,
-- its progress through a hand-over, the acknowledgement of a decision file,
-- the delivery receipt with its counts, the state of its collections, and
-- its own record of a verified hand-over, and its clock line. Every line
-- carries the time it was written; Selvarin takes a receipt as current while
-- it keeps moving (or is less than 15 seconds old by its clock), so the link
-- writes them again on every pass. Pure functions building the lines.

local Text = require "SelvarinText"

local M = {}

local int = Text.integerText
local stamp = Text.formatSeconds

-- A text field as it may stand in a line: one without tab, LF or CR, else "-".
local function plainField(text)
    if type(text) ~= "string" or text == "" or string.find(text, "[\t\r\n]") then return "-" end
    return text
end
M.plainField = plainField

-- "runtime-state.tsv": the plug-in's version number and instance, the time,
-- "waiting", "running" or "stopped", the open catalog's path and the project
-- and hand-over the plug-in works on ("-" when none).
function M.runtime(r)
    return Text.line({"SELVARIN_RUNTIME_STATE", "1", int(r.version), plainField(r.instance), stamp(r.now), r.state,
                      plainField(r.catalog), r.projectID or "-", r.token or "-"})
end

-- "sync-progress.tsv": the phase and its counter, when the hand-over began and
-- when this line was written, then the fields written, the existing flags and
-- stars kept and the catalog writes of the phase.
function M.progress(p)
    return Text.line({"SELVARIN_SYNC_PROGRESS", "1", p.projectID, p.revisionText, p.session, p.token, p.phase,
                      int(p.processed), int(p.total), stamp(p.started), stamp(p.now), int(p.fieldsWritten),
                      int(p.preserved), int(p.catalogWrites)})
end

-- "ack.tsv": the hand-over, the time, "waiting", "paused", "catalog", "error"
-- or "applied", the photos received, the existing flags and stars kept and
-- the message (percent-escaped; "-" when there is none).
function M.acknowledgement(a)
    local message = "-"
    if a.message then message = Text.escape(a.message) end
    return Text.line({"SELVARIN_AUTO_ACK", "1", a.token, stamp(a.now), a.status, int(a.received), int(a.preserved),
                      message})
end

-- "collections-ack.tsv" of updated collections: the keep and unreviewed
-- photos they hold, the identifiers of the project's collection set and of
-- the two collections, the set's name and the project revision.
function M.collectionsApplied(c)
    return Text.line({"SELVARIN_COLLECTIONS_ACK", "2", c.projectID, c.token, stamp(c.now), "applied", int(c.keep),
                      int(c.unreviewed), int(c.setID), int(c.keepID), int(c.unreviewedID), Text.escape(c.setName),
                      c.revisionText})
end

-- "collections-ack.tsv" of collections that could not be updated.
function M.collectionsError(c)
    return Text.line({"SELVARIN_COLLECTIONS_ACK", "2", c.projectID, c.token, stamp(c.now), "error",
                      Text.escape(c.message)})
end

-- "delivery-ack.tsv": written once the decisions of every photo the catalog
-- holds were read back. `d.result` holds the counts of the hand-over (see
-- SelvarinApply.run), `d.counts` the document's four decisions, and
-- `d.delivered` when the decisions were read back. The counts: the photos
-- twice; keep, reject, unreviewed and hold as the document gives them; the
-- photos the catalog held and left as they were, held and wrote, and did not
-- hold (added, or not added in a hand-over of registered photos only); the
-- existing flags and stars kept; the photos held before; those whose edit
-- information changed meanwhile; the photos added; the document's digest;
-- the photos whose decisions could not be applied (not in the catalog and
-- not added); the time.
function M.delivery(d)
    local r = d.result
    local photos = r.received
    return Text.line({"SELVARIN_DELIVERY_ACK", "1", d.projectID, d.revisionText, d.session, d.token,
                      stamp(d.delivered), Text.escape(d.catalog), int(photos), int(photos), int(d.counts.keep),
                      int(d.counts.reject), int(d.counts.unreviewed), int(d.counts.hold),
                      int(r.existingUnchanged), int(r.existingWritten), int(r.added + r.skipped), int(r.preserved),
                      int(r.base), int(r.changed), int(r.added), d.digest, int(r.skipped), stamp(d.now)})
end

-- "lightroom-clock.tsv": the plug-in's instance, the time, and the least lag
-- of Selvarin's control lines here over the last minute (this computer's
-- time of arrival minus Selvarin's stamp; "-" while there is none).
function M.clock(c)
    local lag = "-"
    if c.lag then lag = Text.formatSeconds(c.lag) end
    return Text.line({"SELVARIN_LIGHTROOM_CLOCK", "1", plainField(c.instance), stamp(c.now), lag})
end

-- "verified-" + token + ".tsv": the plug-in's record of a verified hand-over.
function M.verified(v)
    local r = v.result
    return Text.line({"SELVARIN_VERIFIED", "1", v.projectID, v.revisionText, v.session, v.token, stamp(v.now),
                      Text.escape(v.catalog), int(r.received), int(r.preserved), int(r.changed), v.digest})
end

return M
