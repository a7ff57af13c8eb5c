#include "store/AppStore.h"

#include <stdexcept>

namespace selvarin {

AppStore::AppStore(Environment environment)
    : environment_(std::move(environment)),
      features_(environment_.features ? *environment_.features : defaultFeatures_),
      persistence_(std::make_unique<PersistenceService>(environment_.persistence)),
      viewStore_(environment_.persistence),
      gate_(*this),
      alive_(std::make_shared<AppStore*>(this)) {
    if (!environment_.mainQueue) throw std::invalid_argument("AppStore needs a main queue");
}

AppStore::~AppStore() {
    if (save.saveWork) save.saveWork->cancel();
    if (save.draftSaveWork) save.draftSaveWork->cancel();
}

void AppStore::setProject(std::optional<ProjectRecord> project) {
    const bool sameProject = project_ && project && project_->projectID == project->projectID &&
                             project_->projectRootPath == project->projectRootPath;
    project_ = std::move(project);
    reviewCatalogCache_.reset();
    comparisonPagesCache_.reset();
    if (!sameProject) {
        // Another project or none: a draft save scheduled for the old one must not run.
        if (save.draftSaveWork) save.draftSaveWork->cancel();
        save.draftSaveWork.reset();
        gate_.setViewSaveState(ViewSaveState::idle);
    }
}

ProjectSettings AppStore::displaySettings() const {
    ProjectSettings settings = project_ ? project_->settings : ProjectSettings{};
    return open.localDisplayPreferences ? open.localDisplayPreferences->laidOver(settings) : settings;
}

FocusWorkflowRecord AppStore::workflow() const {
    if (open.localWorkflow) return *open.localWorkflow;
    if (open.v12Record && open.v12Record->focusWorkflow) return *open.v12Record->focusWorkflow;
    return FocusWorkflowRecord{};
}

const ProjectReviewCatalog* AppStore::reviewCatalog() {
    if (!project_) return nullptr;
    if (!reviewCatalogCache_) reviewCatalogCache_.emplace(*project_);
    return &*reviewCatalogCache_;
}

std::optional<platform::Uuid> AppStore::openProjectID() const {
    if (!project_) return std::nullopt;
    return project_->projectID;
}

void AppStore::cancelScheduledPortableSave() {
    if (save.saveWork) save.saveWork->cancel();
    save.saveWork.reset();
}

void AppStore::pauseLightroomAfterUnconfirmedSave() { features_.pauseLightroomAfterUnconfirmedSave(); }

bool AppStore::externalConfigured() { return persistence_->locations().externalConfigured(); }

}  // namespace selvarin
