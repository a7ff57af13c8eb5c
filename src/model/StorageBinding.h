// The binding of a project's saved records to one photo folder: the project,
// the folder's storage identity and the fingerprint of its files. This is the
// record form only; the fingerprint is computed by the storage layer. A plain value.
#pragma once

#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <string>

namespace selvarin {

struct StorageBinding {
    std::int64_t version = 1;
    platform::Uuid projectID;
    std::string photoRootIdentity;  // "<volume UUID>:<inode>"
    std::string fingerprint;        // lower-case hex SHA-256

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static StorageBinding fromJson(const platform::JsonReader& reader);

    friend bool operator==(const StorageBinding&, const StorageBinding&) = default;
};

}  // namespace selvarin
