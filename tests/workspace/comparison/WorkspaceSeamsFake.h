// The workspace's neighbouring features as a test sets them, recording what
// the models asked of them.
#pragma once

#include "workspace/comparison/WorkspaceSeams.h"

#include <map>
#include <utility>

namespace selvarin::testing {

struct FakeWorkspaceSeams final : WorkspaceInspectionSeam,
                                  WorkspaceInterfaceSeam,
                                  WorkspaceWindowSeam {
    // Inspection.
    std::set<platform::Uuid> inspectionSelection;
    std::vector<platform::Uuid> targets;
    std::vector<std::tuple<std::vector<platform::Uuid>, std::vector<platform::Uuid>, std::string>> decisions;
    std::int64_t pendingShots = 0;
    std::vector<bool> starts;
    std::vector<std::int64_t> pageMoves;
    std::set<platform::Uuid> stale;
    std::set<platform::Uuid> inspectionSelectedShotIDs() const override { return inspectionSelection; }
    std::vector<platform::Uuid> inspectionDecisionTargets() const override { return targets; }
    void applyInspectionDecisions(const std::vector<platform::Uuid>& k, const std::vector<platform::Uuid>& r,
                                  const std::string& label) override {
        decisions.emplace_back(k, r, label);
    }
    std::int64_t inspectionPendingShotCount() const override { return pendingShots; }
    void startInspection(bool all) override { starts.push_back(all); }
    int endings = 0;
    void endInspection() override { ++endings; }
    void moveInspectionPage(std::int64_t offset) override { pageMoves.push_back(offset); }
    std::string inspectionNextButtonTitle() const override { return "次のページへ"; }
    bool needsRecheck(const platform::Uuid& shot) const override { return stale.count(shot) > 0; }

    // Interface and window.
    bool simple = false;
    bool keyHints = true;
    int settingsShown = 0;
    std::vector<std::string> screens;
    std::vector<std::size_t> shownOn;
    int stops = 0;
    bool simpleInterface() const override { return simple; }
    void setSimpleInterface(bool on) override { simple = on; }
    bool showsShortcutHints() const override { return keyHints; }
    void setShowsShortcutHints(bool on) override { keyHints = on; }
    void showSettings() override { ++settingsShown; }
    std::vector<std::string> availableScreens() const override { return screens; }
    void showLoupeOnScreen(std::size_t i) override { shownOn.push_back(i); }
    void stopLoupeDisplay() override { ++stops; }

    WorkspaceSeams seams() { return WorkspaceSeams{*this, *this, *this}; }
};

}  // namespace selvarin::testing
