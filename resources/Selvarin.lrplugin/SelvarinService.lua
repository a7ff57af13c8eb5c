-- The one link of the plug-in and the loop that runs it, shared by the menu
-- entries and the plug-in's start and shutdown: a background task of the
-- host that makes one pass of the link every two seconds until Lightroom
-- ends the plug-in. A failed pass is reported by nothing but the receipts
-- and does not end the loop.

local Link = require "SelvarinLink"

local M = {}

local link
local looping = false

-- The link, made on first use with the adapter `lr`.
function M.link(lr)
    if not link then link = Link.new(lr) end
    return link
end

-- Starts the loop unless it runs.
function M.ensureLoop(lr)
    if looping then return end
    looping = true
    lr.startTask(function()
        while looping do
            lr.pcall(function() M.link(lr):tick() end)
            if looping then lr.sleep(Link.interval) end
        end
    end)
end

-- Ends the loop after its current pass.
function M.shutdown()
    looping = false
end

function M.isLooping()
    return looping
end

return M
