#include "store/inspection/RecordedSourceCheck.h"

#include "platform/MainQueue.h"
#include "platform/MainThread.h"
#include "storage/access/ActiveProjectContext.h"
#include "store/core/StoreCore.h"
#include "store/core/StoreViewState.h"

namespace selvarin {

namespace {

constexpr const char* kQueueName = "Selvarin.inspection-files";

}  // namespace

RecordedSourceCheck::RecordedSourceCheck(StoreCore& core, std::shared_ptr<imaging::ImageWorkQueue> queue)
    : core_(core), queue_(std::move(queue)), alive_(std::make_shared<RecordedSourceCheck*>(this)) {}

RecordedSourceCheck::~RecordedSourceCheck() {
    if (job_) job_->cancel();
}

const std::string* RecordedSourceCheck::known(const platform::Uuid& assetID, const std::string& relativePath) const {
    if (seenFolder_ != core_.open().activeContext.get()) return nullptr;
    const auto found = seen_.find(assetID);
    return found == seen_.end() || found->second.relativePath != relativePath ? nullptr : &found->second.fingerprint;
}

void RecordedSourceCheck::want(Files files) {
    core_.mainQueue().assertMainThread("RecordedSourceCheck::want");
    const std::shared_ptr<ActiveProjectContext> context = core_.open().activeContext;
    if (!context || !files) return;
    if (job_ && asked_ == files) return;
    if (job_) job_->cancel();
    if (!queue_) queue_ = std::make_shared<imaging::OperationWorkQueue>(kQueueName, 1);
    const std::uint64_t serial = ++serial_;
    const platform::Uuid scanRequest = core_.openRequest().scanRequest;
    const std::weak_ptr<RecordedSourceCheck*> alive = alive_;
    platform::MainQueue* mainQueue = &core_.mainQueue();
    const std::filesystem::path root = context->root();
    asked_ = files;
    // The job holds the folder's context (and so its access) until it ends, the check only weakly.
    job_ = queue_->add(
        [files, context, root, alive, mainQueue, serial, scanRequest](const imaging::ImageJob& job) {
            platform::assertNotMainThread("RecordedSourceCheck look");
            std::vector<std::string> fingerprints;
            fingerprints.reserve(files->size());
            for (const File& file : *files) {
                if (job.isCancelled()) return;
                fingerprints.push_back(sourceFingerprint(file.assetID, file.relativePath, root));
            }
            const void* folder = context.get();
            mainQueue->post([alive, serial, scanRequest, folder, files, fingerprints = std::move(fingerprints)]() mutable {
                if (const auto check = alive.lock())
                    (**check).deliver(serial, scanRequest, folder, files, std::move(fingerprints));
            });
        },
        platform::OperationPriority::low);
}

void RecordedSourceCheck::deliver(std::uint64_t serial, const platform::Uuid& scanRequest, const void* folder,
                                  const Files& files, std::vector<std::string> fingerprints) {
    // A look asked for since replaced this one: its answers are the ones to take.
    if (serial != serial_) return;
    job_.reset();
    asked_.reset();
    // Another open, or another folder, since the look was asked for: its answers describe no file shown now.
    if (core_.openRequest().scanRequest != scanRequest || core_.open().activeContext.get() != folder) return;
    if (seenFolder_ != folder) {
        seen_.clear();
        seenFolder_ = folder;
    }
    bool changed = false;
    for (std::size_t i = 0; i < files->size(); ++i) {
        const File& file = (*files)[i];
        Seen& seen = seen_[file.assetID];
        if (seen.relativePath == file.relativePath && seen.fingerprint == fingerprints[i]) continue;
        seen.relativePath = file.relativePath;
        seen.fingerprint = std::move(fingerprints[i]);
        changed = true;
    }
    if (!changed) return;
    ++generation_;
    core_.markChanged(StoreChange::inspection);
}

}  // namespace selvarin
