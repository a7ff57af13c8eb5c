// Small helpers the record tests share: decoding from JSON text or trees, and
// sample JSON of the nested records.
#pragma once

#include "model/RecordCoding.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/JsonTree.h"
#include "platform/Uuid.h"

#include <string>

namespace selvarin::test {

using platform::Json;

// Throws platform::JsonDecodeError or whatever else the parser raises on malformed text, so a typo
// in a sample fails the test that uses it.
inline Json parse(const std::string& text) { return platform::parseJson(text); }

// Reads a tree that is already parsed, so a test can edit keys first and then see what the reader
// makes of them. The default coding takes dates as ISO 8601 text, the form the samples below use.
template <class T>
T decode(const Json& value, platform::JsonCoding coding = platform::JsonCoding::iso8601()) {
    return T::fromJson(platform::JsonReader(value, coding));
}

// Turns only JsonDecodeError into false; another kind of exception still escapes and fails the
// test, so false means that the reader refused the tree.
template <class T>
bool decodes(const Json& value) {
    try {
        decode<T>(value);
        return true;
    } catch (const platform::JsonDecodeError&) {
        return false;
    }
}

// Encodes and decodes again.
template <class T>
T roundTrip(const T& record) {
    // Goes through compact bytes instead of a tree, so the text writer and the parser take part in
    // the trip as well as the record's own coding.
    return decodeRecord<T>(encodeRecord(record, platform::JsonWriteOptions::compactRecord()));
}

// The identifier one of the texts below spells.
inline platform::Uuid id(const char* text) { return *platform::Uuid::parse(text); }

// Each of these must stay a parseable UUID, because id() dereferences the result of the parse
// directly. The samples below hold neither kAssetB nor kGroupB, so a record given one of those
// differs from the sample.
inline constexpr const char* kAssetA = "0A5F3C2E-1B4D-4E6F-8A9B-0C1D2E3F4A5B";
inline constexpr const char* kAssetB = "1B6E4D3F-2C5E-4F70-9BAC-1D2E3F405B6C";
inline constexpr const char* kShotA = "2C7F5E40-3D6F-4081-ACBD-2E3F40516C7D";
inline constexpr const char* kGroupA = "3D806F51-4E70-4192-BDCE-3F4051627D8E";
inline constexpr const char* kGroupB = "4E917062-5F81-42A3-CEDF-405162738E9F";
inline constexpr const char* kProject = "5FA28173-6092-43B4-DFE0-5162738495A0";

// The quotes around each spliced id belong to the raw string pieces: one piece ends just after an
// opening quote and the next begins with the closing one.
inline Json sampleAssetJson() {
    return parse(std::string(R"({
        "id": ")") + kAssetA + R"(",
        "shotID": ")" + kShotA + R"(",
        "originalName": "DSC0001.ARW",
        "originalRelativePath": "day1/DSC0001.ARW",
        "currentRelativePath": "day1/DSC0001.ARW",
        "ext": "ARW",
        "byteSize": 24000000,
        "captureTime": {"raw": "2024:05:01 09:30:15", "parsed": "2024-05-01T09:30:15Z", "precision": "秒"},
        "review": "keep",
        "groupID": ")" + kGroupA + R"(",
        "outputRecords": []
    })");
}

// The asset is spliced in as dumped text, and the two sides must agree: the asset's groupID is
// kGroupA, and the group with that id lists kAssetA.
inline Json sampleProjectJson() {
    Json asset = sampleAssetJson();
    return parse(std::string(R"({
        "schema_version": 1,
        "project_id": ")") + kProject + R"(",
        "revision": 3,
        "original_project_name": "Shoot",
        "project_root_path": "/home/u/Pictures/Shoot",
        "all_data_relative_path": "00_全データ_Shoot",
        "selected_relative_path": "01_採用データ_Shoot",
        "records_relative_path": "99_選別記録_Shoot",
        "created_at": "2024-05-01T10:00:00Z",
        "updated_at": "2024-05-02T11:00:00Z",
        "assets": [)" + asset.dump() + R"(],
        "groups": [{"id": ")" + kGroupA + R"(", "title": "G1", "assetIDs": [")" + kAssetA + R"("]}],
        "settings": {}
    })");
}

}  // namespace selvarin::test
