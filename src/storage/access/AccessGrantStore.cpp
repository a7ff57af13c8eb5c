/*
 * Keeps the grants as one JSON file that is read whole on each lookup and rewritten whole on each
 * change, with nothing cached between calls. readAll decodes the file, grant searches that result,
 * and put runs read, edit, encode and write as one step under the shared lock.
 */
#include "storage/access/AccessGrantStore.h"

#include "platform/JsonTree.h"
#include "storage/failures/AccessFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/RecordFileRead.h"

#include <algorithm>

namespace selvarin {

AccessGrantStore::AccessGrantStore(std::filesystem::path url, platform::FileSystem& files)
    : url_(std::move(url)), files_(&files) {}

// The mutex belongs to the process and not to a store, because ProjectAccessServices::grantStore
// makes a new store object on each call. It is not recursive, so code that holds it must not call
// put.
std::mutex& AccessGrantStore::lock() {
    static std::mutex instance;
    return instance;
}

std::string AccessGrantStore::encode(const std::vector<AccessGrant>& grants) {
    platform::Json array = platform::Json::array();
    for (const AccessGrant& grant : grants) array.push_back(grant.toJson(platform::JsonCoding::platformDefault()));
    return platform::writeJson(array, platform::JsonWriteOptions::platformDefault());
}

std::vector<AccessGrant> AccessGrantStore::decode(std::string_view bytes) {
    const platform::Json value = platform::parseJson(bytes);
    std::vector<AccessGrant> grants =
        platform::JsonReader(value, platform::JsonCoding::platformDefault()).asArray<AccessGrant>();
    for (const AccessGrant& grant : grants) {
        // One grant of another version rejects the whole list. As put reads first, it then fails
        // before writing and the file keeps its entries.
        if (grant.schemaVersion != AccessGrant::kSchemaVersion) throw AccessFailure::authorization();
    }
    return grants;
}

std::vector<AccessGrant> AccessGrantStore::readAll() const {
    const auto bytes = RecordFileRead::readIfPresent(*files_, url_, kMaxFileBytes);
    // A missing file counts as an empty list, which lets the first put create it.
    if (!bytes) return {};
    return decode(*bytes);
}

std::optional<AccessGrant> AccessGrantStore::grant(const platform::Uuid& id) const {
    for (AccessGrant& candidate : readAll()) {
        if (candidate.id == id) return std::move(candidate);
    }
    return std::nullopt;
}

void AccessGrantStore::put(const AccessGrant& grant) {
    std::lock_guard guard(lock());
    std::vector<AccessGrant> grants = readAll();
    // With ids A, B and C stored, putting B again leaves A, C, B.
    std::erase_if(grants, [&](const AccessGrant& existing) { return existing.id == grant.id; });
    grants.push_back(grant);
    AtomicRecordWriter::write(*files_, encode(grants), url_, url_.parent_path(), false);
}

}  // namespace selvarin
