-- Run by Lightroom when it loads the plug-in: the link's loop starts; it
-- applies nothing until the link was started in this catalog.

local lr = require "SelvarinLightroom"
local Service = require "SelvarinService"

Service.ensureLoop(lr)
