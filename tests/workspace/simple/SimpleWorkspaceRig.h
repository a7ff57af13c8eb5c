// A store over the test stand-ins with the window's session and the simple
// interface's shared context, and stand-ins for the single-shot check, the
// face review's progress and the Lightroom link that answer as a test sets
// them and record what they were asked.
#pragma once

#include "storage/failures/StorageFailure.h"
#include "store/OpenProjectLookups.h"
#include "store/StoreTestRig.h"
#include "workspace/shell/ShellSession.h"
#include "workspace/simple/SimpleWorkspaceContext.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace selvarin::testing {

class FakeSimpleInspection final : public SimpleInspectionSeam {
public:
    std::optional<SimpleInspectionPage> batch;
    std::set<platform::Uuid> targets;
    std::set<platform::Uuid> enterRejects;
    std::string nextTitle = "確認して次へ";
    bool rejectRemainder = false;
    bool numberMeansKeep = true;
    bool draftUndo = false;
    std::vector<platform::Uuid> pendingShots;
    bool startSucceeds = true;
    std::vector<std::string> calls;
    std::vector<std::pair<std::set<platform::Uuid>, std::string>> kept;

    FakeSimpleInspection();
    ~FakeSimpleInspection() override;
    std::optional<SimpleInspectionPage> inspectionBatch() const override { return batch; }
    std::set<platform::Uuid> inspectionDecisionTargets() const override { return targets; }
    std::set<platform::Uuid> inspectionEnterRejectIDs() const override { return enterRejects; }
    std::string inspectionNextButtonTitle() const override { return nextTitle; }
    bool inspectionRejectRemainderOnEnter() const override { return rejectRemainder; }
    void setInspectionRejectRemainderOnEnter(bool on) override {
        calls.push_back(on ? "rejectRemainder:on" : "rejectRemainder:off");
    }
    bool inspectionNumberMeansKeep() const override { return numberMeansKeep; }
    void setInspectionNumberMeansKeep(bool on) override { calls.push_back(on ? "numberKeep:on" : "numberKeep:off"); }
    void applyInspectionDecisions(const std::set<platform::Uuid>& keep, const std::set<platform::Uuid>&,
                                  const std::string& label) override {
        kept.emplace_back(keep, label);
    }
    void rejectVisibleInspectionPage() override { calls.push_back("rejectPage"); }
    void keepOnlyInspectionSelection() override { calls.push_back("keepOnlySelection"); }
    void moveInspectionPage(std::int64_t step) override { calls.push_back("page" + std::to_string(step)); }
    bool hasDraftUndo() const override { return draftUndo; }
    std::vector<platform::Uuid> inspectionPendingShots() const override { return pendingShots; }
    bool startInspection(bool include, const std::optional<platform::Uuid>& selecting) override {
        calls.push_back(std::string("start:") + (include ? "all:" : "pending:") + (selecting ? selecting->text() : "-"));
        return startSucceeds;
    }
};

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

class RecordingShellSeams final : public ShellHelpSeam, public ShellOutputSeam {
public:
    std::vector<std::string> calls;
    RecordingShellSeams();
    ~RecordingShellSeams() override;
    void exportSupportDiagnostics() override { calls.push_back("diagnostics"); }
    void prepareOutput() override { calls.push_back("prepareOutput"); }
};

class SimpleWorkspaceRig : public OpenProjectLookups {
public:
    SimpleWorkspaceRig();
    ~SimpleWorkspaceRig();

    StoreRig rig;
    FakeSimpleInspection inspection;
    FakeFaceStatus faces;
    RecordingShellSeams shell;
    bool modalUp = false;
    ShellSession session{rig.store.core(), rig.store.commands(), rig.store.keepCopyControls(),
                         rig.persistence.defaults.get(), rig.loop};
    SimpleWorkspaceContext context{
        WorkspaceSlices::of(rig.store), session,
        SimpleWorkspaceSeams{&shell, &shell, &inspection, &faces, nullptr,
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
