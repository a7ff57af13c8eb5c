// The file of every remembered folder grant of this computer,
// "Selvarin/AccessGrants.json" in the internal support folder (also while an
// external data folder is used). A JSON array in the platform coder's default
// form, most recently put last. `put` runs under one process-wide lock, so two
// writers never lose each other's grant; readers take no lock, since the file is
// only ever replaced whole and atomically. Safe for concurrent use.
#pragma once

#include "platform/FileSystem.h"
#include "storage/access/AccessGrant.h"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace selvarin {

class AccessGrantStore {
public:
    static constexpr const char* kFile = "Selvarin/AccessGrants.json";
    // A bound on the file read: far more grants than a user makes.
    static constexpr std::size_t kMaxFileBytes = 16777216;

    // The store of the file at `url` (the application's is kFile in its
    // internal support folder). Every file call goes through `files`, which
    // must outlive the store.
    AccessGrantStore(std::filesystem::path url, platform::FileSystem& files);

    const std::filesystem::path& url() const noexcept { return url_; }

    // Every grant; none when the file is missing. Throws the read and decoding
    // errors (AccessFailure::invalidPath for a link at the file or at a folder
    // on the way, or a file over the bound),
    // and AccessFailure::authorization when any grant has another schema version.
    std::vector<AccessGrant> readAll() const;
    // The first grant with `id`, or none.
    std::optional<AccessGrant> grant(const platform::Uuid& id) const;

    // Replaces every grant with the same id by `grant`, put last, and rewrites the
    // file atomically. Nothing is written when the file cannot be read. Touches the disk.
    void put(const AccessGrant& grant);

    // The file's bytes for a list of grants.
    static std::string encode(const std::vector<AccessGrant>& grants);
    static std::vector<AccessGrant> decode(std::string_view bytes);

    static std::mutex& lock();

private:
    std::filesystem::path url_;
    platform::FileSystem* files_;
};

}  // namespace selvarin
