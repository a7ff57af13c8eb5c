-- The menu entry "Selvarin 案件フォルダを選び直す…".

local lr = require "SelvarinLightroom"
local Service = require "SelvarinService"

lr.startTask(function()
    Service.link(lr):chooseProjectFolder()
end)
