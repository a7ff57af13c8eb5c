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
class PreferenceStore;
}

namespace AppStorageLocations {

// The process's one user-preference store ("preferences.json" in the config
// folder), made on first use and kept for the life of the process. Throws
// platform::FolderError or platform::PreferencesError when it cannot be made.
platform::PreferenceStore& defaults();

// The internal support folder ($XDG_DATA_HOME/selvarin), created when missing.
// Throws platform::FolderError.
std::filesystem::path internalSupport();

// The data root: the internal support folder, or the external folder's "Data".
// Creates nothing beyond what internalSupport creates. Throws the failures of
// ExternalStorage::root and SafeProjectPath::resolve in external mode.
std::filesystem::path support();
std::filesystem::path support(ExternalStorage& storage);

// The per-project recovery records: internal "Ostrelle/Projects", or "Data/Projects".
std::filesystem::path projects();
std::filesystem::path projects(ExternalStorage& storage);

// The root of the prepared-preview cache: internal support, or "PreviewCache".
std::filesystem::path cacheSupport();
std::filesystem::path cacheSupport(ExternalStorage& storage);

// The local projects folder whatever the mode, for the storage status screen.
// Creates nothing, not even the support folder. Throws platform::FolderError.
std::filesystem::path diagnosticLocalProjects();

inline constexpr const char* kLocalProjectsFolder = "Ostrelle/Projects";

}  // namespace AppStorageLocations
}  // namespace selvarin
