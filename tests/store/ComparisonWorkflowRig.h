// A store that runs its own comparison workflow, settings path and live-loupe
// hover (no feature plugged in their place), over the store rig's persistence
// and manual main loop, with a loupe whose second-display output the test sets
// and preferences whose view-position writes can be made to fail.
#pragma once

#include "platform/InMemoryPreferenceStore.h"
#include "store/OpenProjectLookups.h"
#include "store/ReviewFixtures.h"
#include "store/StoreTestRig.h"
#include "store/display/LoupeDisplayController.h"

#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace selvarin::testing {

// The user preferences in memory; while `failViewWrites` is set, storing a
// view position throws as a preferences file that cannot be written would.
class FailingViewPreferences final : public platform::PreferenceStore {
public:
    bool failViewWrites = false;
    int viewWrites = 0;

    std::optional<platform::PreferenceValue> value(std::string_view key) const override { return inner_.value(key); }
    void setValue(std::string_view key, platform::PreferenceValue value) override;
    void removeValue(std::string_view key) override { inner_.removeValue(key); }
    std::vector<std::string> keys() const override { return inner_.keys(); }
    void flush() override {}

private:
    platform::InMemoryPreferenceStore inner_;
};

class SecondDisplayLoupe final : public StoreLoupeHooks {
public:
    bool output = false;
    int reconnects = 0;
    // A display controller the hooks hand over to instead, when set.
    LoupeDisplayController* display = nullptr;
    bool loupeDisplayHasOutput() const override;
    void reconnectLoupeDisplay() override;
    void stopLoupeDisplay() override;
};

class WorkflowRig : public OpenProjectLookups {
public:
    // `groups` as in addGroup; every photo starts unreviewed and of fresh origin, as a scan leaves it.
    // `external`: the records live in an external data folder.
    explicit WorkflowRig(const std::vector<GroupShots>& groups = {{{"jpg"}, {"jpg"}, {"jpg"}, {"jpg"}},
                                                                  {{"jpg"}, {"jpg"}}},
                         bool external = false);
    ~WorkflowRig();

    StoreRig base;
    SecondDisplayLoupe loupe;
    std::shared_ptr<FailingViewPreferences> preferences = std::make_shared<FailingViewPreferences>();
    bool failRecovery = false;
    std::unique_ptr<AppStore> store;

    AppStore& s() { return *store; }
    const ScreenViewState& view() const { return store->core().view(); }

    // Cuts the pages to `size` photos and shows the first group's first page.
    void pageSize(std::int64_t size) {
        FocusWorkflowRecord workflow = store->core().workflow();
        workflow.comparisonPolicy = size;
        store->core().setLocalWorkflow(workflow);
        store->navigation().select(group(0).id);
    }
    // The view position this computer holds for the project, as stored.
    std::optional<LocalViewResume> storedView();
};

// Group 0: a pair (JPG 0 + ARW 1, shown by its RAW), then JPEGs 2, 3 and 4; group 1: JPEGs 5 and 6.
inline WorkflowRig pairAndThree() {
    return WorkflowRig({{{"JPG", "ARW"}, {"jpg"}, {"jpg"}, {"jpg"}}, {{"jpg"}, {"jpg"}}});
}

}  // namespace selvarin::testing
