#include "faces/FaceReviewRun.h"

#include "faces/FaceReviewAnalysis.h"
#include "faces/FaceReviewSources.h"
#include "faces/FaceReviewStorage.h"
#include "platform/CancellationError.h"
#include "storage/access/ActiveProjectContext.h"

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

void FaceReviewRun::queue(void (FaceReviewRun::*next)()) {
    worker_.run([run = shared_from_this(), next] { (run.get()->*next)(); });
}

FaceReviewReport FaceReviewRun::baseReport(const std::optional<FaceReviewReport>& held,
                                           const std::optional<FaceReviewReport>& saved, const ProjectRecord& project,
                                           platform::Date now) {
    for (const auto* candidate : {&held, &saved})
        if (*candidate && validates(**candidate, project)) return **candidate;
    const std::string& method = FaceReviewReport::currentAlgorithm();
    for (const auto* candidate : {&held, &saved})
        if (*candidate)
            if (auto kept = FaceReviewSources::repaired(**candidate, project, method)) return std::move(*kept);
    return FaceReviewReport::empty(project, now);
}

bool FaceReviewRun::mayGoOn() const { return !cancelled_ && parts_.context->accepting(); }

void FaceReviewRun::end(Ending ending) {
    if (ended_) return;
    ended_ = true;
    replies_.ended(parts_.generation, std::move(ending));
}

void FaceReviewRun::prepare() {
    if (!mayGoOn()) return end({});
    try {
        parts_.context->validateIdentity(parts_.project);
    } catch (const std::exception&) {
        return end({false, currentMessage()});
    }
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
    base_ = baseReport(parts_.held, saved, parts_.project, parts_.now());
    parts_.held.reset();
    for (const FaceAssetReview& entry : base_.assets) reusable_.emplace(entry.id, &entry);
    result_.schemaVersion = base_.schemaVersion;
    result_.algorithm = base_.algorithm;
    result_.projectID = base_.projectID;
    result_.rootKey = base_.rootKey;
    result_.policy = base_.policy;
    result_.createdAt = parts_.now();
    result_.assets.reserve(parts_.project.assets.size());
    replies_.started(parts_.generation, result_);
    queue(parts_.project.assets.empty() ? &FaceReviewRun::finish : &FaceReviewRun::step);
}

FaceAssetReview FaceReviewRun::analyzePhoto(const AssetRecord& asset) {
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
        if (const auto earlier = reusable_.find(asset.id); earlier != reusable_.end()) return *earlier->second;
        const std::string message = currentMessage();
        result_.policy.excludedFaces.erase(asset.id);
        result_.policy.eyeConfirmations.erase(asset.id);
        delta_.reanalyzed.push_back(asset.id);
        return FaceReviewSources::failureEntry(asset, std::nullopt, message);
    }
    if (const auto earlier = reusable_.find(asset.id); earlier != reusable_.end())
        if (earlier->second->source == *stamp && FaceReviewAnalysis::canReuse(*earlier->second)) return *earlier->second;
    result_.policy.excludedFaces.erase(asset.id);
    result_.policy.eyeConfirmations.erase(asset.id);
    delta_.reanalyzed.push_back(asset.id);
    try {
        FaceAssetReview review = parts_.analyze(asset, root, [this] { return cancelled_.load(); });
        FaceReviewSources::validatedAsset(review, parts_.project, FaceReviewReport::currentAlgorithm());
        return review;
    } catch (const platform::CancellationError&) {
        throw;
    } catch (const std::exception&) {
        return FaceReviewSources::failureEntry(asset, stamp, currentMessage());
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
    try {
        FaceAssetReview entry = analyzePhoto(parts_.project.assets[i]);
        delta_.entries.push_back(entry);
        result_.assets.push_back(std::move(entry));
    } catch (const platform::CancellationError&) {
        return end({});
    }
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
