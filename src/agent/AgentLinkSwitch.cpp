/*
 * Switches the agent link on and off and keeps the receiver, the folder lease, the enabled flag
 * and the stored preferences in step. Choosing a folder stores it and then starts the link through
 * the same method as a restore. An error while starting ends in failStart, which leaves the link
 * fully off with the error as its status.
 */
#include "agent/AgentLinkSwitch.h"

#include "model/ProjectRecord.h"
#include "storage/access/ActiveProjectContext.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/SelvarinAgentFailure.h"
#include "storage/files/PathText.h"
#include "storage/files/SelvarinAgentFiles.h"

namespace selvarin {

AgentLinkSwitch::AgentLinkSwitch(std::weak_ptr<AgentApplication> application, AgentLinkServices link,
                                 const platform::BookmarkService& bookmarks, FolderChooser chooser)
    : application_(std::move(application)),
      link_(std::move(link)),
      bookmarks_(&bookmarks),
      chooser_(std::move(chooser)),
      agentFolderPath_(link_.preferences->stringValue(kFolderPathKey).value_or(std::string())) {}

bool AgentLinkSwitch::agentAutoConnect() const {
    // Connecting automatically is on until the user has stored a choice.
    return link_.preferences->boolValue(kAutoConnectKey).value_or(true);
}

void AgentLinkSwitch::startAgentConnection(bool restore) {
    const auto bookmark = link_.preferences->dataValue(kFolderBookmarkKey);
    if (!bookmark) {
        failStart(std::make_exception_ptr(SelvarinAgentFailure::folder()));
        return;
    }
    // Applies to a restore only; a start the user asked for goes ahead whatever this setting says.
    if (restore && !agentAutoConnect()) return;
    const auto application = application_.lock();
    const ProjectRecord* project = application ? application->project() : nullptr;
    // With no project open a random id stands in, and the same id goes to the receiver and to the
    // preferences.
    const platform::Uuid projectID = project ? project->projectID : platform::Uuid::random();
    try {
        const platform::ResolvedBookmark resolved = bookmarks_->resolve(*bookmark);
        if (resolved.stale) throw SelvarinAgentFailure::folder();
        const bool started = bookmarks_->startAccess(resolved.path);
        if (!started) throw AccessFailure::authorization();
        auto lease = ProjectAccessLease::make(resolved.path, started);
        // The old receiver is stopped before the new one is made, so this switch never runs two.
        // The old lease is kept until the new receiver exists, or until failStart clears it.
        dropReceiver();
        auto receiver = SelvarinAutomationService::create(application_, resolved.path, projectID, true, link_);
        lease_ = std::move(lease);
        receiver_ = std::move(receiver);
        agentEnabled_ = true;
        if (application) application->setAgentStatus(kOnStatus);
        // The members are set before the start, so failStart can undo them if it throws. The
        // enabled preference is written only once the start has succeeded.
        receiver_->start();
        link_.preferences->setValue(kEnabledKey, true);
        link_.preferences->setValue(kProjectIDKey, projectID.text());
    } catch (...) {
        failStart(std::current_exception());
    }
}

void AgentLinkSwitch::chooseAgentFolder() {
    if (!chooser_) return;
    // The chooser may answer after this switch is gone, so the token is tested before `this` is
    // touched.
    const std::weak_ptr<int> alive = lifetime_;
    chooser_(kChooserTitle, kChooserMessage, [this, alive](std::optional<std::filesystem::path> folder) {
        if (alive.expired() || !folder) return;
        useChosenFolder(*folder);
    });
}

void AgentLinkSwitch::useChosenFolder(const std::filesystem::path& folder) {
    const auto application = application_.lock();
    try {
        SelvarinAgentFiles::validate(folder, false);
        if (const auto context = application ? application->activeContext() : nullptr) {
            // Compared as written, without resolving links.
            if (pathtext::covers(context->lease()->root().string(), folder.string())) {
                throw SelvarinAgentFailure::invalid();
            }
        }
        // Made before the running link is stopped, so a folder that cannot be bookmarked leaves
        // the present connection and its preferences alone.
        const std::vector<std::uint8_t> bookmark = bookmarks_->create(folder);
        stopAgentConnection();
        link_.preferences->setValue(kFolderBookmarkKey, bookmark);
        link_.preferences->setValue(kFolderPathKey, folder.string());
        agentFolderPath_ = folder.string();
    } catch (const std::exception& error) {
        if (application) application->setErrorMessage(error.what());
        return;
    }
    startAgentConnection(false);
}

void AgentLinkSwitch::stopAgentConnection() {
    // The receiver goes before the lease, because it works in the folder whose access the lease
    // holds. The stored bookmark stays, so the link can be started again without choosing a
    // folder.
    dropReceiver();
    lease_.reset();
    agentEnabled_ = false;
    if (const auto application = application_.lock()) application->setAgentStatus(kOffStatus);
    link_.preferences->setValue(kEnabledKey, false);
}

void AgentLinkSwitch::failStart(const std::exception_ptr& error) {
    dropReceiver();
    lease_.reset();
    agentEnabled_ = false;
    if (const auto application = application_.lock()) application->setAgentStatus(describeError(error));
    link_.preferences->setValue(kEnabledKey, false);
}

void AgentLinkSwitch::dropReceiver() {
    // Stopped explicitly, since resetting the pointer does not end a receiver that an operation
    // has locked at that moment.
    if (receiver_) receiver_->stop();
    receiver_.reset();
}

}  // namespace selvarin
