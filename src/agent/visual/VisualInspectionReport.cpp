#include "agent/visual/VisualInspectionReport.h"

#include "agent/visual/VisualText.h"

#include "faces/FaceReviewDigest.h"
#include "model/ProjectRecord.h"
#include "model/RecordCoding.h"
#include "model/RecordJson.h"
#include "platform/PosixError.h"
#include "platform/UnicodeText.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/SelvarinAgentFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {
namespace {

using platform::Json;
using platform::Uuid;

const std::set<std::string_view> kLevels{"contact", "individual", "detail"};
const std::set<std::string_view> kJudgments{"keep_candidate", "reject_candidate", "uncertain", "preserve_existing"};
const std::set<std::string_view> kDetailQualities{"RAW原寸", "JPEG原寸", "一般画像原寸"};

void checkEntry(const VisualInspectionEntry& entry) {
    const auto invalid = [] { return SelvarinAgentFailure::invalid(); };
    if (entry.revision < 0) throw invalid();
    if (!kLevels.contains(entry.level)) throw invalid();
    if (!kJudgments.contains(entry.judgment)) throw invalid();
    if (VisualText::trimmed(entry.note).empty() ||
        platform::graphemeCount(entry.note) > VisualInspectionReport::kMaximumNoteLength) {
        throw invalid();
    }
    if (!VisualText::isHexDigest(entry.imageSHA256)) throw invalid();
    if (entry.assetIDs.empty()) throw invalid();
    const std::set<Uuid> ids(entry.assetIDs.begin(), entry.assetIDs.end());
    if (ids.size() != entry.assetIDs.size()) throw invalid();
    std::set<Uuid> keys;
    for (const auto& [id, stamp] : entry.sources) {
        keys.insert(id);
        if (platform::graphemeCount(stamp.key) != 64 || stamp.byteSize < 0 || !std::isfinite(stamp.modified)) {
            throw invalid();
        }
    }
    if (keys != ids) throw invalid();
    if (!std::isfinite(entry.acknowledgedAt.secondsSinceReferenceDate())) throw invalid();
    if (entry.level == "detail") {
        if (!entry.region || !entry.detailAssetID || !entry.sourceQuality) throw invalid();
        const VisualRegion& r = *entry.region;
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) {
            throw invalid();
        }
        if (!ids.contains(*entry.detailAssetID)) throw invalid();
        if (!kDetailQualities.contains(*entry.sourceQuality)) throw invalid();
        if (std::min(r.x, r.x + r.width) < 0 || std::min(r.y, r.y + r.height) < 0) throw invalid();
        const double width = std::fabs(r.width);
        const double height = std::fabs(r.height);
        const double side = VisualInspectionReport::kMaximumRegionSide;
        if (!(width > 0) || !(height > 0) || width > side || height > side) throw invalid();
    } else if (entry.region) {
        throw invalid();
    }
}

}  // namespace

bool isLowerHexDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

SelvarinAgentFailure visualInspectionReportFull() {
    return SelvarinAgentFailure::analysisIncomplete(
        "AIの確認履歴が保存できる上限（20,000件・32 MiB）に達しました。この案件ではこれ以上の確認を記録できません。"
        "再送しても記録されません");
}

namespace {

constexpr auto observationFields = [](auto&& visit, auto&... records) {
    visit("evidenceID", records.evidenceID...);
    visit("imageSHA256", records.imageSHA256...);
    visit("shotID", records.shotID...);
    visit("note", records.note...);
    visit("judgment", records.judgment...);
};

constexpr auto entryFields = [](auto&& visit, auto&... records) {
    visit("id", records.id...);
    visit("evidenceID", records.evidenceID...);
    visit("shotID", records.shotID...);
    visit("assetIDs", records.assetIDs...);
    visit("sources", records.sources...);
    visit("revision", records.revision...);
    visit("imageSHA256", records.imageSHA256...);
    visit("level", records.level...);
    visit("region", json::originAndSize(records.region)...);
    visit("detailAssetID", records.detailAssetID...);
    visit("sourceQuality", records.sourceQuality...);
    visit("note", records.note...);
    visit("judgment", records.judgment...);
    visit("acknowledgedAt", records.acknowledgedAt...);
};

constexpr auto reportFields = [](auto&& visit, auto&... records) {
    visit("schemaVersion", records.schemaVersion...);
    visit("projectID", records.projectID...);
    visit("rootKey", records.rootKey...);
    visit("entries", records.entries...);
};

}  // namespace

SELVARIN_PLAIN_RECORD_JSON_FROM_FIELDS(VisualObservationInput, observationFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(VisualInspectionEntry, entryFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(VisualInspectionReport, reportFields)

VisualInspectionReport VisualInspectionReport::empty(const ProjectRecord& project) {
    VisualInspectionReport report;
    report.projectID = project.projectID;
    report.rootKey = digest(project.projectRootPath);
    return report;
}

const VisualInspectionReport& VisualInspectionReport::validated(const ProjectRecord& project) const {
    if (schemaVersion != kSchemaVersion || projectID != project.projectID || rootKey != digest(project.projectRootPath) ||
        entries.size() > kMaximumEntries) {
        throw SelvarinAgentFailure::stale();
    }
    std::unordered_set<Uuid> ids;
    std::unordered_set<std::string> pairs;
    for (const VisualInspectionEntry& entry : entries) {
        if (!ids.insert(entry.id).second) throw SelvarinAgentFailure::stale();
        if (!pairs.insert(entry.evidenceID.text() + "/" + entry.shotID.text()).second) {
            throw SelvarinAgentFailure::stale();
        }
    }
    for (const VisualInspectionEntry& entry : entries) checkEntry(entry);
    return *this;
}

std::vector<VisualInspectionEntry> VisualInspectionReport::currentEntries(const ProjectRecord& project,
                                                                          const std::filesystem::path& root) const {
    validated(project);
    std::unordered_map<Uuid, const AssetRecord*> photos;
    std::unordered_map<Uuid, std::set<Uuid>> shotMembers;
    for (const AssetRecord& asset : project.assets) {
        photos.emplace(asset.id, &asset);
        shotMembers[asset.shotID].insert(asset.id);
    }
    std::unordered_map<Uuid, std::optional<FaceSourceStamp>> stamps;
    const auto currentStamp = [&](const AssetRecord& photo) -> const std::optional<FaceSourceStamp>& {
        auto found = stamps.find(photo.id);
        if (found != stamps.end()) return found->second;
        std::optional<FaceSourceStamp> stamp;
        try {
            stamp = FaceSourceStamp::read(photo, root);
        } catch (const std::exception&) {
            // A photo whose stamp cannot be read only makes its entries not current.
        }
        return stamps.emplace(photo.id, std::move(stamp)).first->second;
    };

    std::vector<VisualInspectionEntry> out;
    for (const VisualInspectionEntry& entry : entries) {
        const auto members = shotMembers.find(entry.shotID);
        if (members == shotMembers.end() ||
            members->second != std::set<Uuid>(entry.assetIDs.begin(), entry.assetIDs.end())) {
            continue;
        }
        bool current = true;
        for (const Uuid& id : entry.assetIDs) {
            const auto photo = photos.find(id);
            const auto recorded = entry.sources.find(id);
            if (photo == photos.end() || recorded == entry.sources.end()) {
                current = false;
                break;
            }
            const std::optional<FaceSourceStamp>& now = currentStamp(*photo->second);
            if (!now || *now != recorded->second) {
                current = false;
                break;
            }
        }
        if (current) out.push_back(entry);
    }
    return out;
}

VisualInspectionStorage::VisualInspectionStorage(VisualStorageServices services) : services_(std::move(services)) {
    if (services_.files == nullptr) throw std::invalid_argument("the visual inspection storage needs a file system");
}

std::filesystem::path VisualInspectionStorage::directory(const std::optional<std::filesystem::path>& support) const {
    const std::filesystem::path folder = support.value_or(services_.support) / kFolder;
    LightroomLinkExport::validateLocalDestination(folder);
    const std::string standardized = pathtext::standardized(folder);
    if (pathtext::resolvingSymlinks(folder) != standardized) throw AccessFailure::invalidPath();
    std::filesystem::path walk = standardized;
    for (;;) {
        struct stat status {};
        if (services_.files->fstatat(AT_FDCWD, walk.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISDIR(status.st_mode)) throw AccessFailure::invalidPath();
        } else if (errno != ENOENT) {
            throw platform::PosixError::fromErrno("fstatat " + walk.string());
        }
        if (walk == walk.root_path() || walk.parent_path() == walk) break;
        walk = walk.parent_path();
    }
    return standardized;
}

namespace {

std::filesystem::path reportFile(const VisualInspectionStorage& storage, const Uuid& projectID) {
    return storage.directory() / (projectID.text() + ".json");
}

bool exists(platform::FileSystem& files, const std::filesystem::path& file) {
    struct stat status {};
    if (files.fstatat(AT_FDCWD, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno == ENOENT) return false;
    throw platform::PosixError::fromErrno("fstatat " + file.filename().string());
}

}  // namespace

VisualInspectionReport VisualInspectionStorage::load(const ProjectRecord& project) const {
    const std::filesystem::path file = reportFile(*this, project.projectID);
    if (!exists(*services_.files, file)) return VisualInspectionReport::empty(project);
    const std::string bytes = SelvarinAgentFiles::read(*services_.files, file, kMaximumBytes, true);
    VisualInspectionReport report = decodeRecord<VisualInspectionReport>(bytes, platform::JsonCoding::platformDefault());
    report.validated(project);
    return report;
}

void VisualInspectionStorage::save(const VisualInspectionReport& report, const ProjectRecord& project,
                                   const AtomicRecordCheckpointHook& checkpoint) const {
    if (report.entries.size() > VisualInspectionReport::kMaximumEntries) throw visualInspectionReportFull();
    report.validated(project);
    const std::string bytes = encodeRecord(report, platform::JsonWriteOptions::platformDefault(),
                                           platform::JsonCoding::platformDefault());
    if (static_cast<std::int64_t>(bytes.size()) > kMaximumBytes) throw visualInspectionReportFull();
    const std::filesystem::path file = reportFile(*this, project.projectID);
    AtomicRecordWriter::write(*services_.files, bytes, file, services_.support, true, checkpoint);
    if (SelvarinAgentFiles::read(*services_.files, file, kMaximumBytes, true) != bytes) {
        throw SelvarinAgentFailure::save();
    }
}

}  // namespace selvarin
