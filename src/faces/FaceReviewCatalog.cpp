/*
 * Joins a project's photos with an optional face report and an optional cull proposal into one row
 * per photo, holding its analysis, its shot's decision and its issues. The constructor first drops
 * a report that fails validation, then a proposal that does not fit the project and that report.
 * It counts the people seen per group before deriving issues, because one photo's issues depend on
 * its whole group. A later state of the same project can be carried into the existing rows by
 * update, which answers false before touching a row when they must be built anew. Finished rows
 * are filtered by visible, and the navigation functions step through a list of shown ids, each
 * starting from resolved.
 */
#include "faces/FaceReviewCatalog.h"

#include "faces/FaceCullPlanner.h"
#include "faces/FaceReviewDigest.h"
#include "model/ProjectRecord.h"
#include "model/TextCase.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {
namespace {

// Face ids count from 0 but labels count from 1: face 0 reads "顔1：".
std::string faceLabel(std::int64_t faceID) { return "顔" + std::to_string(faceID + 1) + "："; }

bool excluded(const FaceReviewPolicy& policy, const platform::Uuid& asset, std::int64_t face) {
    const auto it = policy.excludedFaces.find(asset);
    return it != policy.excludedFaces.end() && std::find(it->second.begin(), it->second.end(), face) != it->second.end();
}

// Excluded faces do not count, and a photo without analysis counts as 0, so it never raises its
// group's number of people seen.
std::size_t evaluatedCount(const FaceAssetReview* analysis, const FaceReviewPolicy& policy) {
    if (!analysis) return 0;
    return static_cast<std::size_t>(std::count_if(analysis->faces.begin(), analysis->faces.end(), [&](const FaceReviewFace& f) {
        return !excluded(policy, analysis->id, f.id);
    }));
}

// Whether `proposal` may be shown against `project` and the usable `report`.
bool proposalMatches(const FaceCullProposal& proposal, const ProjectRecord& project, const FaceReviewReport& report,
                     const std::string* knownKey) {
    // A proposal holds for one project revision only; any other revision rejects it. The root is
    // compared by digest because the proposal carries a key in place of the path.
    if (proposal.schemaVersion != FaceCullProposal::kSchemaVersion || proposal.projectID != project.projectID ||
        proposal.revision != project.revision || proposal.rootKey != digest(project.projectRootPath))
        return false;
    try {
        // A key handed in by the caller spares computing it again. It is taken as given, so it
        // must belong to this same report.
        if ((knownKey ? *knownKey : FaceCullPlanner::reportKey(report)) != proposal.reportKey) return false;
    } catch (const std::exception&) {
        return false;  // a report that cannot be keyed matches no proposal
    }
    // Decisions are looked up by id later, where a second one for the same id would be silently
    // dropped, so a repeated id rejects the whole proposal.
    std::unordered_set<platform::Uuid> ids;
    for (const FaceCullDecision& decision : proposal.decisions)
        if (!ids.insert(decision.id).second) return false;
    return true;
}

// Issues on the photo as a whole come first, then those of each face in the report's order. Only
// the photo's id and group are read from its record, which update relies on when it decides which
// rows need new issues.
std::vector<FaceReviewIssue> issuesOf(const AssetRecord& asset, const FaceAssetReview* analysis,
                                      const FaceReviewPolicy& policy, std::int64_t seenInGroup) {
    using Kind = FaceReviewIssueKind;
    std::vector<FaceReviewIssue> issues;
    // Without an analysis this is the only issue; the return also guards the dereferences below.
    if (!analysis) {
        issues.push_back({Kind::notAnalyzed, std::nullopt, FaceReviewCatalog::kNotAnalyzed});
        return issues;
    }
    // A failure does not end the list: a failed analysis without faces also gets noFaces, and
    // missingPeople when the group expects anyone.
    if (analysis->failure) issues.push_back({Kind::failed, std::nullopt, FaceReviewCatalog::kFailed});
    // Compares the stored faces before exclusions are applied, so excluding a face never makes a
    // photo look truncated. With 130 faces detected and 128 stored the issue is raised.
    if (static_cast<std::int64_t>(analysis->faces.size()) < analysis->detectedFaceCount)
        issues.push_back({Kind::truncated, std::nullopt, FaceReviewCatalog::kTruncated});
    std::vector<const FaceReviewFace*> faces;
    for (const FaceReviewFace& face : analysis->faces)
        if (!excluded(policy, asset.id, face.id)) faces.push_back(&face);
    if (faces.empty()) issues.push_back({Kind::noFaces, std::nullopt, FaceReviewCatalog::kNoFaces});
    const auto configured = policy.expectedFaces.find(asset.groupID);
    // A configured count above zero wins; zero, a negative count or none falls back to the most
    // faces evaluated in one photo of the group. In a group with 3, 5 and 4 faces the fallback is
    // 5, so the photos with 3 and 4 are flagged; with 4 configured, only the one with 3 is.
    const std::int64_t expected =
        configured != policy.expectedFaces.end() && configured->second > 0 ? configured->second : seenInGroup;
    const auto evaluated = static_cast<std::int64_t>(faces.size());
    if (evaluated < expected)
        issues.push_back({Kind::missingPeople, std::nullopt, FaceReviewCatalog::missingPeopleMessage(evaluated, expected)});

    const auto allowed = policy.allowClosedEyes.find(asset.groupID);
    // Set per group, this silences only possibleClosure, even where a person confirmed the eyes as
    // closed. Unknown eyes are still reported.
    const bool closedAllowed = allowed != policy.allowClosedEyes.end() && allowed->second;
    const auto confirmations = policy.eyeConfirmations.find(asset.id);
    for (const FaceReviewFace* face : faces) {
        std::optional<HumanEyeConfirmation> confirmed;
        if (confirmations != policy.eyeConfirmations.end())
            if (const auto it = confirmations->second.find(face->id); it != confirmations->second.end())
                confirmed = it->second;
        bool closedTest = false;
        // A person's answer replaces the estimates of both eyes. An answer other than unknown or
        // closed therefore raises no eye issue, whatever the engine estimated.
        if (confirmed) {
            if (*confirmed == HumanEyeConfirmation::unknown)
                issues.push_back({Kind::unknownEyes, face->id, FaceReviewCatalog::unknownEyesMessage(face->id)});
            closedTest = *confirmed == HumanEyeConfirmation::closed;
        } else {
            // Both tests run, so a face with one unknown eye and one possibly closed eye gets two
            // issues.
            if (face->hasUnknownEye())
                issues.push_back({Kind::unknownEyes, face->id, FaceReviewCatalog::unknownEyesMessage(face->id)});
            closedTest = face->leftEye.estimate == EyeEstimate::closedPossible ||
                         face->rightEye.estimate == EyeEstimate::closedPossible;
        }
        if (closedTest && !closedAllowed)
            issues.push_back({Kind::possibleClosure, face->id, FaceReviewCatalog::possibleClosureMessage(face->id)});
        // A missing quality is its own issue, not a low one, and a value exactly at the threshold
        // raises none.
        if (!face->captureQuality)
            issues.push_back({Kind::unknownQuality, face->id, FaceReviewCatalog::unknownQualityMessage(face->id)});
        else if (*face->captureQuality < FaceCullPlanner::kQualityThreshold)
            issues.push_back({Kind::lowQuality, face->id, FaceReviewCatalog::lowQualityMessage(face->id)});
    }
    return issues;
}

using PeopleSeen = std::unordered_map<platform::Uuid, std::int64_t>;
using Decisions = std::unordered_map<platform::Uuid, const FaceCullDecision*>;

// Counts the photo's evaluated faces towards the people seen in its group.
void see(PeopleSeen& seen, const platform::Uuid& group, const FaceAssetReview* analysis, const FaceReviewPolicy& policy) {
    // A group's first photo creates its entry at 0. The highest count is kept, not the sum: photos
    // with 3 and 5 faces give 5.
    std::int64_t& count = seen[group];
    count = std::max(count, static_cast<std::int64_t>(evaluatedCount(analysis, policy)));
}

// Points into the row itself, so the result is valid only while that row stays in place and keeps
// its analysis.
const FaceAssetReview* analysisOf(const FaceReviewRow& row) { return row.analysis ? &*row.analysis : nullptr; }

// The decisions of a matching proposal by shot.
Decisions decisionsOf(const FaceCullProposal& proposal) {
    // The map holds pointers into the proposal, which must outlive it.
    Decisions decisions;
    decisions.reserve(proposal.decisions.size());
    for (const FaceCullDecision& decision : proposal.decisions) decisions.emplace(decision.id, &decision);
    return decisions;
}

// Returns a copy, so a row keeps its decision after the proposal is gone.
std::optional<FaceCullDecision> decisionOf(const Decisions& decisions, const platform::Uuid& shot) {
    const auto it = decisions.find(shot);
    if (it == decisions.end()) return std::nullopt;
    return *it->second;
}

bool admits(FaceReviewFilter filter, const FaceReviewRow& row) {
    switch (filter) {
        case FaceReviewFilter::all: return true;
        case FaceReviewFilter::attention: return !row.issues.empty();
        case FaceReviewFilter::unreviewed: return row.asset.review == ReviewState::unreviewed;
        case FaceReviewFilter::decided: return row.asset.review != ReviewState::unreviewed;
        // A decision alone is not enough: only shots proposed to be kept pass.
        case FaceReviewFilter::proposed: return row.proposal && row.proposal->review == ReviewState::keep;
        // The filters left over each stand for a family of issue kinds, as mapped by filterOf. For
        // example, people admits a row whose only issue is truncated.
        default:
            return std::any_of(row.issues.begin(), row.issues.end(),
                               [&](const FaceReviewIssue& issue) { return filterOf(issue.kind) == filter; });
    }
}

// The index of `id` in `shown`, or none.
std::optional<std::size_t> indexOf(const std::optional<platform::Uuid>& id, const std::vector<platform::Uuid>& shown) {
    // No id and an id that is not shown give the same answer, which lets resolved treat both
    // alike.
    if (!id) return std::nullopt;
    const auto it = std::find(shown.begin(), shown.end(), *id);
    if (it == shown.end()) return std::nullopt;
    return static_cast<std::size_t>(it - shown.begin());
}

}  // namespace

FaceReviewFilter filterOf(FaceReviewIssueKind kind) {
    switch (kind) {
        case FaceReviewIssueKind::notAnalyzed: return FaceReviewFilter::notAnalyzed;
        case FaceReviewIssueKind::failed: return FaceReviewFilter::failures;
        case FaceReviewIssueKind::truncated:
        case FaceReviewIssueKind::noFaces:
        case FaceReviewIssueKind::missingPeople: return FaceReviewFilter::people;
        case FaceReviewIssueKind::unknownEyes:
        case FaceReviewIssueKind::possibleClosure: return FaceReviewFilter::eyes;
        case FaceReviewIssueKind::unknownQuality:
        case FaceReviewIssueKind::lowQuality: return FaceReviewFilter::quality;
    }
    // Reached only by a value outside the kinds listed above.
    return FaceReviewFilter::attention;
}

// The face id stays counted from 0 here, unlike in the messages: the face labelled "顔1：" gives an
// id ending in "/0".
std::string FaceReviewIssue::id() const {
    return std::string(rawValue(kind)) + "/" + (faceID ? std::to_string(*faceID) : std::string("photo"));
}

std::string FaceReviewCatalog::missingPeopleMessage(std::int64_t evaluated, std::int64_t expected) {
    return "人数不足の可能性：評価" + std::to_string(evaluated) + "人／想定" + std::to_string(expected) + "人";
}
std::string FaceReviewCatalog::unknownEyesMessage(std::int64_t faceID) {
    return faceLabel(faceID) + "見えない目・推定が難しい目元を確認してください";
}
std::string FaceReviewCatalog::possibleClosureMessage(std::int64_t faceID) { return faceLabel(faceID) + "閉眼の可能性があります"; }
std::string FaceReviewCatalog::unknownQualityMessage(std::int64_t faceID) { return faceLabel(faceID) + "撮影品質は未評価です"; }
std::string FaceReviewCatalog::lowQualityMessage(std::int64_t faceID) {
    return faceLabel(faceID) + "撮影品質の参考値が低めです。拡大して確認してください";
}

FaceReviewCatalog::FaceReviewCatalog(const ProjectRecord* project, const FaceReviewReport* report,
                                     const FaceCullProposal* proposal, std::string_view algorithm,
                                     const std::string* reportKey) {
    // Without a project there are no rows and no basis, so a later update answers false.
    if (!project) return;
    const FaceReviewReport* usable = nullptr;
    if (report) {
        try {
            // Validation reports a refusal by throwing. The whole report is then ignored and every
            // photo gets notAnalyzed.
            usable = &report->validated(*project, algorithm);
        } catch (const std::exception&) {
            usable = nullptr;  // a report that does not validate counts as none
        }
    }
    std::unordered_map<platform::Uuid, const FaceAssetReview*> analyses;
    if (usable) {
        analyses.reserve(usable->assets.size());
        for (const FaceAssetReview& analysis : usable->assets) analyses.emplace(analysis.id, &analysis);
    }
    // Must live as long as policy, which refers to it when there is no usable report.
    const FaceReviewPolicy defaults;
    const FaceReviewPolicy& policy = usable ? usable->policy : defaults;
    // A proposal is never shown without a usable report, since its key is checked against that
    // report.
    const bool shown = proposal && usable && proposalMatches(*proposal, *project, *usable, reportKey);
    const Decisions decisions = shown ? decisionsOf(*proposal) : Decisions();
    const auto analysisFor = [&](const AssetRecord& asset) -> const FaceAssetReview* {
        const auto it = analyses.find(asset.id);
        return it == analyses.end() ? nullptr : it->second;
    };
    PeopleSeen seen;
    // This pass must finish before any issues are derived. If a photo with 3 faces comes before
    // one with 5 in its group, a single pass would judge the first against 3 and miss its issue.
    for (const AssetRecord& asset : project->assets) see(seen, asset.groupID, analysisFor(asset), policy);
    rows_.reserve(project->assets.size());
    for (const AssetRecord& asset : project->assets) {
        FaceReviewRow row;
        row.asset = asset;
        const FaceAssetReview* analysis = analysisFor(asset);
        if (analysis) row.analysis = *analysis;
        // Looked up by shot, not by photo, so photos that share a shot carry the same decision.
        row.proposal = decisionOf(decisions, asset.shotID);
        row.issues = issuesOf(asset, analysis, policy, seen[asset.groupID]);
        rows_.push_back(std::move(row));
    }
    // Records what the rows were built from, so that update can tell whether they still apply. The
    // empty braces are the group ids, filled in below.
    Basis basis{project->projectID, project->projectRootPath, project->revision, {}, std::string(algorithm), usable != nullptr,
                shown};
    basis.groups.reserve(project->groups.size());
    for (const GroupRecord& group : project->groups) basis.groups.push_back(group.id);
    basis_ = std::move(basis);
}

FaceReviewCatalog::FaceReviewCatalog(const ProjectRecord* project, const FaceReviewReport* report,
                                     const FaceCullProposal* proposal)
    : FaceReviewCatalog(project, report, proposal, FaceReviewReport::currentAlgorithm()) {}

// The report must be the one the rows were built from: it is not validated again, and the rows
// keep the analyses they copied. On false nothing has changed and the caller has to build a new
// catalog.
bool FaceReviewCatalog::update(const ProjectRecord& project, const FaceReviewReport* report,
                               const FaceCullProposal* proposal, std::string_view algorithm,
                               const std::string* reportKey) {
    if (!basis_) return false;
    Basis& basis = *basis_;
    // Losing a report or proposal that the rows rest on also asks for a rebuild. A report that was
    // unusable at the start stays ignored.
    if (project.projectID != basis.projectID || project.projectRootPath != basis.root || algorithm != basis.algorithm ||
        project.assets.size() != rows_.size() || project.groups.size() != basis.groups.size() ||
        (basis.usable && !report) || (basis.proposalShown && !proposal))
        return false;
    for (std::size_t i = 0; i < basis.groups.size(); ++i)
        if (project.groups[i].id != basis.groups[i]) return false;
    // The same photos in the same order: the report validates as it did.
    // Those whose record changed, and the groups a photo left or joined.
    std::vector<std::size_t> changed;
    std::vector<platform::Uuid> regrouped;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const AssetRecord& now = project.assets[i];
        const AssetRecord& was = rows_[i].asset;
        // An added, removed or reordered photo shows up as a differing id at some position.
        if (now.id != was.id) return false;
        if (now == was) continue;
        changed.push_back(i);
        // Both groups are noted, because leaving can lower the old group's people seen and joining
        // can raise the new one's. Repeats do no harm, as the ids go into a set.
        if (now.groupID != was.groupID) {
            regrouped.push_back(was.groupID);
            regrouped.push_back(now.groupID);
        }
    }
    const FaceReviewReport* usable = basis.usable ? report : nullptr;
    // At the same revision the earlier answer stands without another check. Otherwise the proposal
    // is matched anew, so one made for the previous revision drops out.
    const bool shown = project.revision == basis.revision
                           ? basis.proposalShown
                           : proposal && usable && proposalMatches(*proposal, project, *usable, reportKey);

    // Every refusal lies above this line, so a false answer never leaves half-updated rows. The
    // records must be replaced before the count below, which reads each row's new group.
    for (const std::size_t i : changed) rows_[i].asset = project.assets[i];
    // Other changes to a record, such as its review state, leave its issues as they are.
    if (!regrouped.empty()) {
        // A photo's issues read its group's people seen, which the move changed.
        const FaceReviewPolicy defaults;
        const FaceReviewPolicy& policy = usable ? usable->policy : defaults;
        PeopleSeen seen;
        for (const FaceReviewRow& row : rows_) see(seen, row.asset.groupID, analysisOf(row), policy);
        const std::unordered_set<platform::Uuid> groups(regrouped.begin(), regrouped.end());
        for (FaceReviewRow& row : rows_)
            if (groups.contains(row.asset.groupID))
                row.issues = issuesOf(row.asset, analysisOf(row), policy, seen[row.asset.groupID]);
    }
    if (shown) {
        const Decisions decisions = decisionsOf(*proposal);
        if (basis.proposalShown) {
            for (const std::size_t i : changed) rows_[i].proposal = decisionOf(decisions, rows_[i].asset.shotID);
        } else {
            // No row carried a decision before, so all of them need one, not just the changed
            // ones.
            for (FaceReviewRow& row : rows_) row.proposal = decisionOf(decisions, row.asset.shotID);
        }
    } else if (basis.proposalShown) {
        for (FaceReviewRow& row : rows_) row.proposal.reset();
    }
    // The next update compares against this state. The other fields of the basis were found equal
    // above and need no change.
    basis.revision = project.revision;
    basis.proposalShown = shown;
    return true;
}

// A row must pass all the conditions, and the project's order is kept. The pointers lead into the
// catalog's own rows; update changes those in place, so a list taken earlier may hold rows that no
// longer fit the filter.
std::vector<const FaceReviewRow*> FaceReviewCatalog::visible(FaceReviewFilter filter, bool pendingOnly,
                                                             std::string_view search) const {
    std::vector<const FaceReviewRow*> shown;
    for (const FaceReviewRow& row : rows_) {
        if (!admits(filter, row)) continue;
        // Combined with the decided filter this leaves nothing, as the two ask for opposite review
        // states.
        if (pendingOnly && row.asset.review != ReviewState::unreviewed) continue;
        if (!search.empty() && !text::containsIgnoringCase(row.asset.originalName, search)) continue;
        shown.push_back(&row);
    }
    return shown;
}

// Keeps the choice while it is shown, otherwise falls back to the first entry; none only when the
// list is empty.
std::optional<platform::Uuid> FaceReviewNavigation::resolved(const std::optional<platform::Uuid>& current,
                                                             const std::vector<platform::Uuid>& shown) {
    if (indexOf(current, shown)) return current;
    if (shown.empty()) return std::nullopt;
    return shown.front();
}

std::optional<platform::Uuid> FaceReviewNavigation::previous(const std::optional<platform::Uuid>& chosen,
                                                             const std::vector<platform::Uuid>& shown) {
    const auto at = indexOf(resolved(chosen, shown), shown);
    if (!at) return std::nullopt;
    // Stops at the first entry instead of wrapping round.
    return shown[*at == 0 ? 0 : *at - 1];
}

std::optional<platform::Uuid> FaceReviewNavigation::next(const std::optional<platform::Uuid>& chosen,
                                                         const std::vector<platform::Uuid>& shown) {
    // A hidden choice first resolves to the front, and the step is taken from there: with A, B, C
    // shown and a choice not among them, the result is B.
    const auto at = indexOf(resolved(chosen, shown), shown);
    if (!at) return std::nullopt;
    // Stops at the last entry. The list cannot be empty here, so the subtraction does not wrap
    // below zero.
    return shown[std::min(*at + 1, shown.size() - 1)];
}

bool FaceReviewNavigation::canGoPrevious(const std::optional<platform::Uuid>& chosen,
                                         const std::vector<platform::Uuid>& shown) {
    const auto at = indexOf(resolved(chosen, shown), shown);
    return at && *at > 0;
}

bool FaceReviewNavigation::canGoNext(const std::optional<platform::Uuid>& chosen, const std::vector<platform::Uuid>& shown) {
    const auto at = indexOf(resolved(chosen, shown), shown);
    // Adding to the index rather than subtracting from the size keeps the unsigned comparison free
    // of wrap-around.
    return at && *at + 1 < shown.size();
}

// Positions count from 1: the second of five gives "2 / 5", and a choice that is not shown reads
// as "1 / 5".
std::string FaceReviewNavigation::positionText(const std::optional<platform::Uuid>& chosen,
                                               const std::vector<platform::Uuid>& shown) {
    const auto at = indexOf(resolved(chosen, shown), shown);
    if (!at) return "0 / 0";
    return std::to_string(*at + 1) + " / " + std::to_string(shown.size());
}

}  // namespace selvarin
