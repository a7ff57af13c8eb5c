/*
 * Builds the package an outside AI works from, and reads back the proposal it returns. On the way
 * out the order is package, encode, checkedDestination and write, where write takes the path that
 * checkedDestination returned. On the way back readProposal checks only the file and its form;
 * whether the proposal fits the project and the report is for FaceCullPlanner::validate to decide.
 * Nothing is kept between the calls.
 */
#include "faces/FaceAgentPackage.h"

#include "faces/FaceCullPlanner.h"
#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewFailure.h"
#include "model/ProjectRecord.h"
#include "model/RecordCoding.h"
#include "model/RecordJson.h"
#include "platform/JsonTree.h"
#include "platform/PosixError.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/LightroomLinkFailure.h"
#include "storage/files/AtomicRecordWriter.h"
#include "storage/files/DestinationRefusals.h"
#include "storage/files/PathText.h"
#include "storage/files/PathWalk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unordered_set>

namespace selvarin {
namespace {

// Calls the visitor once per key with that field of each record passed, so one list serves a
// single record or several side by side. A field missing here is not visited at all.
constexpr auto assetFields = [](auto&& visit, auto&... records) {
    visit("assetID", records.assetID...);
    visit("shotID", records.shotID...);
    visit("groupID", records.groupID...);
    visit("fileName", records.fileName...);
    visit("relativePath", records.relativePath...);
    visit("currentReview", records.currentReview...);
    visit("protectedDecision", records.protectedDecision...);
};

// The keys are part of the file's format and required on read, so renaming one makes packages
// written earlier unreadable.
constexpr auto packageFields = [](auto&& visit, auto&... records) {
    visit("format", records.format...);
    visit("schemaVersion", records.schemaVersion...);
    visit("projectRootPath", records.projectRootPath...);
    visit("projectRevision", records.projectRevision...);
    visit("coordinateSystem", records.coordinateSystem...);
    visit("limitation", records.limitation...);
    visit("analysis", records.analysis...);
    visit("assets", records.assets...);
    visit("proposalTemplate", records.proposalTemplate...);
};

// The path with every link resolved, as far as it exists; the rest as given.
std::filesystem::path resolved(const std::filesystem::path& path) {
    // With an error code weakly_canonical returns an empty path on failure instead of throwing.
    // The fallback then only tidies the text and resolves no links.
    std::error_code ignored;
    const std::filesystem::path out = std::filesystem::weakly_canonical(path, ignored);
    return out.empty() ? path.lexically_normal() : out;
}

}  // namespace

SELVARIN_RECORD_JSON_FROM_FIELDS(FaceAgentAsset, assetFields)
SELVARIN_RECORD_JSON_FROM_FIELDS(FaceAgentPackage, packageFields)

FaceAgentPackage FaceAgentHandOff::package(const ProjectRecord& project, const FaceReviewReport& report,
                                           platform::Date now) {
    FaceAgentPackage out;
    out.projectRootPath = project.projectRootPath;
    out.projectRevision = project.revision;
    out.analysis = report;
    // These are the same header values FaceCullPlanner::make gives its own proposals, so an
    // outside answer that keeps them can pass through the same FaceCullPlanner::validate. The
    // decisions stay empty.
    out.proposalTemplate.schemaVersion = FaceCullProposal::kSchemaVersion;
    out.proposalTemplate.projectID = project.projectID;
    out.proposalTemplate.revision = project.revision;
    out.proposalTemplate.rootKey = digest(project.projectRootPath);
    out.proposalTemplate.reportKey = FaceCullPlanner::reportKey(report);
    out.proposalTemplate.source = FaceCullProposal::kLocalSource;
    out.proposalTemplate.createdAt = now;
    // Protection belongs to the shot, so the protected shots are gathered in a pass of their own.
    // If the first photo of a shot is undecided and the second is kept, both must be marked, which
    // a single pass would miss for the first.
    std::unordered_set<platform::Uuid> protectedShots;
    for (const AssetRecord& asset : project.assets)
        if (FaceCullPlanner::isProtected(asset)) protectedShots.insert(asset.shotID);
    out.assets.reserve(project.assets.size());
    // The values are matched to FaceAgentAsset's fields by position. The three ids share a type,
    // as do the two texts, so a swapped pair would still compile.
    for (const AssetRecord& asset : project.assets)
        out.assets.push_back({asset.id, asset.shotID, asset.groupID, asset.originalName, asset.currentRelativePath,
                              asset.review, protectedShots.contains(asset.shotID)});
    return out;
}

std::string FaceAgentHandOff::encode(const FaceAgentPackage& package) {
    platform::JsonWriteOptions options = platform::JsonWriteOptions::platformDefault();
    options.pretty = true;
    return encodeRecord(package, options, platform::JsonCoding::platformDefault());
}

std::filesystem::path FaceAgentHandOff::checkedDestination(const std::filesystem::path& file,
                                                           const std::filesystem::path& projectRoot) {
    LightroomLinkExport::validateLocalDestination(file);
    const std::string root = pathtext::standardized(resolved(projectRoot));
    // Only the folder is resolved. The file's own name stays as chosen, so a link at that name is
    // not replaced by its target.
    const std::filesystem::path target = resolved(file.parent_path()) / file.filename();
    const std::string chosen = pathtext::standardized(target);
    // The added slash keeps a neighbour apart from the project: with the root /work/shoot,
    // /work/shoot/a.json is refused and /work/shoot-2/a.json is not.
    if (chosen.starts_with(root + "/") || chosen == root) throw LightroomLinkFailure::unsafeDestination();
    return target;
}

void FaceAgentHandOff::write(platform::FileSystem& files, const std::string& bytes, const std::filesystem::path& file) {
    AtomicRecordWriter::write(files, bytes, file, file.parent_path(), false);
}

FaceCullProposal FaceAgentHandOff::readProposal(platform::FileSystem& files, const std::filesystem::path& file,
                                                std::uint64_t limit) {
    LightroomLinkExport::validateLocalDestination(file);
    const std::filesystem::path target = resolved(file.parent_path()) / file.filename();
    // Without O_NONBLOCK, opening a named pipe would wait for a writer and never reach the file
    // type check below.
    const UniqueFd fd = pathwalk::openFile(files, pathtext::standardized(target), O_RDONLY | O_NONBLOCK);
    struct stat status {};
    // The status is taken from the open descriptor, not from the path, so it describes the very
    // file that is read even if the name is replaced meanwhile.
    if (files.fstat(fd.get(), &status) != 0) throw platform::PosixError::fromErrno("fstat " + target.filename().string());
    if (!S_ISREG(status.st_mode)) throw AccessFailure::invalidPath();
    // Refuses an oversized file by its reported size, before its contents are read.
    if (static_cast<std::uint64_t>(status.st_size) > limit) throw FaceReviewFailure::oversized();
    const std::string bytes =
        pathwalk::readBounded(files, fd.get(), static_cast<std::size_t>(limit), static_cast<std::size_t>(status.st_size));
    if (bytes.size() > limit) throw FaceReviewFailure::oversized();  // grew while it was read
    return decodeRecord<FaceCullProposal>(bytes, platform::JsonCoding::platformDefault());
}

}  // namespace selvarin
