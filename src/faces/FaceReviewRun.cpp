#include "faces/FaceReviewRun.h"

#include "faces/FaceReviewAnalysis.h"
#include "faces/FaceReviewSources.h"
#include "faces/FaceReviewStorage.h"
#include "platform/CancellationError.h"
#include "platform/OperationQueue.h"
#include "platform/ThreadPriority.h"
#include "storage/access/ActiveProjectContext.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <stdexcept>

namespace selvarin {
namespace {

std::string currentMessage() { return describeError(std::current_exception()); }

bool validates(const FaceReviewReport& report, const ProjectRecord& project) {
    try {
        report.validated(project);
        return true;
    } catch (const std::exception&) {
        return false;  // not usable as it is
    }
}

}  // namespace

// The photos after the one the worker takes, analysed on threads of their
// own: at most twice as many queued ahead as there are threads, started in
// the project's order and taken in it. Its threads hold no reference to the
// run; going, it stops them and waits for the one photo each may still be in.
// They run under the system's idle policy: filling every core, they give one
// up at once to any thread of ordinary priority that wakes (the window's, the
// drawing threads a paint hands its large fills to, the decoders of what is
// on screen), and take only what those leave.
class FaceReviewRun::Lookahead {
public:
    Lookahead(const FaceReviewRun& run, std::size_t threads)
        : run_(run), window_(2 * threads), queue_("Selvarin.face-analysis", static_cast<int>(threads)) {}
    ~Lookahead() {
        stopped_ = true;  // a photo under way stops at its next check
        queue_.cancelAll();
    }
    Lookahead(const Lookahead&) = delete;
    Lookahead& operator=(const Lookahead&) = delete;

    // The outcome of photo `index`, the next to be taken; waits for it.
    Outcome take(std::size_t index) {
        const std::size_t count = run_.parts_.project.assets.size();
        while (queued_ < std::min(count, index + window_)) queueNext();
        Slot slot = std::move(ahead_.front());
        ahead_.pop_front();
        slot.operation->waitUntilFinished();
        if (slot.result->failure) std::rethrow_exception(slot.result->failure);
        if (!slot.result->outcome) return Outcome{{}, false, true};  // cancelled before it started
        return std::move(*slot.result->outcome);
    }

private:
    struct Result {
        std::optional<Outcome> outcome;
        std::exception_ptr failure;  // what escaped the analysis, rethrown at the photo's turn as on the worker
    };
    struct Slot {
        platform::OperationHandle operation;
        std::shared_ptr<Result> result;
    };

    void queueNext() {
        const AssetRecord* asset = &run_.parts_.project.assets[queued_++];
        auto result = std::make_shared<Result>();
        auto operation = queue_.add([this, asset, result](const platform::Operation&) {
            platform::runCurrentThreadAtIdlePriority();
            try {
                result->outcome = run_.mayGoOn() && !stopped_
                                      ? run_.examine(*asset, [this] { return stopped_ || run_.cancelled(); })
                                      : Outcome{{}, false, true};
            } catch (...) {
                result->failure = std::current_exception();
            }
        });
        ahead_.push_back(Slot{std::move(operation), std::move(result)});
    }

    const FaceReviewRun& run_;
    const std::size_t window_;
    std::atomic<bool> stopped_{false};
    std::deque<Slot> ahead_;  // the photos queued and not yet taken, from the next one on
    std::size_t queued_ = 0;  // photos queued so far
    platform::OperationQueue queue_;  // last: its threads stop before the rest goes
};

std::shared_ptr<FaceReviewRun> FaceReviewRun::start(Parts parts, Replies replies, FaceReviewWorker& worker) {
    if (!parts.context || !parts.storage || !parts.analyze || !parts.now || !replies.started || !replies.progress ||
        !replies.ended)
        throw std::invalid_argument("FaceReviewRun needs its context, storage, analyser, clock and replies");
    std::shared_ptr<FaceReviewRun> run(new FaceReviewRun(std::move(parts), std::move(replies), worker));
    run->queue(&FaceReviewRun::prepare);
    return run;
}

FaceReviewRun::FaceReviewRun(Parts parts, Replies replies, FaceReviewWorker& worker)
    : parts_(std::move(parts)), replies_(std::move(replies)), worker_(worker) {}

FaceReviewRun::~FaceReviewRun() { ahead_.reset(); }

void FaceReviewRun::queue(void (FaceReviewRun::*next)()) {
    worker_.run([run = shared_from_this(), next] { (run.get()->*next)(); });
}

FaceReviewReport FaceReviewRun::baseReport(const FaceReviewReport* held,
                                           const std::optional<FaceReviewReport>& saved, const ProjectRecord& project,
                                           platform::Date now) {
    const FaceReviewReport* candidates[] = {held, saved ? &*saved : nullptr};
    for (const FaceReviewReport* candidate : candidates)
        if (candidate && validates(*candidate, project)) return *candidate;
    const std::string& method = FaceReviewReport::currentAlgorithm();
    for (const FaceReviewReport* candidate : candidates)
        if (candidate)
            if (auto kept = FaceReviewSources::repaired(*candidate, project, method)) return std::move(*kept);
    return FaceReviewReport::empty(project, now);
}

bool FaceReviewRun::mayGoOn() const { return !cancelled_ && parts_.context->accepting(); }

void FaceReviewRun::end(Ending ending) {
    if (ended_) return;
    ended_ = true;
    ahead_.reset();  // no photo is analysed after the last reply
    kept_.reset();   // nor is anything kept loaded for them
    replies_.ended(parts_.generation, std::move(ending));
}

void FaceReviewRun::prepare() {
    if (!mayGoOn()) return end({});
    try {
        parts_.context->validateIdentity(parts_.project);
    } catch (const std::exception&) {
        return end({false, currentMessage()});
    }
    if (parts_.keepLoaded) kept_ = parts_.keepLoaded();
    // A run that starts without a usable report in hand builds on the saved
    // one, so that no partial save replaces the user's confirmations.
    std::optional<FaceReviewReport> saved;
    if (!(parts_.held && validates(*parts_.held, parts_.project))) {
        try {
            saved = parts_.storage->loadUnvalidated(parts_.project.projectID);
        } catch (const std::exception&) {
            saved.reset();  // an unreadable file gives nothing to build on; the run's saves replace it
        }
    }
    base_ = baseReport(parts_.held.get(), saved, parts_.project, parts_.now());
    parts_.held.reset();
    for (const FaceAssetReview& entry : base_.assets) reusable_.emplace(entry.id, &entry);
    result_.schemaVersion = base_.schemaVersion;
    result_.algorithm = base_.algorithm;
    result_.projectID = base_.projectID;
    result_.rootKey = base_.rootKey;
    result_.policy = base_.policy;
    result_.createdAt = parts_.now();
    result_.assets.reserve(parts_.project.assets.size());
    if (parts_.analysers > 1 && parts_.project.assets.size() > 1)
        ahead_ = std::make_unique<Lookahead>(*this, std::min(parts_.analysers, parts_.project.assets.size()));
    replies_.started(parts_.generation, result_);
    queue(parts_.project.assets.empty() ? &FaceReviewRun::finish : &FaceReviewRun::step);
}

FaceReviewRun::Outcome FaceReviewRun::examine(const AssetRecord& asset, const Cancelled& stop) const {
    const std::filesystem::path root = parts_.context->root();
    std::optional<FaceSourceStamp> stamp;
    try {
        stamp = FaceSourceStamp::read(asset, root);
    } catch (const std::exception&) {
        // A photo missing or moved is this photo's failure, not the run's.
        // Nothing of it could be looked at: its earlier result stays as it was,
        // with the user's eye confirmations and face exclusions of its faces,
        // so that a file that comes back unchanged is reused with them. (Its
        // stamp no longer matches while it is away, so no proposal rests on it.)
        if (const auto earlier = reusable_.find(asset.id); earlier != reusable_.end()) return {*earlier->second, false, false};
        return {FaceReviewSources::failureEntry(asset, std::nullopt, currentMessage()), true, false};
    }
    if (const auto earlier = reusable_.find(asset.id); earlier != reusable_.end())
        if (earlier->second->source == *stamp && FaceReviewAnalysis::canReuse(*earlier->second)) return {*earlier->second, false, false};
    try {
        FaceAssetReview review = parts_.analyze(asset, root, stop);
        FaceReviewSources::validatedAsset(review, parts_.project, FaceReviewReport::currentAlgorithm());
        return {std::move(review), true, false};
    } catch (const platform::CancellationError&) {
        return {{}, true, true};
    } catch (const std::exception&) {
        return {FaceReviewSources::failureEntry(asset, stamp, currentMessage()), true, false};
    }
}

bool FaceReviewRun::save() {
    if (!mayGoOn()) {
        end({});
        return false;
    }
    try {
        parts_.storage->save(result_, parts_.project);
    } catch (const std::exception&) {
        end({false, currentMessage()});
        return false;
    }
    return true;
}

void FaceReviewRun::step() {
    if (!mayGoOn()) return end({});
    const std::size_t i = next_++;
    const std::size_t count = parts_.project.assets.size();
    const AssetRecord& asset = parts_.project.assets[i];
    Outcome outcome = ahead_ ? ahead_->take(i) : examine(asset, [this] { return cancelled_.load(); });
    if (outcome.cancelled) return end({});
    if (outcome.reanalyzed) {
        result_.policy.excludedFaces.erase(asset.id);
        result_.policy.eyeConfirmations.erase(asset.id);
        delta_.reanalyzed.push_back(asset.id);
    }
    delta_.entries.push_back(outcome.entry);
    result_.assets.push_back(std::move(outcome.entry));
    const bool last = i + 1 == count;
    if (i % kProgressEvery == 0 || last) {
        delta_.index = static_cast<std::int64_t>(i);
        delta_.total = static_cast<std::int64_t>(count);
        replies_.progress(parts_.generation, std::move(delta_));
        delta_ = {};
    }
    if ((i % kSaveEvery == 0 || last) && !save()) return;
    queue(last ? &FaceReviewRun::finish : &FaceReviewRun::step);
}

void FaceReviewRun::finish() {
    if (!mayGoOn()) return end({});
    try {
        parts_.context->validateIdentity(parts_.project);
    } catch (const std::exception&) {
        return end({false, currentMessage()});
    }
    if (!save()) return;
    end({true, std::nullopt});
}

}  // namespace selvarin
