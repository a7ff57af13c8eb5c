-- The menu entry "Selvarin 自動連携を停止".

local lr = require "SelvarinLightroom"
local Service = require "SelvarinService"

lr.startTask(function()
    Service.link(lr):stop()
end)
