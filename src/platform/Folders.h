// Where the application keeps its data, caches and preferences, and where its
// bundled resources are. Paths follow the XDG base directories; SELVARIN_HOME
// puts all three folders under one directory (data/, cache/, config/). The
// folders are created 0700 when first asked for. A Folders value is plain and
// may be used from any thread.
#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace selvarin::platform {

// A folder that cannot be located or created; the message says which.
class FolderError : public Error {
public:
    using Error::Error;
};

class Folders {
public:
    // Reads an environment variable; none when unset.
    using Environment = std::function<std::optional<std::string>(const char* name)>;

    // From the process environment. Throws FolderError when no home folder is known.
    static Folders fromEnvironment();
    // From `environment` (HOME, SELVARIN_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
    // XDG_CONFIG_HOME). XDG values that are empty or not absolute are ignored,
    // as the XDG rules say. Throws FolderError.
    static Folders fromEnvironment(const Environment& environment);
    // All three under `home`, as SELVARIN_HOME does.
    static Folders under(const std::filesystem::path& home);

    // The paths, not touched on disk.
    const std::filesystem::path& dataPath() const noexcept { return data_; }
    const std::filesystem::path& cachePath() const noexcept { return cache_; }
    const std::filesystem::path& configPath() const noexcept { return config_; }

    // The same, created (with any missing parents) mode 0700 when missing.
    // Touch the disk; throw FolderError when the folder cannot be made or a
    // non-folder stands in its place.
    std::filesystem::path dataFolder() const;
    std::filesystem::path cacheFolder() const;
    std::filesystem::path configFolder() const;

    // "preferences.json" in the config folder (the folder is created).
    std::filesystem::path preferencesFile() const;

    // The installed resources beside the running executable
    // (<exe dir>/../share/app.selvarin.Selvarin), never one of the three
    // folders above, and never written. Throws FolderError when it is not there.
    static std::filesystem::path resourceFolder();
    // The same for a given executable path; not checked on disk.
    static std::filesystem::path resourceFolderForExecutable(const std::filesystem::path& executable);

private:
    Folders(std::filesystem::path data, std::filesystem::path cache, std::filesystem::path config)
        : data_(std::move(data)), cache_(std::move(cache)), config_(std::move(config)) {}

    std::filesystem::path data_;
    std::filesystem::path cache_;
    std::filesystem::path config_;
};

// Creates `folder` and its missing parents mode 0700 and gives it back.
// Existing folders are left as they are. Touches the disk; throws FolderError.
std::filesystem::path ensurePrivateFolder(const std::filesystem::path& folder);

}  // namespace selvarin::platform
