// The audit trail of what the AI agent has really looked at: per project one
// report of acknowledgements, each tying one shot to one delivered image (the
// request that delivered it and the SHA-256 of its JPEG bytes), the stamps of
// the shot's files, the kind of look and the agent's note and judgement. Kept
// apart from decisions; entries are only appended. The report is stored in
// "Selvarin/VisualInspection/v1" of the internal support folder as the
// project's upper-case id + ".json" (compact, sorted keys, slashes escaped,
// times as seconds since 2001), at most 32 MiB and 20,000 entries, with the
// replaced content kept as its ".previous.json" copy. Plain values (any
// thread); the storage touches the disk and may run on any thread.
#pragma once

#include "faces/FaceReviewRecords.h"
#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"
#include "storage/files/AtomicRecordWriter.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

struct ProjectRecord;
class SelvarinAgentFailure;

// One acknowledgement as the agent sends it. JSON: the five keys, all required.
struct VisualObservationInput {
    platform::Uuid evidenceID;  // the request that delivered the image
    std::string imageSHA256;    // as the agent received it with the image
    platform::Uuid shotID;
    std::string note;
    std::string judgment;

    static VisualObservationInput fromJson(const platform::JsonReader& reader);
    platform::Json toJson() const;
    friend bool operator==(const VisualObservationInput&, const VisualObservationInput&) = default;
};

// A crop's rectangle in pixels of the upright source, origin top left;
// JSON [[x, y], [width, height]].
struct VisualRegion {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const VisualRegion&, const VisualRegion&) = default;
};

struct VisualInspectionEntry {
    platform::Uuid id;
    platform::Uuid evidenceID;
    platform::Uuid shotID;
    std::vector<platform::Uuid> assetIDs;                  // every photo of the shot then
    std::map<platform::Uuid, FaceSourceStamp> sources;    // their stamps when delivered
    std::int64_t revision = 0;                             // the revision it was delivered at
    std::string imageSHA256;
    std::string level;                                     // "contact", "individual" or "detail"
    std::optional<VisualRegion> region;                    // "detail" only
    std::optional<platform::Uuid> detailAssetID;           // "detail" only
    std::optional<std::string> sourceQuality;              // "detail" only
    std::string note;
    std::string judgment;
    platform::Date acknowledgedAt;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static VisualInspectionEntry fromJson(const platform::JsonReader& reader);
    friend bool operator==(const VisualInspectionEntry&, const VisualInspectionEntry&) = default;
};

struct VisualInspectionReport {
    static constexpr std::int64_t kSchemaVersion = 1;
    static constexpr std::size_t kMaximumEntries = 20'000;
    static constexpr std::size_t kMaximumNoteLength = 2000;  // user-perceived characters
    static constexpr double kMaximumRegionSide = 1024;

    std::int64_t schemaVersion = kSchemaVersion;
    platform::Uuid projectID;
    std::string rootKey;  // digest of the project folder's path
    std::vector<VisualInspectionEntry> entries;  // in the order recorded

    // A new empty report of `project`.
    static VisualInspectionReport empty(const ProjectRecord& project);

    // The report itself when valid for `project`. Throws
    // SelvarinAgentFailure::stale (other schema, project or folder, over
    // 20,000 entries, an id or an evidence-and-shot pair twice) and ::invalid
    // (the first entry that breaks a rule). Pure; never repairs.
    const VisualInspectionReport& validated(const ProjectRecord& project) const;

    // The entries still describing the photos as they are now: the shot
    // still has exactly the entry's photos and none of their stamps changed.
    // Validates first (its refusals pass). Reads file stamps; writes nothing.
    std::vector<VisualInspectionEntry> currentEntries(const ProjectRecord& project,
                                                      const std::filesystem::path& root) const;

    platform::Json toJson(const platform::JsonCoding& coding) const;
    static VisualInspectionReport fromJson(const platform::JsonReader& reader);
    friend bool operator==(const VisualInspectionReport&, const VisualInspectionReport&) = default;
};

// The refusal of a report that cannot take another entry: its own text, so
// that an agent does not retry what will never be recorded.
SelvarinAgentFailure visualInspectionReportFull();

// Where the AI visual culling files of this computer are kept: the file
// system they are reached through and the internal support folder.
struct VisualStorageServices {
    platform::FileSystem* files = nullptr;
    std::filesystem::path support;
};

class VisualInspectionStorage {
public:
    static constexpr const char* kFolder = "Selvarin/VisualInspection/v1";
    static constexpr std::int64_t kMaximumBytes = 33'554'432;  // 32 MiB, that size itself allowed

    // Throws std::invalid_argument without a file system.
    explicit VisualInspectionStorage(VisualStorageServices services);

    // The folder of the reports and sessions under `support` (none: the
    // internal support folder): refused in a synced place (the local-place
    // check's error), through a link or below something that is not a folder
    // (AccessFailure::invalidPath), or when it cannot be examined (PosixError).
    // Creates nothing; reads the disk.
    std::filesystem::path directory(const std::optional<std::filesystem::path>& support = std::nullopt) const;

    // The project's report, validated; an empty one (nothing written) when it
    // has none yet. Throws SelvarinAgentFailure::invalid (not a regular file,
    // over 32 MiB, a link on its path), the decoder's error and the
    // refusals of validated.
    VisualInspectionReport load(const ProjectRecord& project) const;

    // Validates, writes atomically (the replaced content kept as the
    // previous copy) and reads the file back: a difference is
    // SelvarinAgentFailure::save. A report over 20,000 entries or 32 MiB is
    // refused as full (nothing written). Touches the disk.
    void save(const VisualInspectionReport& report, const ProjectRecord& project,
              const AtomicRecordCheckpointHook& checkpoint = {}) const;

    const VisualStorageServices& services() const noexcept { return services_; }

private:
    VisualStorageServices services_;
};

// The JPEG digest as the agent link writes it: 64 lower-case hex digits.
bool isLowerHexDigest(std::string_view text);

}  // namespace selvarin
