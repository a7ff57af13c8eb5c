/*
 * Turns a chosen folder into a small JSON blob and finds the folder again from it. Making one
 * records four facts: the absolute path, the volume's UUID, the place inside the file system and
 * the access identity. Resolving tries the recorded path first, and only when that no longer has
 * the identity does it rebuild the path below the mounts in the table. Errors from identity
 * checks, the mount table and JSON decoding reach the caller as BookmarkError or count as "not
 * this folder".
 */
#include "platform/Bookmark.h"

#include "platform/FileIdentityRule.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"

#include <sys/stat.h>

namespace selvarin::platform {
namespace {

constexpr const char* kUnresolvable = "フォルダのブックマークを解決できません。フォルダを選び直してください。";
constexpr const char* kUncreatable = "フォルダのブックマークを作成できません。フォルダを選び直してください。";

// Purely textual: symbolic links are not resolved. Normalizing "/a/b/" keeps the last slash, so it
// is cut to make equal folders give equal text; "/" alone stays.
std::string standardizedText(const std::filesystem::path& path) {
    std::string text = std::filesystem::absolute(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    // lstat does not follow a link in the last component, so a link to a folder does not count as
    // one.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool hasIdentity(const std::string& path, const std::string& identity) {
    if (!isFolder(path)) return false;
    try {
        // The same folder, however its volume is named now (see FileIdentityRule.h).
        return sameIdentity(identity, path);
    } catch (const Error&) {
        // An identity that cannot be compared counts as a mismatch, so that resolve can go on to
        // other mounts.
        return false;
    }
}

// The part of `below` inside a mount whose file-system root is `mountRoot`, or
// none when the mount does not show it.
std::optional<std::string> restInsideMount(const std::string& below, const std::string& mountRoot) {
    if (mountRoot == "/" || mountRoot.empty()) return below;
    if (below == mountRoot) return std::string();
    // The slash test keeps the match on whole names: with mountRoot "/@home", "/@home/docs" gives
    // "/docs", but "/@home2/docs" gives none.
    if (below.size() > mountRoot.size() && below.compare(0, mountRoot.size(), mountRoot) == 0 &&
        below[mountRoot.size()] == '/') {
        return below.substr(mountRoot.size());
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> BookmarkContent::encoded() const {
    Json object = Json::object();
    object["identity"] = identity;
    object["path"] = path;
    object["pathBelowMount"] = pathBelowMount;
    object["volumeUUID"] = volumeUuid;
    const std::string text = writeJson(object, JsonWriteOptions::compactRecord());
    return {text.begin(), text.end()};
}

BookmarkContent BookmarkContent::decode(const std::vector<std::uint8_t>& bytes) {
    try {
        const Json value = parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        const JsonReader reader(value);
        reader.requireObject();
        BookmarkContent content;
        content.path = reader.get<std::string>("path");
        content.volumeUuid = reader.get<std::string>("volumeUUID");
        content.pathBelowMount = reader.get<std::string>("pathBelowMount");
        content.identity = reader.get<std::string>("identity");
        // The check on `path` is the only one beyond the fields being readable; its BookmarkError
        // passes the handler below, which takes JsonDecodeError only.
        if (content.path.empty() || content.path.front() != '/') throw BookmarkError(kUnresolvable);
        return content;
    } catch (const JsonDecodeError&) {
        throw BookmarkError(kUnresolvable);
    }
}

SystemBookmarks::SystemBookmarks(MountTable mounts) : mounts_(std::move(mounts)) {
    // An empty std::function would throw std::bad_function_call when resolve calls it.
    if (!mounts_) mounts_ = readMountTable;
}

std::vector<std::uint8_t> SystemBookmarks::create(const std::filesystem::path& folder) const {
    BookmarkContent content;
    content.path = standardizedText(folder);
    struct stat status {};
    if (::lstat(content.path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw BookmarkError(kUncreatable);
    }
    try {
        content.volumeUuid = volumeUuid(content.path);
        content.identity = accessIdentity(content.path);
        std::string below = content.path;
        if (const auto mount = mountFor(status.st_dev)) {
            std::string rest = content.path;
            if (mount->mountPoint != "/" && content.path.compare(0, mount->mountPoint.size(), mount->mountPoint) == 0) {
                rest = content.path.substr(mount->mountPoint.size());
            }
            // Swaps the mount point for the mount's own root: "/home/docs" on a mount at "/home"
            // with root "/@home" is kept as "/@home/docs". Without a matching mount, the whole
            // path is kept.
            below = (mount->root == "/" ? std::string() : mount->root) + rest;
        }
        // Empty when the folder is itself the mount point of a mount with root "/".
        content.pathBelowMount = below.empty() ? "/" : below;
    } catch (const PosixError&) {
        throw BookmarkError(kUncreatable);
    }
    return content.encoded();
}

ResolvedBookmark SystemBookmarks::resolve(const std::vector<std::uint8_t>& bookmark) const {
    const BookmarkContent content = BookmarkContent::decode(bookmark);
    // The usual case ends here, without reading the mount table.
    if (hasIdentity(content.path, content.identity)) return {content.path, false};
    std::vector<MountEntry> mounts;
    try {
        mounts = mounts_();
    } catch (const Error&) {
        throw BookmarkError(kUnresolvable);
    }
    for (const MountEntry& mount : mounts) {
        const auto rest = restInsideMount(content.pathBelowMount, mount.root);
        if (!rest) continue;
        std::string candidate = *rest;
        // Reverses the swap made in create: "/docs" on a mount at "/mnt/disk" becomes
        // "/mnt/disk/docs".
        if (mount.mountPoint != "/") candidate.insert(0, mount.mountPoint);
        if (candidate.empty()) candidate.push_back('/');
        // This path has already failed the identity check above.
        if (candidate == content.path) continue;
        try {
            if (!volumeNamed(content.volumeUuid, volumeNames(mount.mountPoint))) continue;
        } catch (const Error&) {
            // One mount whose names cannot be read must not end the search through the others.
            continue;
        }
        // The volume alone is not enough, as another folder may now stand at the same place in it.
        if (hasIdentity(candidate, content.identity)) return {candidate, true};
    }
    throw BookmarkError(kUnresolvable);
}

bool SystemBookmarks::startAccess(const std::filesystem::path& folder) const { return isFolder(folder.string()); }

}  // namespace selvarin::platform
