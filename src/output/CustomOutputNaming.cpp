/*
 * Turns the chosen photos into a list of copy items whose names cannot collide with each other or
 * with earlier copies. makePlan first groups the photos into shots, then gives each shot one stem,
 * and finally names each photo and its sidecar from it. Two sets of name keys carry the state:
 * `earlier` is filled once from the whole project, while `planned` grows with each item, so the
 * order of shots and photos decides who gets a name first. A collision that the stem's suffix does
 * not resolve fails the whole plan.
 */
#include "output/CustomOutputNaming.h"

#include "model/OLError.h"
#include "model/TextCase.h"
#include "output/OutputNamingRule.h"
#include "platform/CancellationError.h"
#include "platform/UnicodeText.h"
#include "project/ProjectScanner.h"
#include "storage/files/PathText.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace selvarin::CustomOutputNaming {

namespace fs = std::filesystem;

namespace {

// Names are compared by this key, never as written: "IMG_1.JPG" and "img_1.jpg" are one name, as
// are composed and decomposed forms of the same letters.
std::string nameKey(std::string_view name) { return text::lowercased(platform::normalizeNfc(name)); }

// Only the last dot counts: "a.b.jpg" gives "a.b", and a name without a dot is returned whole.
std::string stemOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool hasXmpExtension(const std::string& path) {
    std::string lower = text::lowercased(path);
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".xmp") == 0;
}

void check(const std::function<bool()>& cancelled) {
    if (cancelled && cancelled()) throw platform::CancellationError();
}

}  // namespace

std::optional<fs::path> sidecarOf(const AssetRecord& photo, const fs::path& root, std::int64_t& size) {
    fs::path path = root / photo.currentRelativePath;
    path.replace_extension("xmp");
    std::error_code error;
    // symlink_status does not follow a link, so a linked sidecar is refused; a missing file also
    // ends here, without an exception.
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
    const auto bytes = fs::file_size(path, error);
    // A size that cannot be read becomes 0, and the sidecar stays in the plan.
    size = error ? 0 : static_cast<std::int64_t>(bytes);
    return path;
}

std::optional<std::string> earlierName(const AssetRecord& asset) {
    // Walks from the newest end of the records, since a photo may have been copied several times.
    for (auto it = asset.outputRecords.rbegin(); it != asset.outputRecords.rend(); ++it) {
        if (it->isSidecar.value_or(false) || hasXmpExtension(it->outputRelativePath)) continue;
        return lastComponent(it->outputRelativePath);
    }
    return std::nullopt;
}

OutputPlan makePlan(const std::vector<AssetRecord>& selected, const ProjectRecord& project, OutputMode mode,
                    const std::function<bool()>& cancelled) {
    const OutputNamingOptions options = project.settings.outputNaming.value_or(OutputNamingRule::defaultOptions());
    OutputNamingRule::validate(options);

    // Shots in the order of their first photo; photos in list order.
    std::vector<std::vector<const AssetRecord*>> shots;
    std::unordered_map<platform::Uuid, std::size_t> shotIndex;
    for (const auto& photo : selected) {
        check(cancelled);
        // shots.size() is read before the new group is added, so it is the index that group is
        // about to get. For a known shot try_emplace leaves the stored index alone.
        const auto [it, inserted] = shotIndex.try_emplace(photo.shotID, shots.size());
        if (inserted) shots.emplace_back();
        shots[it->second].push_back(&photo);
    }

    // Names of earlier copies are taken for new names; a photo's own earlier
    // name may be used again for that photo, but only once in this plan.
    std::unordered_set<std::string> earlier;
    // Every asset of the project counts here, not just the selected ones, and sidecar records are
    // included.
    for (const auto& asset : project.assets)
        for (const auto& record : asset.outputRecords) earlier.insert(nameKey(lastComponent(record.outputRelativePath)));
    std::unordered_set<std::string> planned;
    std::unordered_set<std::string> sidecarsTaken;
    const fs::path root(project.projectRootPath);

    OutputPlan plan;
    for (std::size_t k = 0; k < shots.size(); ++k) {
        check(cancelled);
        const auto& shot = shots[k];
        std::unordered_set<std::string> extensions;
        // Photos of a shot differ only by extension, so two "jpg" files, or "jpg" and "JPG", would
        // get the same name.
        for (const auto* photo : shot)
            if (!extensions.insert(nameKey(photo->ext)).second) throw OLError::conflict(kSameFormatInShot);

        // The first photo decides the stem for the shot. If it was copied as "A_001.arw", a JPEG
        // of the shot not copied before becomes "A_001" with its own extension.
        const std::optional<std::string> firstEarlier = earlierName(*shot.front());
        std::string stem;
        if (firstEarlier) {
            stem = stemOf(*firstEarlier);
        } else {
            stem = stemOf(OutputNamingRule::name(options, *shot.front(), project.originalProjectName,
                                                 static_cast<std::int64_t>(k)));
            const auto taken = [&](const std::string& name) {
                const std::string key = nameKey(name);
                return earlier.contains(key) || planned.contains(key);
            };
            // The ".xmp" name is tested even when no sidecar exists, and one taken name moves the
            // whole shot to a new stem, so its new names stay together.
            bool clash = taken(stem + ".xmp");
            for (const auto* photo : shot) clash = clash || taken(stem + "." + photo->ext);
            // The suffix is the first eight characters of the shot's ID. The result is not tested
            // again here; the checks on each photo below catch a name still taken.
            if (clash) stem += "_" + shot.front()->shotID.text().substr(0, 8);
        }

        for (const auto* photo : shot) {
            const std::optional<std::string> own = earlierName(*photo);
            const std::string name = own ? *own : stem + "." + photo->ext;
            OutputNamingRule::validateFilename(name);
            const std::string key = nameKey(name);
            // Only a photo's own earlier name may be in `earlier`. The next check applies to both
            // cases, so a reused name still appears once.
            if (!own && earlier.contains(key)) throw OLError::conflict(kDuplicateName + name);
            if (!planned.insert(key).second) throw OLError::conflict(kDuplicateName + name);
            plan.items.push_back(CopyItem{photo->id, photo->currentRelativePath, name, photo->byteSize});

            std::int64_t size = 0;
            const auto sidecar = sidecarOf(*photo, root, size);
            if (!sidecar) continue;
            const std::string standardized = pathtext::standardized(*sidecar);
            // "x.arw" and "x.jpg" both lead to "x.xmp". The first photo takes the sidecar and the
            // second skips it, which would otherwise fail as a duplicate name.
            if (!sidecarsTaken.insert(standardized).second) continue;
            const std::string sidecarName = stemOf(name) + ".xmp";
            OutputNamingRule::validateFilename(sidecarName);
            const std::string sidecarKey = nameKey(sidecarName);
            const bool ownSidecar = own.has_value();  // the photo's earlier copy named its sidecar alike
            if ((!ownSidecar && earlier.contains(sidecarKey)) || !planned.insert(sidecarKey).second)
                throw OLError::conflict(kDuplicateSidecar);
            plan.items.push_back(
                CopyItem{photo->id, ProjectScanner::relative(*sidecar, root), sidecarName, size});
        }
    }

    plan.generationID = platform::Uuid::random();
    plan.createdAt = platform::Date::now();
    plan.mode = std::string(rawValue(mode));
    // Held and unreviewed photos are counted over the whole project, not over the selection.
    for (const auto& asset : project.assets) {
        if (asset.review == ReviewState::hold) ++plan.heldCount;
        if (asset.review == ReviewState::unreviewed) ++plan.unreviewedCount;
    }
    plan.projectID = project.projectID;
    plan.revision = project.revision;
    return plan;
}

}  // namespace selvarin::CustomOutputNaming
