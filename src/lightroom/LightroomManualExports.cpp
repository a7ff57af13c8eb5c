#include "lightroom/LightroomManualExports.h"

#include "lightroom/LightroomDecisionExport.h"
#include "lightroom/LightroomLinkExport.h"
#include "lightroom/LightroomPluginExtraction.h"
#include "platform/Error.h"
#include "storage/failures/LightroomLinkFailure.h"

#include <stdexcept>

namespace selvarin::lightroom {

namespace fs = std::filesystem;

// One accepted export: what it started with and what its background build gave.
struct LightroomManualExports::Export {
    fs::path chosen;
    ProjectRecord project;
    LightroomLinkSettings settings;
    std::shared_ptr<ActiveProjectContext> context;
    std::optional<std::string> document;
    std::exception_ptr failure;
};

LightroomManualExports::LightroomManualExports(Host host) : host_(std::move(host)) {
    if (!host_.mainQueue || !host_.files || !host_.resourceFolder || !host_.project || !host_.activeContext ||
        !host_.isBundledSample || !host_.isOpeningProject || !host_.isFileOperationRunning || !host_.settings ||
        !host_.showError || !host_.stateChanged || !host_.chooseFolder || !host_.chooseFile ||
        !host_.runInBackground) {
        throw std::invalid_argument("LightroomManualExports needs every member of its host");
    }
}

LightroomManualExports::~LightroomManualExports() { alive_.reset(); }

void LightroomManualExports::setState(bool busy, std::string status) {
    LightroomExportState next{busy, std::move(status)};
    if (next == state_) return;
    state_ = std::move(next);
    host_.stateChanged();
}

bool LightroomManualExports::canExport() const {
    return host_.project() != nullptr && host_.activeContext() != nullptr && !host_.isBundledSample() &&
           !host_.isOpeningProject() && !host_.isFileOperationRunning() && !state_.busy;
}

void LightroomManualExports::saveLightroomPlugin() {
    if (pluginSaving_) return;
    fs::path plugin;
    try {
        plugin = LightroomPluginExtraction::bundledPlugin(host_.resourceFolder());
    } catch (const std::exception& refusal) {
        host_.showError(refusal.what());
        return;
    }
    pluginSaving_ = true;
    const std::weak_ptr<bool> alive = alive_;
    host_.chooseFolder({LightroomPluginExtraction::kPanelTitle, {}}, [this, alive, plugin](std::optional<fs::path> chosen) {
        if (alive.expired()) return;
        if (!chosen) {
            pluginSaving_ = false;
            return;
        }
        platform::FileSystem* files = host_.files;
        platform::MainQueue* mainQueue = host_.mainQueue;
        host_.runInBackground([this, alive, files, mainQueue, plugin, folder = *chosen] {
            std::optional<fs::path> saved;
            std::exception_ptr failure;
            try {
                saved = LightroomPluginExtraction::save(*files, plugin, folder);
            } catch (...) {
                failure = std::current_exception();
            }
            mainQueue->post([this, alive, saved, failure] {
                if (alive.expired()) return;
                pluginSaving_ = false;
                if (failure) {
                    host_.showError(describeError(failure));
                } else {
                    setState(state_.busy, LightroomPluginExtraction::kSavedStatus + saved->string());
                }
            });
        });
    });
}

void LightroomManualExports::exportLightroomDecisions() {
    if (exportPanelOpen_ || !canExport()) return;
    const LightroomSavePanel panel{LightroomDecisionExport::kSavePanelTitle,
                                   {LightroomDecisionExport::kExtension},
                                   LightroomDecisionExport::proposedFileName(host_.project()->projectID)};
    exportPanelOpen_ = true;
    const std::weak_ptr<bool> alive = alive_;
    host_.chooseFile(panel, [this, alive](std::optional<fs::path> chosen) {
        if (alive.expired()) return;
        exportPanelOpen_ = false;
        // What held when the panel opened must hold still.
        if (!chosen || !canExport()) return;
        auto job = std::make_shared<Export>();
        job->chosen = *chosen;
        job->project = *host_.project();
        job->settings = host_.settings();
        job->context = host_.activeContext();
        try {
            LightroomDecisionExport::destination(job->chosen, job->context->root());
            job->context->validateIdentity(job->project);
        } catch (...) {
            host_.showError(describeError(std::current_exception()));
            return;
        }
        setState(true, LightroomDecisionExport::runningStatus(job->project.assets.size()));
        platform::FileSystem* files = host_.files;
        platform::MainQueue* mainQueue = host_.mainQueue;
        host_.runInBackground([this, alive, files, mainQueue, job] {
            try {
                job->document = LightroomLinkExport::document(*files, job->project, job->settings);
            } catch (...) {
                job->failure = std::current_exception();
            }
            mainQueue->post([this, alive, job] {
                if (alive.expired()) return;
                finishExport(job);
            });
        });
    });
}

void LightroomManualExports::finishExport(const std::shared_ptr<Export>& job) {
    try {
        const ProjectRecord* project = host_.project();
        if (!project || !(*project == job->project)) throw LightroomLinkFailure::changedProject();
        const std::shared_ptr<ActiveProjectContext> context = host_.activeContext();
        if (context != job->context || !context->accepting()) throw LightroomLinkFailure::changedProject();
        context->validateIdentity(job->project);
        if (job->failure) std::rethrow_exception(job->failure);
        const fs::path file = LightroomDecisionExport::destination(job->chosen, context->root());
        LightroomDecisionExport::write(*host_.files, *job->document, file);
        setState(false, LightroomDecisionExport::doneStatus(job->project.assets.size(), job->chosen));
    } catch (...) {
        setState(false, LightroomDecisionExport::kFailedStatus);
        host_.showError(describeError(std::current_exception()));
    }
}

}  // namespace selvarin::lightroom
