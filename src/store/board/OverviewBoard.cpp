// The overview board's state, its rebuilds and its operations.
#include "store/board/OverviewBoard.h"

#include "platform/MainQueue.h"
#include "store/core/ProjectReviewCatalog.h"
#include "store/browse/BrowseSettings.h"
#include "store/core/StoreCore.h"
#include "store/links/StoreLinks.h"
#include "store/navigation/ReviewNavigation.h"
#include "store/opening/ProjectOpening.h"

#include <algorithm>
#include <utility>

namespace selvarin {

namespace {

// An empty result compares equal to the empty projectID that a snapshot made without a project
// carries, so callers need no separate case for a closed project.
std::optional<platform::Uuid> projectIDOf(const StoreCore& core) {
    if (!core.project()) return std::nullopt;
    return core.project()->projectID;
}

}  // namespace

OverviewBoard::OverviewBoard(StoreCore& core, ReviewNavigation& navigation, BrowseSettings& browse,
                             ProjectOpening& opening, std::shared_ptr<imaging::ImageWorkQueue> snapshots)
    : core_(core),
      navigation_(navigation),
      browse_(browse),
      opening_(opening),
      queue_(std::move(snapshots)),
      alive_(std::make_shared<OverviewBoard*>(this)) {
    if (!queue_) queue_ = std::make_shared<imaging::OperationWorkQueue>("Selvarin.overview-snapshot", 1);
    // Subscribed after queue_ is known to be set, because follow() can reach rebuild(), which adds
    // to that queue without a check.
    observer_ = core_.subscribe([this](StoreChanges) { follow(); });
}

// Unsubscribing first stops further follow() calls. Dropping alive_ then makes a result that is
// already posted to the main queue fail its weak lock, so it never touches the destroyed board;
// cancelling the job alone would not stop such a result.
OverviewBoard::~OverviewBoard() {
    core_.unsubscribe(observer_);
    alive_.reset();
    if (job_) job_->cancel();
}

// The values are listed in the field order of OverviewBoardTaskKey, so a reordered or added field
// must be matched here. Anything that should cause a rebuild has to be part of this key, since
// follow() compares nothing else before it calls rebuild().
OverviewBoardTaskKey OverviewBoard::snapshotKey() const {
    return OverviewBoardTaskKey{core_.open().overviewProjectGeneration,
                                core_.links().agent().overviewEvidenceGeneration(),
                                state_.browse,
                                state_.aiFilter,
                                navigation_.state().overviewSortOrder,
                                state_.purpose == OverviewBoardPurpose::intake};
}

// After a project switch the old snapshot stays in state_ until the new one is adopted; the ID
// comparison hides its rows in the meantime. The result is a reference, either to the static empty
// list or into state_, so it must not be kept across an adoption or a change of board.
const std::vector<OverviewBoardRow>& OverviewBoard::visibleRows() const {
    static const std::vector<OverviewBoardRow> none;
    return state_.snapshot.projectID == projectIDOf(core_) ? state_.snapshot.rows : none;
}

std::string OverviewBoard::subtitle() const {
    const std::string count = std::to_string(visibleRows().size());
    if (state_.purpose == OverviewBoardPurpose::intake)
        return "全 " + count + " ファイルを読み込みました。下のボタンで選別を始めてください。";
    return std::string(rawValue(state_.browse.metadata.review)) + " ・ " + count +
           "ファイル　写真で拡大・写真以外の部分で候補へ戻ります";
}

GlobalDecisionSummary OverviewBoard::counts() const {
    const ProjectReviewCatalog* catalog = core_.reviewCatalog();
    return catalog ? catalog->global : GlobalDecisionSummary{};
}

bool OverviewBoard::showsLightbox() const {
    return state_.lightbox.has_value() && state_.snapshot.projectID == projectIDOf(core_);
}

std::optional<std::filesystem::path> OverviewBoard::rootFolder() const {
    if (!core_.open().activeContext) return std::nullopt;
    return core_.open().activeContext->root();
}

void OverviewBoard::setAIFilter(VisualCullFilter filter) {
    // Without a board there is nothing to filter, and present() would overwrite the value anyway.
    // The equality test avoids a needless publish.
    if (!state_.purpose || state_.aiFilter == filter) return;
    state_.aiFilter = filter;
    publish();
    follow();
}

void OverviewBoard::setBrowse(const BrowsePresetValue& value) {
    if (!state_.purpose || state_.browse == value) return;
    state_.browse = value;
    if (state_.purpose == OverviewBoardPurpose::session) browse_.setOverviewBrowse(value);
    publish();
    follow();
}

void OverviewBoard::resetFilters() {
    // Set before setBrowse(), whose follow() then sees both changes in one key and starts one
    // rebuild instead of two.
    state_.aiFilter = VisualCullFilter::all;
    setBrowse(BrowsePresetValue{});
    // Needed when the browse value was already the default: setBrowse() then returns early, and a
    // change of the AI filter alone would be neither published nor followed. Otherwise the key is
    // already up to date and this follow() starts no second build.
    publish();
    follow();
}

void OverviewBoard::chooseReview(BrowseReview review) {
    BrowsePresetValue value;
    value.metadata.review = review;
    state_.aiFilter = VisualCullFilter::all;
    setBrowse(value);
    publish();
    follow();
}

void OverviewBoard::openLightbox(const platform::Uuid& assetID) {
    if (!state_.purpose) return;
    state_.lightbox = OverviewLightboxSelection{assetID};
    publish();
}

void OverviewBoard::moveLightbox(std::int64_t step) {
    if (!state_.lightbox) return;
    // Steps over the rows on show, so a selection that is not among them yields no neighbour and
    // stays where it is.
    const auto next = state_.lightbox->neighbor(step, visibleRows());
    if (!next) return;
    state_.lightbox = OverviewLightboxSelection{*next};
    publish();
}

void OverviewBoard::closeLightbox() {
    if (!state_.lightbox) return;
    state_.lightbox.reset();
    publish();
}

// Only the flag that brought the board up is cleared here; follow() then reads the flags and takes
// the state down through present().
void OverviewBoard::close() {
    if (state_.purpose == OverviewBoardPurpose::session) navigation_.setShowingOverviewBoard(false);
    if (state_.purpose == OverviewBoardPurpose::intake) opening_.setShowingStartBoard(false);
    follow();
}

void OverviewBoard::startSingleShotSession() {
    navigation_.startSingleShotSession();
    close();
}

void OverviewBoard::startDuplicateSession() {
    navigation_.startDuplicateSession();
    close();
}

// Brings the board in line with the store, and can be called at any time because it acts only on
// differences. The order matters: the purpose is settled first, then stale selections and filters
// are cleared, then evidence is refreshed, and the key is taken last so that it includes all of
// these.
void OverviewBoard::follow() {
    std::optional<OverviewBoardPurpose> wanted;
    // The review board wins when both flags are set.
    if (navigation_.state().showingOverviewBoard)
        wanted = OverviewBoardPurpose::session;
    else if (opening_.state().showingStartBoard)
        wanted = OverviewBoardPurpose::intake;
    if (wanted != state_.purpose) present(wanted);
    if (!state_.purpose) return;

    // Another project closes the lightbox; a cull session that ends resets the AI filter.
    const auto projectID = projectIDOf(core_);
    if (projectID != lastProjectID_) {
        lastProjectID_ = projectID;
        if (state_.lightbox) {
            state_.lightbox.reset();
            publish();
        }
    }
    const std::optional<platform::Uuid> sessionID = core_.links().agent().currentVisualCullSessionID();
    if (sessionID != lastSessionID_) {
        lastSessionID_ = sessionID;
        if (!sessionID && state_.aiFilter != VisualCullFilter::all) {
            state_.aiFilter = VisualCullFilter::all;
            publish();
        }
    }

    // The review board loads what the agent has looked at again for each
    // project and revision it shows (a reopened board of the same revision
    // keeps what was loaded); the intake board loads nothing.
    if (state_.purpose == OverviewBoardPurpose::session) {
        const std::string evidence = evidenceKey();
        if (evidence != evidenceLoadedFor_) {
            evidenceLoadedFor_ = evidence;
            core_.links().agent().refreshVisualInspection();
        }
    }

    // Taken after the steps above, since they can change the AI filter or the evidence generation.
    // An empty lastKey_ differs from every key, so a newly presented board is always built.
    const OverviewBoardTaskKey key = snapshotKey();
    if (lastKey_ != key) rebuild(key);
}

// Joins the project ID and revision, so revision 3 gives the ID followed by "/3", and no project
// gives "none/0". A new revision of the same project therefore counts as new evidence to load.
std::string OverviewBoard::evidenceKey() const {
    const auto& project = core_.project();
    return (project ? project->projectID.text() : std::string("none")) + "/" +
           std::to_string(project ? project->revision : 0);
}

void OverviewBoard::present(std::optional<OverviewBoardPurpose> purpose) {
    // A board that goes takes its state with it; its rebuild's result is dropped.
    state_ = OverviewBoardState{};
    state_.purpose = purpose;
    if (purpose == OverviewBoardPurpose::session) state_.browse = browse_.state().overviewBrowse;
    // Forgetting the key forces a build even if the new board's key equals the old one. Clearing
    // the ticket makes adopt() refuse a result still on its way, as a posted ticket is never null.
    lastKey_.reset();
    ticket_.reset();
    if (job_) job_->cancel();
    job_.reset();
    // Recorded here so that follow() does not take the present project and session for a change
    // right after the board comes up.
    lastProjectID_ = projectIDOf(core_);
    lastSessionID_ = core_.links().agent().currentVisualCullSessionID();
    publish();
}

void OverviewBoard::rebuild(const OverviewBoardTaskKey& key) {
    // Stored before anything is published, so a follow() caused by that publish finds the key
    // unchanged and does not start the same build again.
    lastKey_ = key;
    OverviewBoardSnapshotInput input;
    input.project = core_.projectSnapshot();
    input.browse = state_.browse;
    input.aiFilter = state_.aiFilter;
    input.order = key.order;
    input.intake = key.intake;
    if (!key.intake) {
        input.session = core_.links().agent().currentVisualCullSession();
        input.inspections = core_.links().agent().currentVisualInspectionEntries();
    }
    // Only the address counts, not the value. The job's closure holds the ticket too, so its
    // address cannot be reused by a later ticket while the old result may still arrive.
    auto ticket = std::make_shared<const int>(0);
    ticket_ = ticket;
    // A fresh board starts with the loading mark set, and a rebuild that replaces another finds it
    // set already; only a rebuild after an adoption publishes here.
    if (!state_.snapshotLoading) {
        state_.snapshotLoading = true;
        publish();
    }
    const std::weak_ptr<OverviewBoard*> weak = alive_;
    platform::MainQueue& mainQueue = core_.mainQueue();
    // The previous build, if still waiting, never starts; one under way runs
    // to its end and its result is dropped.
    job_ = queue_->add(
        [input = std::move(input), ticket, weak, &mainQueue](const imaging::ImageJob&) {
            // Runs on the work queue and reads only the captured input, never the board. The
            // result goes back through the main queue because adopt() changes state_, which
            // belongs to the main thread.
            auto snapshot = std::make_shared<OverviewBoardSnapshot>(OverviewBoardSnapshot::make(input));
            mainQueue.post([weak, ticket, snapshot] {
                if (const auto alive = weak.lock()) (**alive).adopt(ticket, std::move(*snapshot));
            });
        },
        platform::OperationPriority::high);
}

void OverviewBoard::adopt(const std::shared_ptr<const int>& ticket, OverviewBoardSnapshot snapshot) {
    // If the key changes from A to B while A is being built, ticket_ already belongs to B, so A's
    // result stops here and the loading mark stays on until B arrives.
    if (ticket != ticket_) return;
    ticket_.reset();
    job_.reset();
    state_.snapshot = std::move(snapshot);
    state_.snapshotLoading = false;
    // A photo that the new filters leave out cannot stay open, since stepping from it would find
    // no position among the rows.
    if (state_.lightbox) {
        const auto& rows = state_.snapshot.rows;
        const bool kept = std::any_of(rows.begin(), rows.end(), [&](const OverviewBoardRow& row) {
            return row.entry.assetID == state_.lightbox->assetID;
        });
        if (!kept) state_.lightbox.reset();
    }
    publish();
}

void OverviewBoard::publish() { core_.markChanged(StoreChange::overviewBoard); }

}  // namespace selvarin
