// Saving the bundled Lightroom Classic plug-in, the folder "Selvarin.lrplugin"
// among the application's resources, into a folder the user chose, for
// Lightroom's plug-in manager. The copy never replaces or merges with
// anything: it is made whole in a hidden staging folder beside its place,
// each file read back, and given its name with a rename that refuses an
// existing entry. No state: any thread (the store runs it off the main thread).
#pragma once

#include "platform/Error.h"
#include "platform/FileSystem.h"

#include <filesystem>
#include <optional>
#include <string>

namespace selvarin::lightroom {

// The refusal of a destination that already holds the plug-in (or anything
// else of its name).
class LightroomPluginExists : public Error {
public:
    static constexpr const char* kMessage =
        "この場所にはSelvarin.lrpluginが既にあります。別の保存先を選んでください。";
    LightroomPluginExists() : Error(kMessage) {}
};

namespace LightroomPluginExtraction {

inline constexpr const char* kFolderName = "Selvarin.lrplugin";
// The title of the folder panel.
inline constexpr const char* kPanelTitle = "プラグインの保存先（このコンピュータ内）";
// The status after a copy, followed by the new folder's path.
inline constexpr const char* kSavedStatus = "プラグインを保存しました：";
// A bundled plug-in larger than this (files and folders) is refused as damaged.
inline constexpr std::size_t kEntryLimit = 10000;

// The plug-in folder among `resources`. Throws LightroomLinkFailure::missingPlugin
// when there are no resources or no folder of that name (a link is no folder).
// Reads the disk.
std::filesystem::path bundledPlugin(const std::optional<std::filesystem::path>& resources);

// Copies the folder `plugin` to "Selvarin.lrplugin" in the folder `chosen` and
// returns the new folder's path (links of `chosen` resolved). Folders are
// made 0700 and files 0600; each file is synced and read back before the
// whole is given its name. On any failure nothing is left at the
// destination. Touches the disk.
// Throws LightroomLinkFailure::unsafeDestination (a synced or otherwise
// refused place), LightroomPluginExists (something has that name already,
// also when it appeared during the copy), LightroomLinkFailure::missingPlugin
// (the bundled folder holds a link or anything but files and folders, or too
// many entries), AccessFailure::invalidPath (a link on the way to `chosen`
// that appeared after its links were resolved) and PosixError (the folder
// cannot be read or written).
std::filesystem::path save(platform::FileSystem& files, const std::filesystem::path& plugin,
                           const std::filesystem::path& chosen);

}  // namespace LightroomPluginExtraction
}  // namespace selvarin::lightroom
