/*
 * Answers what the face review sheet shows and turns its gestures into calls on the store's
 * slices. refresh() filters the catalog into visible_ and the matching ids_. The arrows, the
 * position text and the right pane all resolve their photo against those ids, so they follow the
 * list as of the last refresh. Texts about the report, the proposal and the project are read live
 * from the slices. Policy edits funnel through changePolicy(), and the agent commands tolerate a
 * null link. The row pointers in visible_ belong to the catalog, so call refresh() after a store
 * change, before reading rows.
 */
#include "faces/sheet/FaceReviewSheetModel.h"

#include "faces/store/FaceReview.h"
#include "storage/access/ActiveProjectContext.h"
#include "store/core/StoreCore.h"
#include "store/decisions/ReviewDecisions.h"
#include "store/navigation/ReviewNavigation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace selvarin {
namespace {

// `value` with `decimals` places, independent of the locale the interface sets.
std::string fixed(double value, int decimals) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal separator is a point even where the interface
    // language would print a comma. With 1 decimal, 72.34 becomes "72.3".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the string is built from the range up to result.ptr
    // and not from the buffer alone.
    return std::string(buffer, result.ptr);
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
}

}  // namespace

// Twelve decisions of which three keep give "提案 12ショット／採用 3".
std::string FaceReviewProposalSummary::text() const {
    return "提案 " + std::to_string(shots) + "ショット／採用 " + std::to_string(keeps);
}

FaceReviewSheetModel::FaceReviewSheetModel(FaceReviewSheetSlices slices) : slices_(slices) {}

void FaceReviewSheetModel::shown() {
    refresh();
    setAssetID(sheetCurrent());
}

void FaceReviewSheetModel::refresh() {
    const FaceReviewCatalog& catalog = slices_.review.catalog();
    // The file-name search goes to the catalog together with the reason filter and the
    // pending-only switch; the metadata filter is then checked row by row on what comes back.
    std::vector<const FaceReviewRow*> rows = catalog.visible(filter_, pendingOnly_, metadata_.search);
    // The metadata filter checks itself: an invalid one passes no photo.
    const bool metadataValid = metadata_.isValid();
    std::erase_if(rows, [&](const FaceReviewRow* row) { return !metadataValid || !metadata_.matches(row->asset); });
    // The ids are copied out because the next comparison needs something that outlasts the old row
    // pointers, which may already be stale when the store has changed.
    std::vector<platform::Uuid> ids;
    ids.reserve(rows.size());
    for (const FaceReviewRow* row : rows) ids.push_back(row->id());
    // The pointers are replaced on every refresh, even when the same photos are listed, since the
    // catalog's rows may have been rebuilt behind them.
    visible_ = std::move(rows);
    // The comparison covers order as well as membership, so a re-sorted list also counts as
    // changed. built_ makes the first run count as a change even when the list is empty.
    const bool listChanged = !built_ || ids != ids_;
    built_ = true;
    ids_ = std::move(ids);
    // An unchanged list leaves the choice and the chosen face alone. If B is chosen in A, B, C and
    // the list becomes A, C, the choice moves to A and the chosen face is dropped.
    if (listChanged) setAssetID(FaceReviewNavigation::resolved(assetID_, ids_));
}

// Every change of the chosen photo passes through here, which is what keeps the chosen face tied
// to its photo.
void FaceReviewSheetModel::setAssetID(const std::optional<platform::Uuid>& id) {
    // Choosing the same photo again returns early and so keeps the chosen face.
    if (id == assetID_) return;
    assetID_ = id;
    // A face's number only has meaning within its own photo; kept across a change, it would mark
    // an unrelated face in the next one.
    selectedFace_.reset();
}

void FaceReviewSheetModel::select(const std::optional<platform::Uuid>& assetID) { setAssetID(assetID); }

void FaceReviewSheetModel::setSearch(const std::string& text) {
    metadata_.search = text;
    refresh();
}

// Counterpart of setBrowseValue(). The scope and the category are constants here and are not read
// back when a value is written.
BrowsePresetValue FaceReviewSheetModel::browseValue() const {
    BrowsePresetValue value;
    value.scope = BrowseScope::faces;
    value.metadata = metadata_;
    value.category = "すべて";
    value.reason = std::string(rawValue(filter_));
    value.pendingOnly = pendingOnly_;
    return value;
}

void FaceReviewSheetModel::setBrowseValue(const BrowsePresetValue& value) {
    metadata_ = value.metadata;
    // A reason text that names no filter falls back to all, so a preset with an unknown reason
    // still lists photos instead of failing.
    filter_ = fromRawValue<FaceReviewFilter>(value.reason).value_or(FaceReviewFilter::all);
    pendingOnly_ = value.pendingOnly;
    // All three fields are set before the single rebuild, so no list is built from a mix of old
    // and new filters.
    refresh();
}

// --- The photo list ---------------------------------------------------------------------------

std::optional<platform::Uuid> FaceReviewSheetModel::sheetCurrent() const {
    // The main window's active photo counts only while the sheet has no choice of its own.
    // listCurrent() leaves it out, so the two can differ as long as assetID_ is empty.
    const std::optional<platform::Uuid> preferred = assetID_ ? assetID_ : slices_.core.activeAssetID();
    return FaceReviewNavigation::resolved(preferred, ids_);
}

std::optional<platform::Uuid> FaceReviewSheetModel::listCurrent() const {
    return FaceReviewNavigation::resolved(assetID_, ids_);
}

bool FaceReviewSheetModel::canGoPrevious() const { return FaceReviewNavigation::canGoPrevious(assetID_, ids_); }
bool FaceReviewSheetModel::canGoNext() const { return FaceReviewNavigation::canGoNext(assetID_, ids_); }
// Both steps go through setAssetID(), so moving to another photo also clears the chosen face.
void FaceReviewSheetModel::previous() { setAssetID(FaceReviewNavigation::previous(assetID_, ids_)); }
void FaceReviewSheetModel::next() { setAssetID(FaceReviewNavigation::next(assetID_, ids_)); }

std::string FaceReviewSheetModel::positionText() const { return FaceReviewNavigation::positionText(assetID_, ids_); }

// The first number dates from the last refresh, the second is read from the project now; without a
// project it is 0.
std::string FaceReviewSheetModel::listCountText() const {
    const auto& project = slices_.core.project();
    const std::size_t photos = project ? project->assets.size() : 0;
    return std::to_string(visible_.size()) + " / " + std::to_string(photos) + " ファイル";
}

FaceReviewRowLines FaceReviewSheetModel::rowLines(const FaceReviewRow& row) {
    FaceReviewRowLines lines;
    lines.name = row.asset.originalName;
    // The decision and the analysis state share one line, for example "採用 検出3人", or "未判定 未解析" for
    // a photo with neither.
    lines.detail = decisionTitle(row.asset.review) + " " +
                   (row.analysis ? detectedText(*row.analysis) : std::string(FaceReviewSheetText::kNotAnalyzedRow));
    // Only the first issue fits the row; reasonLines() and hiddenReasonLines() give the full set
    // in the detail pane.
    if (!row.issues.empty()) lines.issue = row.issues.front().message;
    if (row.proposal) {
        lines.proposal = std::string(FaceReviewSheetText::kProposalPrefix) + decisionTitle(row.proposal->review);
        lines.proposalKeeps = row.proposal->review == ReviewState::keep;
    }
    return lines;
}

// --- The header -------------------------------------------------------------------------------

std::string FaceReviewSheetModel::projectName() const {
    const auto& project = slices_.core.project();
    return project ? project->originalProjectName : std::string();
}

bool FaceReviewSheetModel::busy() const { return slices_.review.state().busy; }

const std::string& FaceReviewSheetModel::status() const { return slices_.review.state().status; }

std::string FaceReviewSheetModel::countsText() const {
    return FaceReview::counts(slices_.review.catalog()).text();
}

std::int64_t FaceReviewSheetModel::progressValue() const { return slices_.review.state().progress; }

// The floor of 1 keeps the total usable as a divisor when there are no photos to count.
std::int64_t FaceReviewSheetModel::progressTotal() const { return std::max<std::int64_t>(slices_.review.progressTotal(), 1); }

// A report without assets gives a proposal nothing to work from, so it counts the same as no
// report.
bool FaceReviewSheetModel::canPropose() const {
    const auto& report = slices_.review.state().report;
    return report && !report->assets.empty();
}

std::optional<std::string> FaceReviewSheetModel::groupingRepairLine() const {
    const auto& project = slices_.core.project();
    if (!project || !slices_.agent) return std::nullopt;
    const std::optional<FaceReviewGroupingRepair> plan = slices_.agent->groupingRepair();
    // A plan made for another project is treated as no plan; its counts would describe photos that
    // are not open.
    if (!plan || plan->projectID != project->projectID) return std::nullopt;
    // A finished plan reads as saved whatever its revision. An unfinished one can be continued
    // only at the project's current revision: with the plan at 7 and the project at 8 it reads as
    // a past comparison.
    const char* state = plan->finished                       ? "保存した比較記録"
                        : project->revision == plan->revision ? "途中記録・チャットで続行"
                                                              : "過去の比較";
    return std::string("類似グループ（") + state + "）：全体 " + std::to_string(plan->overviewPhotos) + "/" +
           std::to_string(plan->shots) + "枚・詳細 " + std::to_string(plan->decisions) + "/" +
           std::to_string(plan->detailPairs) + "組・要確認" + std::to_string(plan->uncertain) +
           "組。採否・編集はそのまま。";
}

// These four commands only forward to the store. Their outcome is not returned here; it is seen by
// reading the slice's state again and calling refresh().
void FaceReviewSheetModel::analyze() { slices_.review.analyzeAllFaces(); }
void FaceReviewSheetModel::stop() { slices_.review.stopFaceReview(); }
void FaceReviewSheetModel::propose() { slices_.review.createFaceCullProposal(); }
void FaceReviewSheetModel::close() { slices_.review.closeFaceReview(); }

// --- The right pane ---------------------------------------------------------------------------

const FaceReviewRow* FaceReviewSheetModel::detailRow() const {
    // Rows can be listed without an open folder, but the detail needs the folder's root to reach
    // the photo file.
    if (!slices_.core.open().activeContext) return nullptr;
    const std::optional<platform::Uuid> current = sheetCurrent();
    if (!current) return nullptr;
    for (const FaceReviewRow* row : visible_)
        if (row->id() == *current) return row;
    return nullptr;
}

std::filesystem::path FaceReviewSheetModel::root() const {
    const auto& context = slices_.core.open().activeContext;
    return context ? context->root() : std::filesystem::path();
}

std::string FaceReviewSheetModel::decisionTitle(ReviewState review) {
    switch (review) {
        case ReviewState::keep: return "採用";
        case ReviewState::reject: return "不採用";
        case ReviewState::hold: return "保留";
        // The switch has no default, so a compiler that warns about unhandled enumerators points
        // here when a new state is added; until then it would read as "未判定".
        case ReviewState::unreviewed: break;
    }
    return "未判定";
}

std::string FaceReviewSheetModel::detailStatus(const AssetRecord& asset) {
    if (asset.review == ReviewState::unreviewed) return FaceReviewSheetText::kUndecided;
    return "既存の" + decisionTitle(asset.review) + "を保護";
}

std::vector<std::string> FaceReviewSheetModel::reasonLines(const FaceReviewRow& row) {
    if (row.issues.empty()) return {FaceReviewSheetText::kNoReasons};
    // With five or more, four stand out and the rest wait behind the disclosure.
    const std::size_t shown = row.issues.size() > kReasonsShown ? kReasonsShown : row.issues.size();
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < shown; ++i) lines.push_back("• " + row.issues[i].message);
    return lines;
}

// Continues exactly where reasonLines() stops. With six issues, that one gives indexes 0 to 3,
// this one gives 4 and 5, and the title reads "残り2件も見る". With four or fewer, this is empty and
// there is no title.
std::vector<std::string> FaceReviewSheetModel::hiddenReasonLines(const FaceReviewRow& row) {
    std::vector<std::string> lines;
    if (row.issues.size() <= kReasonsShown) return lines;
    for (std::size_t i = kReasonsShown; i < row.issues.size(); ++i) lines.push_back("• " + row.issues[i].message);
    return lines;
}

std::optional<std::string> FaceReviewSheetModel::hiddenReasonsTitle(const FaceReviewRow& row) {
    if (row.issues.size() <= kReasonsShown) return std::nullopt;
    return "残り" + std::to_string(row.issues.size() - kReasonsShown) + "件も見る";
}

std::string FaceReviewSheetModel::detectedText(const FaceAssetReview& analysis) {
    return "検出" + std::to_string(analysis.detectedFaceCount) + "人";
}

std::optional<std::string> FaceReviewSheetModel::failureText(const FaceAssetReview& analysis) {
    if (!analysis.failure) return std::nullopt;
    return "解析失敗：" + *analysis.failure;
}

std::optional<std::string> FaceReviewSheetModel::scoreText(const FaceCullDecision& decision) {
    if (!decision.score) return std::nullopt;
    return "撮影品質の参考値 " + fixed(*decision.score, 1) + " / 100";
}

// --- Face cards -------------------------------------------------------------------------------

bool FaceReviewSheetModel::excluded(const AssetRecord& asset, std::int64_t face) const {
    // Without a report there is no policy, and every face counts as included.
    const auto& report = slices_.review.state().report;
    if (!report) return false;
    // find() is used because operator[] would insert an entry and cannot be called on the const
    // report.
    const auto entry = report->policy.excludedFaces.find(asset.id);
    if (entry == report->policy.excludedFaces.end()) return false;
    return std::find(entry->second.begin(), entry->second.end(), face) != entry->second.end();
}

// None means nobody has judged this face; HumanEyeConfirmation::unknown is a stored judgement with
// its own text. Callers must keep the two apart.
std::optional<HumanEyeConfirmation> FaceReviewSheetModel::confirmation(const AssetRecord& asset,
                                                                       std::int64_t face) const {
    const auto& report = slices_.review.state().report;
    if (!report) return std::nullopt;
    const auto photo = report->policy.eyeConfirmations.find(asset.id);
    if (photo == report->policy.eyeConfirmations.end()) return std::nullopt;
    const auto entry = photo->second.find(face);
    if (entry == photo->second.end()) return std::nullopt;
    return entry->second;
}

// Ids count from 0 and titles from 1, so face 0 shows as "顔 1". faceIdentifier() keeps the raw id,
// so the two numbers differ by one for the same face.
std::string FaceReviewSheetModel::faceTitle(std::int64_t face) { return "顔 " + std::to_string(face + 1); }

std::string FaceReviewSheetModel::faceIdentifier(const platform::Uuid& asset, std::int64_t face) {
    return "faceReview.face." + asset.text() + "." + std::to_string(face);
}

std::string FaceReviewSheetModel::eyeLabel(EyeEstimate estimate) {
    switch (estimate) {
        case EyeEstimate::openLikely: return "開眼の傾向";
        case EyeEstimate::closedPossible: return "閉眼の可能性";
        case EyeEstimate::uncertain: return "要確認";
        case EyeEstimate::notVisible: break;
    }
    return "判定不能";
}

// Uncertain and not visible share the caution colour and are told apart only by eyeLabel();
// neither may borrow the colour of open eyes.
SelvarinColorRole FaceReviewSheetModel::eyeRole(EyeEstimate estimate) {
    switch (estimate) {
        case EyeEstimate::openLikely: return SelvarinColorRole::keep;
        case EyeEstimate::closedPossible: return SelvarinColorRole::reject;
        case EyeEstimate::uncertain:
        case EyeEstimate::notVisible: break;
    }
    return SelvarinColorRole::caution;
}

std::string FaceReviewSheetModel::confirmationText(HumanEyeConfirmation confirmation) {
    switch (confirmation) {
        case HumanEyeConfirmation::open: return "人が開眼を確認";
        case HumanEyeConfirmation::closed: return "人が閉眼を確認";
        case HumanEyeConfirmation::unknown: break;
    }
    return "人が要確認に指定";
}

std::string FaceReviewSheetModel::qualityText(const FaceReviewFace& face) {
    // A missing quality is spelled out on the card, while a missing detail measure yields none
    // from detailText().
    if (!face.captureQuality) return FaceReviewSheetText::kUnknownQuality;
    // The stored value is a fraction: 0.87 shows as 87.
    return "撮影品質 " + fixed(*face.captureQuality * 100, 0);
}

std::optional<std::string> FaceReviewSheetModel::detailText(const FaceReviewFace& face) {
    if (!face.detailMeasure) return std::nullopt;
    return "精細度 " + fixed(*face.detailMeasure, 0);
}

// The single way from the sheet to the policy. The callbacks below capture ids and values by copy,
// so they hold no reference to the caller's asset.
void FaceReviewSheetModel::changePolicy(const std::function<void(FaceReviewPolicy&)>& change) {
    slices_.review.changeFaceReviewPolicy(change);
}

void FaceReviewSheetModel::confirmEyes(const AssetRecord& asset, std::int64_t face,
                                       HumanEyeConfirmation confirmation) {
    const platform::Uuid photo = asset.id;
    changePolicy([photo, face, confirmation](FaceReviewPolicy& policy) {
        // operator[] creates the photo's map and the face's entry when absent, and a later
        // judgement replaces the earlier one.
        policy.eyeConfirmations[photo][face] = confirmation;
    });
}

void FaceReviewSheetModel::clearConfirmation(const AssetRecord& asset, std::int64_t face) {
    const platform::Uuid photo = asset.id;
    // The photo's map stays, even when emptied; the save happens all the same.
    changePolicy([photo, face](FaceReviewPolicy& policy) {
        const auto entry = policy.eyeConfirmations.find(photo);
        // find() avoids creating an empty map for a photo that never had a judgement.
        if (entry != policy.eyeConfirmations.end()) entry->second.erase(face);
    });
}

void FaceReviewSheetModel::toggleExclusion(const AssetRecord& asset, std::int64_t face) {
    const platform::Uuid photo = asset.id;
    // Judged from the report on screen at the moment of the choice.
    const bool wasExcluded = excluded(asset, face);
    // The callback follows the state captured above and does not look it up again, so the result
    // is the opposite of what the user saw when choosing.
    changePolicy([photo, face, wasExcluded](FaceReviewPolicy& policy) {
        // The set drops duplicates and sorts the numbers. Adding face 2 to 3, 1 stores 1, 2, 3;
        // removing the last face stores an empty list, which excluded() reads as no exclusion.
        std::set<std::int64_t> numbers;
        if (const auto entry = policy.excludedFaces.find(photo); entry != policy.excludedFaces.end())
            numbers.insert(entry->second.begin(), entry->second.end());
        if (wasExcluded)
            numbers.erase(face);
        else
            numbers.insert(face);
        policy.excludedFaces[photo] = std::vector<std::int64_t>(numbers.begin(), numbers.end());
    });
}

// --- The policy block -------------------------------------------------------------------------

FaceReviewPolicyValues FaceReviewSheetModel::policy(const AssetRecord& asset) const {
    FaceReviewPolicyValues values;
    const auto& report = slices_.review.state().report;
    // The defaults stand without a report: expected count 0, closed eyes not allowed, one pick.
    if (!report) return values;
    const FaceReviewPolicy& policy = report->policy;
    // These two settings are keyed by group, so all photos of a group show and change the same
    // values; picksPerGroup is one number for the whole report.
    if (const auto e = policy.expectedFaces.find(asset.groupID); e != policy.expectedFaces.end())
        values.expectedFaces = e->second;
    if (const auto a = policy.allowClosedEyes.find(asset.groupID); a != policy.allowClosedEyes.end())
        values.allowClosedEyes = a->second;
    values.picksPerGroup = policy.picksPerGroup;
    return values;
}

std::string FaceReviewSheetModel::expectedFacesText(std::int64_t value) {
    return "想定人数：" + std::to_string(value) + "（0＝候補内の最大検出数）";
}

std::string FaceReviewSheetModel::picksText(std::int64_t value) {
    return "候補ごとの推薦：最大" + std::to_string(value) + "ショット";
}

void FaceReviewSheetModel::setExpectedFaces(const AssetRecord& asset, std::int64_t value) {
    // 200 is stored as 128 and -3 as 0, where 0 means that the largest detected count among the
    // candidates is used.
    const std::int64_t count = std::clamp<std::int64_t>(value, 0, kMaximumExpectedFaces);
    const platform::Uuid group = asset.groupID;
    changePolicy([group, count](FaceReviewPolicy& policy) { policy.expectedFaces[group] = count; });
}

void FaceReviewSheetModel::setAllowClosedEyes(const AssetRecord& asset, bool on) {
    const platform::Uuid group = asset.groupID;
    changePolicy([group, on](FaceReviewPolicy& policy) { policy.allowClosedEyes[group] = on; });
}

void FaceReviewSheetModel::setPicksPerGroup(std::int64_t value) {
    // At least one pick remains: 0 is stored as 1, and 9 as 5.
    const std::int64_t picks = std::clamp(value, kMinimumPicks, kMaximumPicks);
    changePolicy([picks](FaceReviewPolicy& policy) { policy.picksPerGroup = picks; });
}

// --- The footer -------------------------------------------------------------------------------

std::optional<FaceReviewProposalSummary> FaceReviewSheetModel::proposalSummary() const {
    const auto& proposal = slices_.review.state().proposal;
    if (!proposal) return std::nullopt;
    FaceReviewProposalSummary summary;
    summary.shots = proposal->decisions.size();
    // Holds appear only in the total. Two keeps, two holds and one reject give 5 shots, 2 keeps
    // and hasReject set.
    for (const FaceCullDecision& decision : proposal->decisions) {
        if (decision.review == ReviewState::keep) ++summary.keeps;
        if (decision.review == ReviewState::reject) summary.hasReject = true;
    }
    return summary;
}

bool FaceReviewSheetModel::applyEnabled() const {
    const auto& proposal = slices_.review.state().proposal;
    // Applying waits until the analysis is idle and is off for the bundled sample. It is also off
    // during a singleton review, whose draft it would disturb.
    if (!proposal || slices_.core.isBundledSample() || busy() || singletonReview()) return false;
    // At least one decision must be eligible under the current toggles. A proposal of holds alone
    // enables the button only once includeHolds_ is on.
    return std::any_of(proposal->decisions.begin(), proposal->decisions.end(), [&](const FaceCullDecision& d) {
        return d.review == ReviewState::keep || (d.review == ReviewState::hold && includeHolds_) ||
               (d.review == ReviewState::reject && includeRejects_);
    });
}

void FaceReviewSheetModel::apply() { slices_.review.applyFaceCullProposal(includeHolds_, includeRejects_, std::nullopt); }

bool FaceReviewSheetModel::undoEnabled() const {
    // Only the last history entry is examined. If some other operation was recorded after the
    // approval, this button is off, so it cannot take back something the sheet did not do.
    const auto& record = slices_.core.open().v12Record;
    return record && !record->undoHistory.empty() &&
           startsWith(record->undoHistory.back().label, FaceReviewSheetText::kUndoLabelPrefix);
}

void FaceReviewSheetModel::undo() { slices_.decisions.undoReview(); }

bool FaceReviewSheetModel::singletonReview() const { return slices_.core.workflowInForce().singletonReview; }

void FaceReviewSheetModel::returnToComparison() { slices_.navigation.startDuplicateSession(); }

// --- The agent menu ---------------------------------------------------------------------------

std::string FaceReviewSheetModel::agentStatus() const {
    return slices_.agent ? slices_.agent->agentStatus() : std::string(FaceReviewSheetText::kNoAgentLink);
}

std::string FaceReviewSheetModel::agentFolderPath() const {
    return slices_.agent ? slices_.agent->agentFolderPath() : std::string();
}

// Without a link this answers true, and setAgentAutoConnect() then has no effect.
bool FaceReviewSheetModel::agentAutoConnect() const { return !slices_.agent || slices_.agent->agentAutoConnect(); }

void FaceReviewSheetModel::setAgentAutoConnect(bool on) {
    if (slices_.agent) slices_.agent->setAgentAutoConnect(on);
}

// The folder can be chosen only while the agent is not enabled, so it is not swapped under a
// running connection.
bool FaceReviewSheetModel::chooseFolderEnabled() const { return slices_.agent && !slices_.agent->agentEnabled(); }

void FaceReviewSheetModel::addAgentPhotoLibrary() {
    if (slices_.agent) slices_.agent->addAgentPhotoLibrary();
}

void FaceReviewSheetModel::exportCullingPackage() {
    if (slices_.agent) slices_.agent->exportCullingPackage();
}

void FaceReviewSheetModel::chooseAgentFolder() {
    // The condition also proves that the link is not null before it is dereferenced.
    if (chooseFolderEnabled()) slices_.agent->chooseAgentFolder();
}

std::string FaceReviewSheetModel::connectTitle() const {
    return slices_.agent && slices_.agent->agentEnabled() ? FaceReviewSheetText::kStopAgent
                                                          : FaceReviewSheetText::kStartAgent;
}

bool FaceReviewSheetModel::connectEnabled() const {
    if (!slices_.agent) return false;
    // Stopping is possible at any time, even with no folder path; starting needs a folder to have
    // been chosen.
    return slices_.agent->agentEnabled() || !slices_.agent->agentFolderPath().empty();
}

void FaceReviewSheetModel::toggleConnection() {
    // This check rules out a null link for the lines below and a start without a folder.
    if (!connectEnabled()) return;
    if (slices_.agent->agentEnabled())
        slices_.agent->stopAgentConnection();
    else
        slices_.agent->startAgentConnection();
}

bool FaceReviewSheetModel::jsonEnabled() const {
    const auto& report = slices_.review.state().report;
    // Same condition on the report as canPropose(), plus the wait for a running operation to
    // finish.
    return !busy() && report && !report->assets.empty();
}

void FaceReviewSheetModel::exportAgentPackage() { slices_.review.exportFaceAgentPackage(); }

void FaceReviewSheetModel::importProposal() { slices_.review.importFaceCullProposal(); }

}  // namespace selvarin
