/*
 * Builds a store with a project already open and its first group selected, for tests that go on
 * from there. Preferences, recovery writing and the loupe display are replaced by versions that
 * count calls or fail on request. The environment is filled in before the store is made from it,
 * and the project is opened last.
 */
#include "store/ComparisonWorkflowRig.h"

#include "platform/JsonTree.h"
#include "storage/persistence/LocalViewResumeStore.h"

namespace selvarin::testing {

// Just keys of the saved view can fail or are counted. A refused write throws before it reaches
// the inner preferences, so the old value stays.
void FailingViewPreferences::setValue(std::string_view key, platform::PreferenceValue value) {
    if (key.starts_with("Selvarin.localViewResume.")) {
        if (failViewWrites) throw platform::PreferencesError("書き込めません");
        ++viewWrites;
    }
    inner_.setValue(key, std::move(value));
}

// Without a display attached, the plain flag answers.
bool SecondDisplayLoupe::loupeDisplayHasOutput() const { return display ? display->hasOutput() : output; }

// Counts the request even when no display is attached.
void SecondDisplayLoupe::reconnectLoupeDisplay() {
    ++reconnects;
    if (display) display->reconnect();
}

void SecondDisplayLoupe::stopLoupeDisplay() {
    if (display) display->stop();
}

WorkflowRig::WorkflowRig(const std::vector<GroupShots>& groups, bool external) {
    base.persistence.locations->external = external;
    AppStore::Environment environment = base.environment();
    environment.hooks.loupe = &loupe;
    environment.persistence.defaults = preferences;
    // The store does not exist yet; the function looks it up when called, which is after
    // construction.
    environment.recoveryWriter = [this](const ProjectRecord& project,
                                        const std::optional<ProjectExtensionRecord>& extension,
                                        const std::optional<ProjectV12Record>& history) {
        if (failRecovery) throw StorageFailure::conflict();
        AppStoreTestAccess::persistence(store->core()).saveRecovery(project, extension, history);
    };
    store = std::make_unique<AppStore>(environment);
    lookIn(*store);
    AppStoreTestAccess::setStartupRestorePhase(*store, StartupRestorePhase::idle);

    ProjectRecord project = base.makeProject("shoot", 0);
    for (const auto& shots : groups) addGroup(project, shots);
    for (auto& asset : project.assets) asset.decisionOrigin = DecisionOrigin::fresh;
    store->opening().finishOpen(project, ProjectExtensionRecord::bootstrap(project),
                                ProjectV12Record::bootstrap(project),
                      std::nullopt, std::nullopt, false, store->core().openRequest().scanRequest, nullptr);
    // Needs at least one group.
    store->navigation().select(group(0).id);
    base.loop.runUntilIdle();
}

WorkflowRig::~WorkflowRig() = default;

// Empty when nothing is stored or the value is not data.
std::optional<LocalViewResume> WorkflowRig::storedView() {
    const auto value = preferences->value(LocalViewResumeStore::defaultsKey(project().projectID));
    if (!value || !value->ifData()) return std::nullopt;
    const auto& data = *value->ifData();
    return LocalViewResume::fromJson(platform::JsonReader(platform::parseJson(std::string(data.begin(), data.end())),
                                                          platform::JsonCoding::platformDefault()));
}

}  // namespace selvarin::testing
