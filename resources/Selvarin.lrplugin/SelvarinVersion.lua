-- The plug-in's version number as it reports it to Selvarin in
-- "runtime-state.tsv". From 11 on Selvarin also requires the delivery
-- receipt, which this plug-in writes; from 12 on the delivery receipt's
-- twenty-third field counts the photos whose decisions could not be applied
-- (a hand-over of registered photos only to a catalog that lacks some);
-- from 13 on its receipts lie in two slots each, it writes its clock line,
-- and it reads decision documents of both forms (versions 1 and 2).
-- Info.lua states the same number.

return {
    number = 13,
    display = "2.0.13",
}
