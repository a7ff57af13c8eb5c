-- The menu entry "Selvarin 自動連携を開始…".

local lr = require "SelvarinLightroom"
local Service = require "SelvarinService"

lr.startTask(function()
    Service.link(lr):start()
    Service.ensureLoop(lr)
end)
