// Where the application keeps its own files on this computer. Local mode: all
// in the internal support folder. External mode (a data folder is chosen, its
// activation failed, or a restored catalog is being adopted): the data root,
// projects folder and cache root lie in the chosen folder, and a failure to
// reach it is thrown, never replaced by the local folder. No state of its own;
// any thread (the mode is read under the external data folder service's lock).
#pragma once

#include <filesystem>

namespace selvarin {

class ExternalStorage;

namespace platform {
class Folders;
}

namespace AppStorageLocations {

// The internal support folder, the data folder of `folders`
// ($XDG_DATA_HOME/selvarin), created when missing. Throws platform::FolderError.
std::filesystem::path internalSupport(const platform::Folders& folders);

// The data root: `storage`'s internal support folder, or the external folder's
// "Data". Creates nothing beyond what the internal support folder's lookup
// creates. Throws the failures of ExternalStorage::root and
// SafeProjectPath::resolve in external mode.
std::filesystem::path support(ExternalStorage& storage);

// The per-project recovery records: internal "Ostrelle/Projects", or "Data/Projects".
std::filesystem::path projects(ExternalStorage& storage);

// The root of the prepared-preview cache: internal support, or "PreviewCache".
std::filesystem::path cacheSupport(ExternalStorage& storage);

// The local projects folder of `folders` whatever the mode, for the storage
// status screen. Creates nothing, not even the support folder.
std::filesystem::path diagnosticLocalProjects(const platform::Folders& folders);

inline constexpr const char* kLocalProjectsFolder = "Ostrelle/Projects";

}  // namespace AppStorageLocations
}  // namespace selvarin
