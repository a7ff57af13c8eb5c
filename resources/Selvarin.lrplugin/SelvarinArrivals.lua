-- When this computer saw Selvarin's lines arrive. Selvarin runs on another
-- computer as a rule, whose clock may differ from this one's by seconds or
-- more, and a sync tool may carry its files here late. So a line Selvarin
-- rewrites on every poll (its control line, its clock line) is not judged by
-- its time stamp alone: it is current while its stamp is fresh by this
-- computer's clock (the clocks agree), or for 15 seconds after this computer
-- saw a newer stamp replace the one before (the line moves: Selvarin is
-- alive, whatever its clock says). An arrival counts as at most one poll
-- old, so where the clocks agree the limit stays 15 seconds from the time
-- written. Where the arrivals come further apart (a sync tool that carries
-- the folder every so often), a line counts for the longest gap between two
-- arrivals of the last minute and one poll, up to 45 seconds. The first
-- stamp seen of a line proves nothing by itself unless it is fresh by this
-- clock (it may be a file left by a Selvarin that ended long ago):
-- otherwise it counts only from the next one's arrival.
--
-- Every arrival also tells how old the line was when it arrived here, by
-- the two clocks: its lag, the transport's delay plus the difference of the
-- clocks. The least lag of the last minute is this side's measure; Selvarin
-- keeps the same measure of the plug-in's receipts and the two exchange
-- them in their clock lines. Lightroom's clock minus Selvarin's then lies
-- between minus Selvarin's lag and this side's lag, whatever the delays,
-- and a difference above the freshness limit is told with its direction and
-- its least size. Lua 5.1 and 5.4.

local Text = require "SelvarinText"

local M = {}

-- Seconds an arrival counts as old at most (one pass of either side).
M.pollAllowance = 2
-- Seconds of arrivals whose least lag is the measure.
M.window = 60
-- A stamp this many seconds behind the newest one seen is a clock set back:
-- the line starts anew.
M.setBack = 60
-- The longest a line counts after its arrival.
M.longest = 45

local Arrivals = {}
Arrivals.__index = Arrivals

function M.new()
    return setmetatable({lines = {}, samples = {}}, Arrivals)
end

local function clamp(value, low, high)
    if value < low then return low end
    if value > high then return high end
    return value
end

-- Notes the line `key` whose stamp reads `stampText`, read at `now`.
function Arrivals:observe(key, stampText, now)
    local stamp = Text.parseSeconds(stampText)
    if not stamp then return end
    local line = self.lines[key]
    if line and stamp <= line.stamp and stamp >= line.stamp - M.setBack then return end
    -- A newer stamp than the one before, or a first one fresh by this clock.
    local moved
    if line then moved = stamp > line.stamp else moved = Text.fresh(stampText, now) end
    self.lines[key] = {stamp = stamp, text = stampText, seenAt = now, lag = now - stamp, moved = moved}
    if moved then
        -- A gap of a minute or more tells of no rhythm (a file left long before).
        local gap
        if line and now - line.seenAt < M.window then gap = now - line.seenAt end
        self.samples[#self.samples + 1] = {at = now, lag = now - stamp, gap = gap}
    end
end

-- How long after its arrival a line counts at `now` where arrivals come far
-- apart: the longest gap between two arrivals of the last minute and one
-- poll, up to 45 seconds (0 without two such arrivals). The freshness limit
-- counts besides.
function Arrivals:limit(now)
    local longest = 0
    for _, sample in ipairs(self.samples) do
        if sample.gap and sample.at <= now and now - sample.at < M.window and sample.gap > longest then
            longest = sample.gap
        end
    end
    if longest == 0 then return 0 end
    return math.min(longest + M.pollAllowance, M.longest)
end

-- True when the line `key` with the stamp `stampText` is current at `now`
-- (see the top of this file).
function Arrivals:current(key, stampText, now)
    if Text.fresh(stampText, now) then return true end
    local line = self.lines[key]
    if not line or not line.moved or line.text ~= stampText then return false end
    local since = now - line.seenAt
    if since < 0 then return false end
    return since + clamp(line.lag, 0, M.pollAllowance) < Text.freshness or since < self:limit(now)
end

-- The least lag of the arrivals of the last minute, or none.
function Arrivals:lag(now)
    local kept, least = {}, nil
    for _, sample in ipairs(self.samples) do
        if sample.at <= now and now - sample.at < M.window then
            kept[#kept + 1] = sample
            if not least or sample.lag < least then least = sample.lag end
        end
    end
    self.samples = kept
    return least
end

-- What the two lags tell of the clocks: none when they may agree to the
-- freshness limit, else "behind" or "ahead" (this computer's clock against
-- the other's) and the whole seconds it differs at least. `own` is this
-- side's lag, `other` the one the other side reports; either may be none.
function M.difference(own, other)
    if own and own < -Text.freshness then return "behind", math.floor(-own) end
    if other and other < -Text.freshness then return "ahead", math.floor(-other) end
    return nil
end

return M
