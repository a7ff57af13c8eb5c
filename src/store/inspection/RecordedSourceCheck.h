// The photo files behind the recorded inspection verdicts, as last seen. A
// verdict carries its photo's fingerprint (path, size and modification
// time); once the photo changed or went missing the verdict no longer counts
// as confirmed. The counts the screens ask for at each store change (the
// finish check's summary, the end-of-session panel) read the fingerprints
// known here and never look at a file themselves: `want` has the listed
// files looked at on a worker queue, and the answers come back through the
// main queue, where an answer from another open or folder, or for a list
// since replaced, is dropped, and answers that differ from those known are
// installed and mark the inspection changed (one store change). Main thread
// only; the look alone runs on the queue.
#pragma once

#include "imaging/ImageWorkQueue.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace selvarin {

class StoreCore;

class RecordedSourceCheck {
public:
    // A file to look at: the photo and its path within the project's folder.
    struct File {
        platform::Uuid assetID;
        std::string relativePath;
    };
    using Files = std::shared_ptr<const std::vector<File>>;

    // Looks on `queue`; none: a queue of its own, "Selvarin.inspection-files" (one at a time).
    RecordedSourceCheck(StoreCore& core, std::shared_ptr<imaging::ImageWorkQueue> queue);
    ~RecordedSourceCheck();
    RecordedSourceCheck(const RecordedSourceCheck&) = delete;
    RecordedSourceCheck& operator=(const RecordedSourceCheck&) = delete;

    // The fingerprint last seen of the photo at `relativePath` in the open
    // folder; null when it was not looked at there (yet). Valid until the next
    // answer is installed.
    const std::string* known(const platform::Uuid& assetID, const std::string& relativePath) const;
    // Changes each time answers that differ from those known are installed.
    std::uint64_t generation() const noexcept { return generation_; }
    // Has `files` looked at in the open folder, unless a look at the same
    // list (the same pointer) is under way; a look at another list under way
    // is called off. Nothing without an open folder.
    void want(Files files);
    // Whether a look is under way (queued or running).
    bool looking() const noexcept { return job_ != nullptr; }

private:
    struct Seen {
        std::string relativePath;
        std::string fingerprint;
    };
    void deliver(std::uint64_t serial, const platform::Uuid& scanRequest, const void* folder, const Files& files,
                 std::vector<std::string> fingerprints);

    StoreCore& core_;
    std::shared_ptr<imaging::ImageWorkQueue> queue_;
    std::unordered_map<platform::Uuid, Seen> seen_;
    const void* seenFolder_ = nullptr;  // the folder (its context) the answers are of
    std::uint64_t generation_ = 0;
    std::uint64_t serial_ = 0;  // of the last look asked for
    Files asked_;               // the list of the look under way
    imaging::ImageJobHandle job_;
    // Answers posted back hold this weakly and are dropped once the check is gone.
    std::shared_ptr<RecordedSourceCheck*> alive_;
};

}  // namespace selvarin
