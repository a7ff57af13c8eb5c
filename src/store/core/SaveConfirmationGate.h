// The store's memory of projects whose last record write has an open outcome:
// the new file may or may not be on disk. While the open project is marked,
// nothing further is written for it until it is opened again and that open's
// first snapshot write succeeds. Also composes the one status line of saving.
// Main thread only, like the store that owns it; nothing here is saved.
#pragma once

#include "platform/Uuid.h"
#include "store/core/SaveStatus.h"

#include <exception>
#include <optional>
#include <string>
#include <unordered_set>

namespace selvarin {

// The state of the per-machine view position save, in this order.
enum class ViewSaveState { idle, pending, saved, failed };

// What the gate does to the rest of the store when a project is marked.
class SaveConfirmationSink {
public:
    virtual ~SaveConfirmationSink() = default;
    // The ID of the open project, none when no project is open.
    virtual std::optional<platform::Uuid> openProjectID() const = 0;
    // Cancels and forgets the scheduled portable save, if any.
    virtual void cancelScheduledPortableSave() = 0;
    // Stops automatic Lightroom sync until the save is confirmed. Never fails.
    virtual void pauseLightroomAfterUnconfirmedSave() = 0;
    virtual void showSaveError(const std::string& message) = 0;
};

class SaveConfirmationGate {
public:
    // `sink` must outlive the gate.
    explicit SaveConfirmationGate(SaveConfirmationSink& sink) : sink_(sink) {}
    SaveConfirmationGate(const SaveConfirmationGate&) = delete;
    SaveConfirmationGate& operator=(const SaveConfirmationGate&) = delete;

    // Called by every write path right after a write failed. Marks `projectID`
    // only when `error` maps to StorageFailure::unconfirmed; then cancels the
    // scheduled portable save, pauses Lightroom and shows the unconfirmed text.
    // Any other error changes nothing. Never throws.
    void noteUnconfirmedSave(const std::exception_ptr& error, const platform::Uuid& projectID) noexcept;

    // Throws StorageFailure::unconfirmed when the project (the open one when
    // none is given) is marked. Without an ID and without an open project it
    // returns.
    void requireConfirmedSave(const std::optional<platform::Uuid>& projectID = std::nullopt) const;

    // True when a project is open and it is marked.
    bool hasUnconfirmedSave() const;

    // Lifts the mark after the project's open wrote its first snapshot.
    void confirmOpened(const platform::Uuid& projectID) { unconfirmed_.erase(projectID); }

    bool isMarked(const platform::Uuid& projectID) const { return unconfirmed_.count(projectID) != 0; }
    const std::unordered_set<platform::Uuid>& unconfirmedSaveProjects() const noexcept { return unconfirmed_; }

    ViewSaveState viewSaveState() const noexcept { return viewSaveState_; }
    void setViewSaveState(ViewSaveState state) noexcept { viewSaveState_ = state; }

    // The status line shown in place of `projectSaveStatus`: an unconfirmed
    // save first, then a project failure or doubt, then a failed view save,
    // then project work in progress, then a waiting view save as a note.
    std::string saveStatus(SaveStatus projectSaveStatus) const;
    // The state of that line, decided in the same order: unconfirmed while
    // marked, then the project's failure or doubt, failed for a failed view
    // save, then the project's work in progress, pending for a waiting view
    // save, else the project status's own state.
    SaveHealth saveHealth(SaveStatus projectSaveStatus) const;

    // Whether a write's error means its outcome is unknown (StorageFailure::unconfirmed once mapped).
    static bool isUnconfirmed(const std::exception_ptr& error);

    static const char* const kViewFailedStatus;
    static const char* const kViewPendingNote;

private:
    SaveConfirmationSink& sink_;
    std::unordered_set<platform::Uuid> unconfirmed_;
    ViewSaveState viewSaveState_ = ViewSaveState::idle;
};

}  // namespace selvarin
