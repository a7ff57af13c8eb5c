/*
 * Judges a folder location and either returns or throws. One check asks the platform whether the
 * resolved path is synced; the other compares the resolved path with a list of refused folders,
 * built from the environment on each call, so no state is kept between calls. The shared-folder
 * check runs both in turn, while the link-folder check tests for an absolute path itself and then
 * runs only the second.
 */
#include "storage/files/DestinationRefusals.h"

#include "storage/failures/LightroomLinkFailure.h"
#include "platform/FileIdentity.h"
#include "storage/files/PathText.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace selvarin {
namespace {

// An unset variable and one set to nothing both come back as an empty string, so callers need only
// test empty().
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The application's own folders: under SELVARIN_HOME when it is set, else the
// XDG data, cache and configuration folders of "selvarin".
std::vector<std::string> ownFolders() {
    std::vector<std::string> out;
    const std::string override = environment("SELVARIN_HOME");
    if (!override.empty()) {
        out.push_back(override);
        return out;
    }
    const std::string home = environment("HOME");
    const auto xdg = [&](const char* variable, const char* fallback) {
        std::string base = environment(variable);
        // A base that is empty or relative gives way to the fallback under HOME: with HOME=/home/u
        // and XDG_CACHE_HOME=cache, the folder becomes /home/u/.cache/selvarin. Without HOME the
        // base stays empty and the entry is left out.
        if (base.empty() || base.front() != '/') base = home.empty() ? std::string() : home + "/" + fallback;
        if (!base.empty()) out.push_back(base + "/selvarin");
    };
    xdg("XDG_DATA_HOME", ".local/share");
    xdg("XDG_CACHE_HOME", ".cache");
    xdg("XDG_CONFIG_HOME", ".config");
    return out;
}

std::vector<std::string> sandboxFolders() {
    std::vector<std::string> out;
    const std::string home = environment("HOME");
    // A relative HOME adds nothing here, since resolving it would anchor it in the working folder
    // and refuse an unrelated place.
    if (!home.empty() && home.front() == '/') {
        out.push_back(home + "/.var/app");
        out.push_back(home + "/snap");
    }
    return out;
}

// Refuses `location` (absolute) inside the application's own folders or
// another application's sandbox folders.
void refuseApplicationFolders(const std::filesystem::path& location) {
    const std::string path = pathtext::resolvingSymlinks(location);
    std::vector<std::string> refused = ownFolders();
    for (auto& folder : sandboxFolders()) refused.push_back(std::move(folder));
    for (const auto& folder : refused) {
        // Both sides are resolved, so a link that leads into a refused folder is judged by where
        // it leads, and a refused folder that is itself reached through a link still matches.
        if (pathtext::covers(pathtext::resolvingSymlinks(folder), path)) {
            throw LightroomLinkFailure::unsafeDestination();
        }
    }
}

}  // namespace

void LightroomLinkExport::validateLocalDestination(const std::filesystem::path& location) {
    if (!location.is_absolute()) throw LightroomLinkFailure::unsafeDestination();
    const std::string path = pathtext::resolvingSymlinks(location);
    bool refused = false;
    try {
        refused = platform::syncedLocationReason(path).has_value();
    } catch (...) {
        // A place whose mounts cannot be read cannot be shown to be local.
        refused = true;
    }
    if (refused) throw LightroomLinkFailure::unsafeDestination();
}

void LightroomAutoMailbox::validateSharedFolder(const std::filesystem::path& location) {
    // Runs first because it also rejects a relative path, which the folder comparison would
    // otherwise resolve against the working folder.
    LightroomLinkExport::validateLocalDestination(location);
    refuseApplicationFolders(location);
}

void LightroomAutoMailbox::validateLinkFolder(const std::filesystem::path& location) {
    if (!location.is_absolute()) throw LightroomLinkFailure::unsafeDestination();
    refuseApplicationFolders(location);
}

}  // namespace selvarin
