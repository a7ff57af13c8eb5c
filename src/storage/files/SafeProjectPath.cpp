/*
 * The root is checked first, then the text of the relative path. After that each component is
 * examined on disk from the resolved base downward, and the final location must lie strictly below
 * that base.
 */
#include "storage/files/SafeProjectPath.h"

#include "model/OLError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/PathText.h"

#include <sys/stat.h>

#include <string>

namespace selvarin::SafeProjectPath {

std::filesystem::path resolve(std::string_view relative, const std::filesystem::path& under) {
    const std::string rootText = pathtext::standardized(under);
    struct stat rootStatus {};
    if (::lstat(rootText.c_str(), &rootStatus) == 0 && S_ISLNK(rootStatus.st_mode)) {
        throw AccessFailure::invalidPath();
    }

    const std::string shown(relative);
    if (relative.empty() || pathtext::containsNul(relative) || relative.front() == '/' ||
        pathtext::hasParentComponent(relative)) {
        throw OLError::unsafe("案件外を参照するパスを拒否しました: " + shown);
    }

    // Where the base is resolved and every name below it stands and is no
    // link, the path walked is its own resolution.
    bool walkedIsResolved = false;
    const std::string base = pathtext::resolvingSymlinks(rootText, &walkedIsResolved);
    std::string walked = base;
    for (const auto& part : pathtext::components(relative)) {
        // The base can be "/", which already ends in a separator: "/" and "a" must give "/a", not
        // "//a".
        if (walked.back() != '/') walked += '/';
        walked += part;
        struct stat status {};
        if (::lstat(walked.c_str(), &status) == 0) {
            if (S_ISLNK(status.st_mode)) throw OLError::unsafe("ファイル操作にシンボリックリンクは使用できません: " + shown);
        } else {
            // A component that does not exist is no refusal, because destinations are resolved
            // before they are created; the location then comes from the full resolution below.
            walkedIsResolved = false;
        }
        if (part == ".") walkedIsResolved = false;
    }

    const std::string candidate =
        walkedIsResolved ? walked
                         : pathtext::resolvingSymlinks(std::filesystem::path(base) / std::string(relative));
    if (!pathtext::strictlyBelow(base, candidate)) {
        throw OLError::unsafe("案件外へのリンクを拒否しました: " + shown);
    }
    return candidate;
}

}  // namespace selvarin::SafeProjectPath
