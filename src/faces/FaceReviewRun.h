// The background half of one project-wide face analysis: from the project,
// folder context and report captured when it started, it picks the report to
// build on, then takes photo after photo in the project's order (one job
// of the worker each, so that other file steps are not held up), reusing
// every result whose file is unchanged, hands the new entries back every 4
// photos and after the last, and saves the partial report every 32 photos,
// after the last and at the end, atomically and off the main thread. With
// more than one analyser, the photos after the one the worker takes are
// analysed meanwhile on threads of the run's own (as many as the analysers,
// at most twice as many photos ahead), each result taken in its turn: the
// report, the hand-backs and the saves are those of one photo after another.
// It answers through its replies, called on the worker; the main thread
// applies them only while the run is current. cancel() may be called from
// any thread: the run stops at its next check (before each photo and save,
// and inside the analysis of a photo) and saves nothing more; its analysers
// have stopped, and what it kept loaded for them is let go, before its last reply.
#pragma once

#include "faces/FaceReviewHost.h"
#include "faces/FaceReviewReport.h"
#include "model/ProjectRecord.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace selvarin {

class ActiveProjectContext;
class FaceReviewStorage;

class FaceReviewRun : public std::enable_shared_from_this<FaceReviewRun> {
public:
    static constexpr std::size_t kProgressEvery = 4;  // photos between hand-backs
    static constexpr std::size_t kSaveEvery = 32;     // photos between saves
    using Cancelled = std::function<bool()>;
    // The analysis of one photo under the folder `root`; throws
    // platform::CancellationError when `cancelled` answers true.
    using Analyze = std::function<FaceAssetReview(const AssetRecord&, const std::filesystem::path&, const Cancelled&)>;

    struct Parts {
        platform::Uuid generation;
        std::shared_ptr<const ActiveProjectContext> context;  // required
        ProjectRecord project;
        std::shared_ptr<const FaceReviewReport> held;  // the report the application holds for the project, if any
        FaceReviewStorage* storage = nullptr;  // required; used on the worker only
        Analyze analyze;                       // required
        std::function<platform::Date()> now;   // required
        // Photos analysed at once: 1 analyses each photo at its turn on the
        // worker; more analyse the photos ahead on the run's own threads.
        std::size_t analysers = 1;
        // Called when the run starts; what it gives is held until the run
        // ends (FaceEngine::keepLoaded: the engine's model stays loaded for
        // the run and goes with it). None: nothing is held.
        std::function<std::shared_ptr<void>()> keepLoaded;
    };

    // The entries added since the last hand-back, ending with photo `index`
    // of `total`; `reanalyzed`: the photos among them analysed afresh, whose
    // exclusions and eye confirmations were removed from the policy.
    struct Delta {
        std::int64_t index = 0;
        std::int64_t total = 0;
        std::vector<FaceAssetReview> entries;
        std::vector<platform::Uuid> reanalyzed;
    };

    // How the run ended: completed (every photo done and the final report
    // saved), failed with a message, or stopped (neither).
    struct Ending {
        bool completed = false;
        std::optional<std::string> failure;
    };

    struct Replies {
        // The report the run builds, with its policy and no photos yet; before any progress.
        std::function<void(const platform::Uuid&, FaceReviewReport)> started;
        std::function<void(const platform::Uuid&, Delta)> progress;
        std::function<void(const platform::Uuid&, Ending)> ended;  // once, last
    };

    // Queues the run's first step on `worker` (which must outlive the run's
    // jobs) and returns the run. Throws std::invalid_argument for missing parts.
    static std::shared_ptr<FaceReviewRun> start(Parts parts, Replies replies, FaceReviewWorker& worker);

    const platform::Uuid& generation() const noexcept { return parts_.generation; }
    const std::shared_ptr<const ActiveProjectContext>& context() const noexcept { return parts_.context; }
    const platform::Uuid& projectID() const noexcept { return parts_.project.projectID; }

    void cancel() noexcept { cancelled_ = true; }
    bool cancelled() const noexcept { return cancelled_; }

    // The report a run for `project` builds on, of `held` (the report held
    // now) and `saved` (the one in the project's file): the first that
    // validates for the project, else the first that still does once cut down
    // to it (FaceReviewSources::repaired), else an empty report made at `now`.
    static FaceReviewReport baseReport(const FaceReviewReport* held,
                                       const std::optional<FaceReviewReport>& saved, const ProjectRecord& project,
                                       platform::Date now);

    ~FaceReviewRun();
    FaceReviewRun(const FaceReviewRun&) = delete;
    FaceReviewRun& operator=(const FaceReviewRun&) = delete;

private:
    // What the analysis of one photo gave: its entry, whether it was analysed
    // afresh (its exclusions and eye confirmations go), or a stop.
    struct Outcome {
        FaceAssetReview entry;
        bool reanalyzed = false;
        bool cancelled = false;
    };
    class Lookahead;

    FaceReviewRun(Parts parts, Replies replies, FaceReviewWorker& worker);

    void prepare();
    void step();
    void finish();
    // The entry of one photo, stopped when `stop` answers true; reads only
    // what stays unchanged once the run is prepared, so any thread.
    Outcome examine(const AssetRecord& asset, const Cancelled& stop) const;
    // False when the run must stop: cancelled, or the folder no longer accepts work.
    bool mayGoOn() const;
    // Saves the report so far; false, having ended the run, when it may not or could not.
    bool save();
    void end(Ending ending);
    void queue(void (FaceReviewRun::*next)());

    Parts parts_;
    Replies replies_;
    FaceReviewWorker& worker_;
    std::atomic<bool> cancelled_{false};
    // The worker's own, touched by one job at a time.
    FaceReviewReport base_;
    std::unordered_map<platform::Uuid, const FaceAssetReview*> reusable_;
    FaceReviewReport result_;
    Delta delta_;
    std::size_t next_ = 0;
    bool ended_ = false;
    std::shared_ptr<void> kept_;  // what keepLoaded gave, from the start to the end
    // The analysers of the photos ahead, when there are more than one; last,
    // so that they have stopped before what they read goes.
    std::unique_ptr<Lookahead> ahead_;
};

}  // namespace selvarin
