/*
 * Builds a shoot both as photo files on disk and as a project record, opens it in the store and
 * gives the tests short ways to act on it. The constructor makes the files, groups and shots first
 * and opens the project last through `reopen()`, which also serves for opening it again later.
 * Reads go to the store's open project and catalog, not to the record the rig built. Decisions are
 * committed through the store, so they raise its revision like other changes.
 */
#include "store/inspection/InspectionRig.h"

#include "store/core/InspectionCoordinator.h"
#include "store/core/ReviewChangeForms.h"

#include <fstream>
#include <stdexcept>

namespace selvarin::testing {

namespace {

// Missing folders are created and an existing file is emptied first, so the same helper serves for
// new photos and for replaced ones.
void writePhoto(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Makes the record and its file but adds neither to the project. The caller must put the asset
// into `project.assets` and its id into the group, or the two lists disagree.
AssetRecord photo(ProjectRecord& project, const platform::Uuid& shot, const platform::Uuid& group,
                  const std::string& name, const std::string& ext) {
    AssetRecord asset;
    asset.id = platform::Uuid::random();
    asset.shotID = shot;
    asset.originalName = name + "." + ext;
    asset.originalRelativePath = project.allDataRelativePath + "/" + asset.originalName;
    asset.currentRelativePath = asset.originalRelativePath;
    asset.ext = ext;
    asset.byteSize = 64;
    asset.groupID = group;
    // The content is made of the name and the extension, so the RAW and the JPEG of one shot
    // differ in their bytes.
    writePhoto(std::filesystem::path(project.projectRootPath) / asset.currentRelativePath, name + ext);
    return asset;
}

}  // namespace

// A negative count of pairs selects the rule of every third shot.
InspectionRig::InspectionRig(int singles) : InspectionRig(singles, -1) {}

// The store is built while the members are initialized and calls back for its environment at that
// time. The detector and both queues must therefore stay declared before `rig` in the struct, or
// the callback would read them before they exist.
InspectionRig::InspectionRig(int singles, int pairs)
    : rig(8ULL << 30, [this](AppStore::Environment& environment) {
          environment.faceDetection = faces;
          environment.faceQueue = faceQueue;
          environment.inspectionFileChecks = fileChecks;
      }) {
    const std::filesystem::path folder = rig.folder.path() / "shoot";
    std::filesystem::create_directories(folder);
    // The folder is registered as a root before `reopen()` below opens the project in it.
    rig.persistence.access->addRoot(folder);
    project = ProjectRecord::makeNew(folder.string(), platform::Date::fromSecondsSince1970(1714555800));
    project.revision = 1;
    for (int i = 0; i < singles; ++i) {
        const platform::Uuid shot = platform::Uuid::random();
        GroupRecord group{platform::Uuid::random(), "単独" + std::to_string(i + 1), {}};
        const std::string name = "IMG_" + std::to_string(1000 + i);
        const AssetRecord raw = photo(project, shot, group.id, name, "ARW");
        group.assetIDs.push_back(raw.id);
        project.assets.push_back(raw);
        // Every third shot a pair, or `pairs` of them spread evenly (the first, then about every singles / pairs).
        if (pairs < 0 ? i % 3 == 0 : static_cast<std::int64_t>(i) * pairs % singles < pairs) {
            // With 10 singles and 3 pairs, i * 3 % 10 runs 0, 3, 6, 9, 2, 5, 8, 1, 4, 7, and it is
            // below 3 for shots 0, 4 and 7: three pairs, spread out. The JPEG shares the shot and
            // the group of the RAW and comes after it.
            const AssetRecord jpeg = photo(project, shot, group.id, name, "JPG");
            group.assetIDs.push_back(jpeg.id);
            project.assets.push_back(jpeg);
        }
        // The group is copied into the project here, so its asset ids have to be complete by now.
        project.groups.push_back(group);
        singleShots.push_back(shot);
    }
    // Added after the singles, so the comparison group is the last one. The session tests find it
    // as `groups.back()`.
    GroupRecord pair{platform::Uuid::random(), "比較", {}};
    for (int i = 0; i < 2; ++i) {
        const platform::Uuid shot = platform::Uuid::random();
        const AssetRecord raw = photo(project, shot, pair.id, "CMP_" + std::to_string(i), "ARW");
        pair.assetIDs.push_back(raw.id);
        project.assets.push_back(raw);
        comparisonShots.push_back(shot);
    }
    project.groups.push_back(pair);
    // No reopening at launch is pending, which would hold the sessions back.
    AppStoreTestAccess::setStartupRestorePhase(rig.store, StartupRestorePhase::none);
    reopen();
}

// The first call finds no project in the store and opens the one just built. Later calls take the
// store's own project, history and extension, so decisions made since are still there.
void InspectionRig::reopen() {
    const ProjectRecord& current = rig.store.core().project() ? *rig.store.core().project() : project;
    // `current` may refer to the record inside the store, so a copy is taken before the opening
    // replaces that record.
    const ProjectRecord opened = current;
    const auto history = rig.store.core().open().v12Record ? *rig.store.core().open().v12Record
                                                           : ProjectV12Record::bootstrap(opened);
    const auto extension = rig.store.core().open().extensionRecord ? *rig.store.core().open().extensionRecord
                                                                   : ProjectExtensionRecord::bootstrap(opened);
    // The arguments of `finishOpen` are read after `beginOpen`, so the result is delivered under
    // the request that belongs to this opening.
    rig.store.core().beginOpen(opened.projectRootPath, opened.projectID);
    rig.store.opening().finishOpen(opened, extension, history, std::nullopt, std::nullopt, false,
                                   rig.store.core().openRequest().scanRequest, rig.contextAt(opened.projectRootPath));
    rig.loop.runUntilIdle();
}

std::vector<AssetRecord> InspectionRig::filesOf(const platform::Uuid& shot) const {
    std::vector<AssetRecord> files;
    for (const auto& asset : open().assets)
        if (asset.shotID == shot) files.push_back(asset);
    return files;
}

// A shot without an entry in the catalog counts as unreviewed.
ReviewState InspectionRig::stateOf(const platform::Uuid& shot) const {
    const auto& states = rig.store.core().reviewCatalog()->effectiveStates;
    const auto found = states.find(shot);
    return found == states.end() ? ReviewState::unreviewed : found->second;
}

// Changes a copy of the project, with the same state for each file of the shot, and commits it in
// one go. A refused commit throws, so a test cannot go on with a shot it wrongly takes for
// decided.
void InspectionRig::decide(const platform::Uuid& shot, ReviewState state) {
    ProjectRecord changed = open();
    for (auto& asset : changed.assets)
        if (asset.shotID == shot) review_change::decideByHand(asset, state);
    if (!rig.store.core().commitProjectDomainMutation(changed, rig.store.core().open().v12Record, std::nullopt,
                                                      std::nullopt))
        throw std::runtime_error("the decision was not committed");
}

// The mark is made for the generation of the presentation shown now. Call this after the page has
// changed, not before.
void InspectionRig::draw(const platform::Uuid& shot) {
    rig.store.core().inspectionCoordinator().markDrawn(shot, rig.store.core().presentation().presentation.generation);
}

void InspectionRig::drawPage() {
    for (const auto& slot : rig.store.core().presentation().presentation.slots) draw(slot.shotID);
}

// Only the representative file is rewritten, and the JPEG of a pair stays as it was. A shot
// missing from the catalog makes `at` throw.
void InspectionRig::replaceFile(const platform::Uuid& shot) {
    const AssetRecord& representative = rig.store.core().reviewCatalog()->representatives.at(shot);
    writePhoto(root() / representative.currentRelativePath, "replaced with other, longer bytes");
}

void InspectionRig::recordConfirmedVerdicts() {
    // The records are filled into a copy, which is handed back whole. The local workflow is read
    // without a test for its presence, hence the need for an open session.
    FocusWorkflowRecord flow = *rig.store.core().open().localWorkflow;
    for (const auto& [shot, file] : rig.store.core().reviewCatalog()->representatives) {
        InspectionRecord record;
        record.shotID = shot;
        record.fingerprint = rig.store.core().sourceFingerprint(file);
        record.status = InspectionStatus::confirmedRetain;
        flow.records[shot] = record;
    }
    rig.store.core().setLocalWorkflow(std::move(flow));
}

void InspectionRig::checkFiles() {
    while (fileChecks->runNext()) rig.loop.runUntilIdle();
    // The loop also runs after each look above, so looks queued by a delivered answer are still
    // taken up. This last run delivers what waits when no look was queued at all.
    rig.loop.runUntilIdle();
}

}  // namespace selvarin::testing
