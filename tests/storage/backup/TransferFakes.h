// Fakes of what the record-transfer actions reach: a worker that runs each
// job on a thread of its own when the test says, the store's fields as plain
// members (every call checked to come on the main thread), dialogs that keep
// their requests until the test answers, and an adoption that makes the
// restored catalog the data folder service's selection as the real one
// does. With a manual main loop, `settle` runs everything that can run.
#pragma once

#include "platform/ManualMainLoop.h"
#include "storage/backup/TransferServices.h"

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace selvarin::testing {

class SteppedWorker final : public TransferWorker {
public:
    void run(platform::Work work) override {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(work));
    }

    // Runs the queued jobs one after another, each on a new thread joined
    // before the next. Returns how many ran.
    std::size_t runQueued() {
        std::size_t ran = 0;
        for (;;) {
            platform::Work job;
            {
                const std::lock_guard lock(mutex_);
                if (jobs_.empty()) return ran;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            std::thread thread(std::move(job));
            thread.join();
            ++ran;
        }
    }

    std::size_t pending() const {
        const std::lock_guard lock(mutex_);
        return jobs_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<platform::Work> jobs_;
};

// Turns the loop and the worker until neither has anything left.
inline void settle(platform::ManualMainLoop& loop, SteppedWorker& worker) {
    for (;;) {
        loop.runUntilIdle();
        if (worker.runQueued() == 0 && loop.pendingCount() == 0) return;
    }
}

class FakeHost final : public TransferHost {
public:
    explicit FakeHost(const platform::MainQueue& main) : main_(main) {}
    ~FakeHost() override { EXPECT_EQ(callsOffMain_, 0) << "the host was called off the main thread"; }

    // The state the actions read. The gate is closed while the busy flag is set, as the store's is.
    bool gateOpen = true;
    bool projectOpen = false;
    bool openingProject = false;
    std::optional<std::filesystem::path> projectFolder;
    std::vector<RecentProjectEntry> recents;

    // What they reported.
    std::optional<std::string> errorMessage;
    std::string activity;
    std::vector<std::string> activities;
    std::optional<std::string> storageMessage;
    bool running = false;
    std::vector<bool> runningChanges;
    std::optional<StateMigration::Progress> progress;
    std::vector<StateMigration::Progress> progressSeen;
    int recentsSet = 0;

    bool canTransferSavedRecords() const override { return onMain() && gateOpen && !running; }
    bool hasOpenProject() const override { return onMain() && projectOpen; }
    bool isOpeningProject() const override { return onMain() && openingProject; }
    bool isFileOperationRunning() const override { return onMain() && running; }
    std::optional<std::filesystem::path> openProjectFolder() const override {
        onMain();
        return projectFolder;
    }
    std::vector<RecentProjectEntry> recentProjects() const override {
        onMain();
        return recents;
    }

    void setRecentProjects(std::vector<RecentProjectEntry> entries) override {
        onMain();
        recents = std::move(entries);
        ++recentsSet;
    }
    void setErrorMessage(std::string message) override {
        onMain();
        errorMessage = std::move(message);
    }
    void setActivity(std::string text) override {
        onMain();
        activity = text;
        activities.push_back(std::move(text));
    }
    void setStorageMessage(std::string text) override {
        onMain();
        storageMessage = std::move(text);
    }
    void setFileOperationRunning(bool value) override {
        onMain();
        running = value;
        runningChanges.push_back(value);
    }
    void setTransferProgress(std::optional<StateMigration::Progress> value) override {
        onMain();
        progress = value;
        if (value) progressSeen.push_back(*value);
    }

private:
    bool onMain() const {
        if (!main_.isMainThread()) ++callsOffMain_;
        return true;
    }

    const platform::MainQueue& main_;
    mutable int callsOffMain_ = 0;
};

class FakeDialogs final : public TransferDialogs {
public:
    std::vector<LocationPanel> panels;
    std::vector<ConfirmationAlert> alerts;

    void chooseLocation(const LocationPanel& panel,
                        std::function<void(std::optional<std::filesystem::path>)> chosen) override {
        panels.push_back(panel);
        pendingPanel_ = std::move(chosen);
    }
    void confirm(const ConfirmationAlert& alert, std::function<void(bool)> answered) override {
        alerts.push_back(alert);
        pendingAlert_ = std::move(answered);
    }

    bool panelOpen() const { return static_cast<bool>(pendingPanel_); }
    bool alertOpen() const { return static_cast<bool>(pendingAlert_); }

    void choose(std::optional<std::filesystem::path> location) {
        ASSERT_TRUE(pendingPanel_) << "no panel is open";
        std::exchange(pendingPanel_, {})(std::move(location));
    }
    void answer(bool confirmed) {
        ASSERT_TRUE(pendingAlert_) << "no alert is open";
        std::exchange(pendingAlert_, {})(confirmed);
    }

private:
    std::function<void(std::optional<std::filesystem::path>)> pendingPanel_;
    std::function<void(bool)> pendingAlert_;
};

// Makes the receipt's catalog the selection of `storage`, or throws `refusal`.
class FakeAdoption final : public CatalogAdoption {
public:
    FakeAdoption(ExternalStorage& storage, const platform::BookmarkService& bookmarks, const platform::MainQueue& main)
        : storage_(storage), bookmarks_(bookmarks), main_(main) {}

    std::exception_ptr refusal;
    std::vector<CatalogHandoff::Receipt> receipts;
    bool ranOnMain = false;

    void adoptRestoredCatalog(const CatalogHandoff::Receipt& receipt) override {
        ranOnMain = ranOnMain || main_.isMainThread();
        receipts.push_back(receipt);
        if (refusal) std::rethrow_exception(refusal);
        CatalogHandoff::validateLocation(receipt);
        storage_.installSelection(StorageSelection{1, receipt.manifest.catalogID, receipt.root.string(),
                                                   receipt.identity, bookmarks_.create(receipt.root), false},
                                  ProjectAccessLease::make(receipt.root, true));
    }

private:
    ExternalStorage& storage_;
    const platform::BookmarkService& bookmarks_;
    const platform::MainQueue& main_;
};

}  // namespace selvarin::testing
