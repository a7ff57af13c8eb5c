-- The plug-in's description for Lightroom Classic's plug-in manager: its
-- identity, its menu entries (in Library and File, Plug-in Extras), its
-- start and shutdown scripts and its own metadata fields.

return {
    LrSdkVersion = 10.0,
    LrSdkMinimumVersion = 6.0,
    LrToolkitIdentifier = "jp.selvarin.lightroom-link",
    LrPluginName = "Selvarin",
    LrInitPlugin = "PluginInit.lua",
    LrShutdownPlugin = "PluginShutdown.lua",
    LrMetadataProvider = "SelvarinMetadata.lua",
    LrLibraryMenuItems = {
        {title = "Selvarin 自動連携を開始…", file = "StartLinkMenuItem.lua"},
        {title = "Selvarin 自動連携を停止", file = "StopLinkMenuItem.lua"},
        {title = "Selvarin 選別記録を取り込む…", file = "ImportDecisionsMenuItem.lua"},
        {title = "Selvarin 案件フォルダを選び直す…", file = "ProjectFolderMenuItem.lua"},
    },
    LrExportMenuItems = {
        {title = "Selvarin 自動連携を開始…", file = "StartLinkMenuItem.lua"},
        {title = "Selvarin 自動連携を停止", file = "StopLinkMenuItem.lua"},
        {title = "Selvarin 選別記録を取り込む…", file = "ImportDecisionsMenuItem.lua"},
        {title = "Selvarin 案件フォルダを選び直す…", file = "ProjectFolderMenuItem.lua"},
    },
    VERSION = {major = 2, minor = 0, revision = 13, display = "2.0.13"},
}
