// The face and eye review as a slice of the store: the project-wide analysis
// run with its progress and stop, opening the review, the proposal made from
// the report under the user's policy, applying it as one undoable step
// through the store's commit path, and the AI hand-off. Its state (the
// report, the proposal, the status line, the progress and the busy flag) is
// published as `faceReview`; the sheet being shown is also published as the
// review screen's `showingFaceReview`, which the other screens read. It
// answers the store's face review link (busy, and forgetting its work when
// another project opens) and hands the Lightroom link every change of its
// busy flag. The analysis and every file step run on its worker, never on
// the main thread. Main thread only.
#pragma once

#include "faces/FaceReviewCatalog.h"
#include "faces/FaceReviewHost.h"
#include "faces/FaceReviewRun.h"
#include "faces/FaceReviewService.h"
#include "store/links/StoreHooks.h"
#include "store/links/FaceReviewControls.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace selvarin {

class FaceReviewStorage;
class ImageWork;
class ReviewNavigation;
class StoreCore;
struct StoreEnvironment;

// The header counts of the review: the photos that need a look among all
// photos of the project, before any filter.
struct FaceReviewCounts {
    std::size_t attention = 0;  // catalog rows with at least one issue
    std::size_t photos = 0;     // all catalog rows
    // "要確認 " + attention + " / " + photos + " ファイル".
    std::string text() const;
    friend bool operator==(const FaceReviewCounts&, const FaceReviewCounts&) = default;
};

// What the slice works with beside the store.
struct FaceReviewParts {
    std::shared_ptr<FaceReviewStorage> storage;  // required: the report files
    // Where the file steps run; none: the slice's own queue "Selvarin.face-review".
    std::shared_ptr<FaceReviewWorker> worker;
    // The hand-off's panels; none: every panel is answered as closed without a file.
    std::shared_ptr<FaceReviewDialogs> dialogs;
    // The analysis of one photo; none: FaceReviewAnalysis over the store's
    // folder access and image cache with the process's face engine, made on
    // the first photo analysed.
    FaceReviewRun::Analyze analyze;
    // Photos a run analyses at once; 0: one for each core of the machine.
    std::size_t analysers = 0;
    // What each run keeps loaded while it runs (FaceReviewRun::Parts); with
    // the store's own analysis and none given: the face engine's model.
    std::function<std::shared_ptr<void>()> keepLoaded;
};

// Holds the parts for the slice's lifetime: a base, so that they stand
// before the operations are made and go after them (the worker finishing
// its queue before the storage goes).
struct FaceReviewPartsHolder {
    FaceReviewParts held;
};

// The operations and the state are the service's (see FaceReviewService for
// each one's rules); the slice is its store side.
class FaceReview final : private FaceReviewPartsHolder,
                         private FaceReviewHost,
                         public FaceReviewService,
                         public FaceReviewControls {
public:
    using Parts = FaceReviewParts;

    // Throws std::invalid_argument without a storage.
    FaceReview(StoreCore& core, ReviewNavigation& navigation, ImageWork& images, Parts parts);
    // A run under way is cancelled; the worker finishes what it was given
    // (each step stops at its next check) before the slice's parts go.
    ~FaceReview() override;
    FaceReview(const FaceReview&) = delete;
    FaceReview& operator=(const FaceReview&) = delete;

    // Sets the environment's maker of this slice over `parts`, which the
    // store calls once its own slices stand.
    static void plugInto(StoreEnvironment& environment, Parts parts);
    // How the store's slices reach this one.
    StoreFaceHooks& link() noexcept { return link_; }

    // FaceReviewControls, as the service does them.
    void openFaceReview() override { FaceReviewService::openFaceReview(); }
    void closeFaceReview() override { FaceReviewService::closeFaceReview(); }

    // The number of photos the analysis covers: the open project's (0 without one).
    std::int64_t progressTotal() const;

    // The review's list of the open project as it stands, from the project,
    // the report and the proposal (the report's key reused when the proposal
    // was made from it), so that every redraw may ask for it: kept while none
    // of them changed; after a commit that replaced the project record with
    // the same photos and groups, only the rows of the photos it changed are
    // brought up to it; built again once the report or proposal changed or
    // the project changed in more than that. Valid until the next call or a
    // change of the project, report or proposal. Never fails.
    const FaceReviewCatalog& catalog() const;
    static FaceReviewCounts counts(const FaceReviewCatalog& catalog);

private:
    class Link final : public StoreFaceHooks {
    public:
        explicit Link(FaceReview& review) : review_(review) {}
        bool isFaceReviewBusy() const override { return review_.state().busy; }
        bool hasFaceCullProposal() const override { return review_.state().proposal != nullptr; }
        std::string faceReviewStatus() const override { return review_.state().status; }
        void cancelFaceWork() override { review_.forgetFaceReview(); }

    private:
        FaceReview& review_;
    };

    // FaceReviewHost
    const ProjectRecord* project() const override;
    std::shared_ptr<const ProjectRecord> projectSnapshot() const override;
    std::shared_ptr<const ActiveProjectContext> activeContext() const override;
    bool isOpeningProject() const override;
    bool isFileOperationRunning() const override;
    bool showingFinishCheck() const override;
    bool isBundledSample() const override;
    bool singletonReview() const override;
    const ProjectV12Record* v12Record() const override;
    ProjectRecord editableProject() override;
    ProjectV12Record editableHistory(const ProjectRecord& changed) override;
    std::optional<platform::Uuid> selectedGroupID() const override;
    std::vector<platform::Uuid> selectedAssetIDs() const override;
    bool commit(ProjectRecord changed, ProjectV12Record history, std::vector<platform::Uuid> changedPhotos) override;
    void setErrorMessage(std::string message) override;
    void changed() override;
    void busyChanged() override;

    StoreCore& core_;
    ReviewNavigation& navigation_;
    Link link_{*this};
    // The last catalog built, and what it was built from.
    struct BuiltCatalog {
        platform::Uuid project;  // the project assignment's generation
        std::uint64_t report = 0;
        std::uint64_t proposal = 0;
        FaceReviewCatalog catalog;
    };
    mutable std::optional<BuiltCatalog> catalog_;
};

}  // namespace selvarin
