-- The menu entry "Selvarin 選別記録を取り込む…".

local lr = require "SelvarinLightroom"
local ManualImport = require "SelvarinManualImport"

lr.startTask(function()
    ManualImport.run(lr)
end)
