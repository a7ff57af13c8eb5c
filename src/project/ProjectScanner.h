// Builds a brand-new project from a photo folder that has no saved records:
// the folder walk, one asset per photo, RAW+JPEG pairing into shots, the
// readability check with the visual scene signatures, and the grouping of the
// shots. Nothing here writes to disk; the result is a record in memory.
// Every function blocks on the disk and the decoders and must run on a
// background thread (the walk, the scan and the grouping refuse the main
// thread); the per-photo work is spread over the ScanWorkers pool. A scan is
// stopped through its ProjectScanCancellation from any thread.
#pragma once

#include "model/AssetRecord.h"
#include "model/GroupRecord.h"
#include "model/PhotoAccessCheck.h"
#include "model/ProjectRecord.h"
#include "model/ScanSummary.h"
#include "platform/Date.h"
#include "project/ProjectScanCancellation.h"
#include "project/ScanImageSource.h"
#include "project/ScanPreview.h"
#include "project/ScanWorkers.h"
#include "storage/access/ResourceAccess.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace selvarin {

// What a scan works with; every pointer must be set and outlive the scan.
struct ScanServices {
    ResourceAccess* access = nullptr;        // the open folder that covers the root, held for the walk
    PhotoAccessCheck* photoAccess = nullptr; // asked by the metadata reader before each photo
    ScanImageSource* images = nullptr;       // previews and pixel sizes
    ScanWorkers* workers = nullptr;
    std::function<platform::Date()> now;     // the wall clock, for the new record's times
};

// The three grouping settings of a project.
struct ShotGroupingOptions {
    double timeWindow = 2.0;  // seconds
    bool visual = true;
    bool separateOrientation = true;

    static ShotGroupingOptions of(const ProjectSettings& settings) {
        return {settings.timeWindowSeconds, settings.visualGrouping, settings.separateOrientationGroups};
    }
};

class ProjectScanner {
public:
    ProjectScanner() = delete;

    // The preview size of the readability check and the visual split.
    static constexpr int kPreviewPixels = 96;
    // The most shots one group holds.
    static constexpr std::size_t kMaxShotsPerGroup = 50;

    // True for "arw", "jpg", "jpeg", "png", "tif", "tiff" in any letter case.
    static bool isSupportedExtension(std::string_view extension);

    // Walks `root` without following links and without opening anything but
    // folders: hidden items (with their contents), symbolic links (listed,
    // never followed), FIFOs, devices and sockets are never opened, and the
    // project's own three folders directly under the root are skipped. An
    // item whose name is not valid UTF-8 is listed as unreadable and not
    // entered. Items of a folder come in byte order of their names, a folder's
    // contents right after it. A root that cannot be opened gives a summary listing only the
    // root as unreadable. Throws platform::CancellationError, or the access
    // failure of `services.access` when no open folder covers the root.
    static ScanSummary summary(const std::filesystem::path& root, const ScanServices& services,
                               const ProjectScanCancellation* cancellation);

    // The new project of `root` from its summary: assets in walk order, paired,
    // checked for readability and grouped with the default settings. Throws
    // only platform::CancellationError.
    static ProjectRecord newProject(const std::filesystem::path& root, const ScanSummary& summary,
                                    const ScanServices& services, const ProjectScanCancellation& cancellation);

    // The path of `file` below `root`, "/"-separated, without leading or
    // trailing "/", both standardized first; "" for the root itself. Throws
    // AccessFailure::invalidPath when `file` lies outside `root`.
    static std::string relative(const std::filesystem::path& file, const std::filesystem::path& root);

    // The asset of one photo: its metadata read once, its size queried once.
    static AssetRecord asset(const std::filesystem::path& file, const std::filesystem::path& root,
                             const PhotoAccessCheck& access);

    // Pairs the RAW and JPEG files of one exposure in place (same folder and
    // stem, letter case ignored): a key with exactly one RAW and one JPEG of
    // equal capture-time text and compatible camera model and serial becomes
    // one shot; a key with a RAW and a JPEG that do not pair flags every member.
    static void pairShots(std::vector<AssetRecord>& assets);

    // One preview per file, in the same order: decoded at 96 pixels on the
    // pool; a cancelled check leaves the unvisited positions unreadable.
    static std::vector<ScanPreview> imageReadability(const std::vector<std::filesystem::path>& files,
                                                     ScanImageSource& images, ScanWorkers& workers,
                                                     const ProjectScanCancellation* cancellation);

    // Assembles the record from paired assets and one preview per asset (at
    // least as many as assets), grouping with the default settings. Throws
    // std::invalid_argument when `readable` is too short.
    static ProjectRecord finishProject(const std::filesystem::path& root, std::vector<AssetRecord> assets,
                                       const std::vector<ScanPreview>& readable, const ScanServices& services,
                                       const ProjectScanCancellation* cancellation);

    // Cuts the shots into groups by capture time, the 50-shot limit,
    // orientation and scene, sets every asset's groupID and returns the groups
    // in order. The pixel sizes and signatures it needs are taken on the pool
    // (signatures from `previews` when given). A cancelled run returns no
    // groups and leaves every groupID as it was.
    static std::vector<GroupRecord> groupWork(std::vector<AssetRecord>& assets, const std::filesystem::path& root,
                                              const ShotGroupingOptions& options, ScanImageSource& images,
                                              ScanWorkers& workers, const ProjectScanCancellation* cancellation,
                                              const ScanPreviewMap* previews);
};

}  // namespace selvarin
