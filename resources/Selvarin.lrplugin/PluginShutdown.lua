-- Run by Lightroom when it unloads the plug-in or quits: the loop ends after
-- its current pass. Selvarin sees the receipts age and waits for Lightroom.

local Service = require "SelvarinService"

Service.shutdown()
