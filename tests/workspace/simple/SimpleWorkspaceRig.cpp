/*
 * Drives a store into the states that tests of the simple interface start from. The constructor
 * binds the inherited lookups to the rig's store, and the helpers then act on that store, taking
 * photos by index. Open a project first, since the decision, staging and failed-save helpers work
 * on its photos or ID.
 */
#include "workspace/simple/SimpleWorkspaceRig.h"

namespace selvarin::testing {

FakeFaceStatus::FakeFaceStatus() = default;
FakeFaceStatus::~FakeFaceStatus() = default;
RecordingShellSeams::RecordingShellSeams() = default;
RecordingShellSeams::~RecordingShellSeams() = default;

SimpleWorkspaceRig::SimpleWorkspaceRig(std::function<void(AppStore::Environment&)> adjust)
    : rig(8ULL << 30, std::move(adjust)) {
    // Done in the body because the base class is constructed before the `rig` member exists.
    lookIn(rig.store);
}
SimpleWorkspaceRig::~SimpleWorkspaceRig() = default;

void SimpleWorkspaceRig::openProject(int photos) {
    rig.open(rig.makeProject("夏の撮影", photos));
    // Lets work queued on the loop by opening finish before the test goes on.
    rig.loop.runUntilIdle();
}

void SimpleWorkspaceRig::decide(const std::map<int, ReviewState>& decisions) {
    std::map<int, std::tuple<ReviewState, std::optional<DecisionOrigin>, std::optional<bool>>> set;
    for (const auto& [index, review] : decisions) set[index] = {review, DecisionOrigin::manual, std::nullopt};
    arrange(set);
}

void SimpleWorkspaceRig::decideAll(int photos, ReviewState review) {
    std::map<int, ReviewState> all;
    // Indices start at zero, so 3 photos fills keys 0, 1 and 2; a count of zero passes on an empty
    // map.
    for (int i = 0; i < photos; ++i) all[i] = review;
    decide(all);
}

void SimpleWorkspaceRig::singleShot() {
    rig.editWorkflow([](FocusWorkflowRecord& w) { w.singletonReview = true; });
}

void SimpleWorkspaceRig::unconfirmedSave() {
    rig.store.core().noteUnconfirmedSave(std::make_exception_ptr(StorageFailure::unconfirmed()), project().projectID);
}

void SimpleWorkspaceRig::stage(std::initializer_list<int> keep, std::initializer_list<int> reject) {
    // Staging sets only the view's batch mode and pending IDs; unlike `decide`, it doesn't go
    // through `arrange`.
    AppStoreTestAccess::setViewExplicitBatchMode(rig.store.core(), true);
    AppStoreTestAccess::setViewPendingKeepIDs(rig.store.core(), ids(keep));
    AppStoreTestAccess::setViewPendingRejectIDs(rig.store.core(), ids(reject));
}

}  // namespace selvarin::testing
