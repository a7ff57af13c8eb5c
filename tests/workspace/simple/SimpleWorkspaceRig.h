// A store over the test stand-ins with the window's session and the simple
// interface's shared context (its single-shot check the store's own slice),
// and stand-ins for the face review's progress and the Lightroom link that
// answer as a test sets them and record what they were asked.
#pragma once

#include "storage/failures/StorageFailure.h"
#include "store/OpenProjectLookups.h"
#include "store/StoreTestRig.h"
#include "support/IdleKeepCopyControls.h"
#include "workspace/shell/KeepCopyStandInSlices.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/shell/WorkspaceSlices.h"
#include "workspace/simple/SimpleWorkspaceContext.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace selvarin::testing {

class FakeFaceStatus final : public SimpleFaceStatusSeam {
public:
    std::int64_t progress = 0;
    std::string status;
    std::optional<std::int64_t> reportAssets;
    std::optional<std::vector<ReviewState>> proposal;
    bool agent = false;
    std::string agentLine;
    FakeFaceStatus();
    ~FakeFaceStatus() override;
    std::int64_t faceReviewProgress() const override { return progress; }
    std::string faceReviewStatus() const override { return status; }
    std::optional<std::int64_t> faceReviewReportAssets() const override { return reportAssets; }
    std::optional<std::vector<ReviewState>> faceCullProposal() const override { return proposal; }
    bool agentEnabled() const override { return agent; }
    std::string agentStatus() const override { return agentLine; }
};

class RecordingShellSeams final : public ShellHelpSeam, public IdleKeepCopyControls {
public:
    std::vector<std::string> calls;
    RecordingShellSeams();
    ~RecordingShellSeams() override;
    void exportSupportDiagnostics() override { calls.push_back("diagnostics"); }
    void prepareOutput() override { calls.push_back("prepareOutput"); }
};

class SimpleWorkspaceRig : public OpenProjectLookups {
public:
    // `adjust`, when given, changes the environment the rig's store is made with.
    explicit SimpleWorkspaceRig(std::function<void(AppStore::Environment&)> adjust = {});
    ~SimpleWorkspaceRig();

    StoreRig rig;
    FakeFaceStatus faces;
    RecordingShellSeams shell;
    bool modalUp = false;
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(),
                         rig.persistence.defaults.get(), rig.loop};
    // Every slice, for the parts of the interface a test builds over the context.
    WorkspaceSlices slices = WorkspaceSlices::of(rig.store);
    // The same with the recording stand-in in the keep-copy's place: what the context reaches.
    WorkspaceSlices contextSlices = workspaceSlicesWithKeepCopy(rig.store, shell);
    SimpleWorkspaceContext context{
        SimpleWorkspaceContextSlices::of(contextSlices), session,
        SimpleWorkspaceSeams{&shell, &faces, nullptr,
                             [this] { return MenuWindowState{modalUp, true}; }}};

    // Opens a project of `photos` photos (groups of four, in order) named "夏の撮影".
    void openProject(int photos = 6);
    // Gives each listed photo its decision, as an earlier session left it.
    void decide(const std::map<int, ReviewState>& decisions);
    void decideAll(int photos, ReviewState review);
    void singleShot();
    void unconfirmedSave();
    // Stages choose-then-Enter choices: keeps of `keep`, rejects of `reject`.
    void stage(std::initializer_list<int> keep, std::initializer_list<int> reject);
};

}  // namespace selvarin::testing
