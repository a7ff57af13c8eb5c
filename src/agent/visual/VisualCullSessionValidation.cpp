// Whether a stored session may still be used with the open project, and the
// staging of one group's verdicts.
#include "agent/visual/VisualCullSession.h"

#include "agent/visual/VisualText.h"

#include "faces/FaceReviewDigest.h"
#include "faces/FaceReviewFailure.h"
#include "model/ProjectRecord.h"
#include "platform/UnicodeText.h"
#include "storage/failures/SelvarinAgentFailure.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace selvarin {
namespace {

using platform::Uuid;
using VisualSelection::Shot;

const std::set<std::string_view> kVerdicts{"keep", "reject", "uncertain", "preserve_existing"};


// The judgement an entry must carry to count for `verdict`.
std::string_view judgmentFor(std::string_view verdict) {
    // Anything unlisted falls through to "preserve_existing", including an unknown verdict.
    // stage() therefore tests the verdict against kVerdicts before it asks for the judgement.
    if (verdict == "keep") return "keep_candidate";
    if (verdict == "reject") return "reject_candidate";
    if (verdict == "uncertain") return "uncertain";
    return "preserve_existing";
}

// The set both sorts the ranks and drops repeats, so the order of the choices does not matter.
// Ranks 2, 1, 3 pass; 1, 1, 2 fail on size (2 against 3); 1, 2, 4 fail when 4 meets the expected
// 3. An empty list passes, so callers must rule out empty groups themselves.
bool ranksAreOneToCount(const std::vector<VisualCullChoice>& choices) {
    std::set<std::int64_t> ranks;
    for (const VisualCullChoice& choice : choices) ranks.insert(choice.rank);
    if (ranks.size() != choices.size()) return false;
    std::int64_t expected = 1;
    for (const std::int64_t rank : ranks) {
        if (rank != expected++) return false;
    }
    return true;
}

// Whether `entries` hold, for `shot` at `revision` and one of `evidence`
// with `judgment`, looks of the levels asked.
struct Looks {
    bool individual = false;
    bool detail = false;
    bool contact = false;
};

// The flags add up over all matching entries, so an individual look and a detail look may come
// from different pieces of evidence. An entry with another judgement adds nothing, even if it is
// cited for the same shot.
Looks looksOf(const std::vector<VisualInspectionEntry>& entries, const Uuid& shot, std::int64_t revision,
              const std::set<Uuid>& evidence, std::string_view judgment) {
    Looks looks;
    for (const VisualInspectionEntry& entry : entries) {
        if (entry.shotID != shot || entry.revision != revision || !evidence.contains(entry.evidenceID) ||
            entry.judgment != judgment) {
            continue;
        }
        looks.individual = looks.individual || entry.level == "individual";
        looks.detail = looks.detail || entry.level == "detail";
        looks.contact = looks.contact || entry.level == "contact";
    }
    return looks;
}

}  // namespace

// Checks run from plain field comparisons to reading every photo file, so a mismatch in memory is
// found before the disk is touched. With `requireBase` the project must still stand at the
// session's base revision; without it, at the revision reached by saving, if there is one. Stale
// means the project or its shots no longer fit the session; invalid means the staged content
// itself is malformed.
void VisualCullSession::validate(const ProjectRecord& project, const std::filesystem::path& root,
                                 bool requireBase) const {
    const auto stale = [] { return SelvarinAgentFailure::stale(); };
    // 1. The project and its folder.
    if (schemaVersion != kSchemaVersion || projectID != project.projectID || rootKey != digest(project.projectRootPath)) {
        throw stale();
    }
    // 2. Limits.
    if (picksPerGroup < 1 || picksPerGroup > kMaximumPicks || shots.empty() || shots.size() > kMaximumShots) {
        throw stale();
    }
    // 3. Distinct shots and groups, staged groups among the shots', stamps of every photo.
    std::unordered_set<Uuid> shotIDs;
    std::unordered_set<Uuid> shotGroups;
    std::set<Uuid> photos;
    for (const Shot& shot : shots) {
        if (!shotIDs.insert(shot.shotID).second) throw stale();
        shotGroups.insert(shot.groupID);
        photos.insert(shot.assetIDs.begin(), shot.assetIDs.end());
    }
    std::unordered_set<Uuid> staged;
    for (const VisualCullGroup& group : groups) {
        if (!staged.insert(group.groupID).second || !shotGroups.contains(group.groupID)) throw stale();
    }
    std::set<Uuid> stamped;
    for (const auto& [photo, stamp] : sources) stamped.insert(photo);
    // Equality works both ways: a photo without a stamp and a stamp for a photo outside the shots
    // are both refused.
    if (stamped != photos) throw stale();
    // 4. The base revision.
    std::int64_t base = revision;
    // With base revision 5 and saved revision 6, the project must be at 5 when `requireBase` is
    // set and at 6 otherwise. A saved revision equal to the base makes both cases the same.
    // Without an operation ID, a saved revision on its own is a contradiction and is refused.
    if (savedOperationID) {
        if (!savedRevision || (*savedRevision != revision && *savedRevision != revision + 1)) throw stale();
        base = requireBase ? revision : *savedRevision;
    } else if (savedRevision) {
        throw stale();
    }
    if (project.revision != base) throw stale();
    // 5. Failures.
    for (const auto& [shot, text] : failures) {
        if (!shotIDs.contains(shot) || text.empty() || platform::graphemeCount(text) > kMaximumReasonLength) {
            throw SelvarinAgentFailure::invalid();
        }
    }
    // 6. Every staged group whole and well formed.
    for (const VisualCullGroup& group : groups) {
        std::set<Uuid> members;
        for (const Shot& shot : shots) {
            if (shot.groupID == group.groupID) members.insert(shot.shotID);
        }
        std::set<Uuid> chosen;
        for (const VisualCullChoice& choice : group.choices) chosen.insert(choice.shotID);
        // The size test is needed beside the set comparison because the set hides repeats: choices
        // A, A, B for members A, B give equal sets, but three choices against two members.
        if (members.empty() || chosen != members || group.choices.size() != members.size() ||
            !ranksAreOneToCount(group.choices)) {
            throw SelvarinAgentFailure::invalid();
        }
        for (const VisualCullChoice& choice : group.choices) {
            if (!kVerdicts.contains(choice.verdict) || choice.reason.empty() ||
                platform::graphemeCount(choice.reason) > kMaximumReasonLength || choice.evidenceIDs.empty()) {
                throw SelvarinAgentFailure::invalid();
            }
        }
    }
    // 7. The same shots as now.
    const std::vector<Shot> current = VisualSelection::shots(project);
    if (current.size() != shots.size()) throw stale();
    // Shots are compared position by position, so a changed order counts as stale too. Step 8
    // relies on this when it uses one index for both lists.
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const Shot& was = shots[i];
        const Shot& is = current[i];
        if (was.shotID != is.shotID || was.assetIDs != is.assetIDs || was.groupID != is.groupID ||
            was.representativeID != is.representativeID || was.index != is.index) {
            throw stale();
        }
        // These fields are compared only against the base, since applying keeps and rejects
        // changes the review states. For the other case, step 8 works out which review state each
        // shot should have.
        if (requireBase && (was.groupNumber != is.groupNumber || was.review != is.review ||
                            was.protectedDecision != is.protectedDecision)) {
            throw stale();
        }
    }
    // 8. After an applied proposal: its keeps and rejects still in place.
    if (!requireBase) {
        std::unordered_map<Uuid, std::string_view> verdicts;
        for (const VisualCullGroup& group : groups) {
            for (const VisualCullChoice& choice : group.choices) verdicts.insert_or_assign(choice.shotID, choice.verdict);
        }
        for (std::size_t i = 0; i < shots.size(); ++i) {
            // The recorded state is the default, so shots that are unstaged, uncertain or
            // preserved must be unchanged; only keep and reject verdicts replace the expected
            // state.
            ReviewState expected = shots[i].review;
            if (const auto found = verdicts.find(shots[i].shotID); found != verdicts.end()) {
                if (found->second == "keep") expected = ReviewState::keep;
                if (found->second == "reject") expected = ReviewState::reject;
            }
            if (current[i].review != expected) throw stale();
        }
    }
    // 9. Every photo file as it was.
    for (const AssetRecord& asset : project.assets) {
        // The loop covers all of the project's assets, not just those in the shots, so an asset
        // that has no recorded stamp counts as a changed source.
        const auto recorded = sources.find(asset.id);
        if (recorded == sources.end()) throw FaceReviewFailure::sourceChanged();
        if (FaceSourceStamp::read(asset, root) != recorded->second) throw FaceReviewFailure::sourceChanged();
    }
}

// All checks throw before `groups` or `failures` is touched, so a refused group leaves the session
// as it was. `entries` is the record of inspections that the choices cite as evidence; each choice
// is held against it in step 4.
void VisualCullSession::stage(const VisualCullGroup& group, const std::vector<VisualInspectionEntry>& entries) {
    const auto invalid = [] { return SelvarinAgentFailure::invalid(); };
    // 1. Not applied yet, and not larger than the session.
    if (savedOperationID || group.choices.size() > shots.size()) throw SelvarinAgentFailure::conflict();
    // 2. Exactly the group's shots, once each, ranked 1 to their number.
    std::vector<const Shot*> members;
    // Points into `shots`, which this method does not alter. Being limited to this group, it also
    // confines duplicate targets to the same group further down.
    std::unordered_map<Uuid, const Shot*> memberByID;
    for (const Shot& shot : shots) {
        if (shot.groupID != group.groupID) continue;
        members.push_back(&shot);
        memberByID.emplace(shot.shotID, &shot);
    }
    if (members.empty()) throw invalid();
    std::set<Uuid> chosen;
    for (const VisualCullChoice& choice : group.choices) {
        if (!chosen.insert(choice.shotID).second) throw invalid();
    }
    std::set<Uuid> memberIDs;
    for (const Shot* shot : members) memberIDs.insert(shot->shotID);
    if (chosen != memberIDs || !ranksAreOneToCount(group.choices) || group.choices.size() != members.size()) {
        throw invalid();
    }
    // 3. The keep limit, protected keeps included.
    std::int64_t protectedKeeps = 0;
    for (const Shot* shot : members) {
        if (shot->protectedDecision && shot->review == ReviewState::keep) ++protectedKeeps;
    }
    // Protected keeps use up places first: with three picks and one protected keep, two new keeps
    // remain. With one pick and two protected keeps the difference is -1, which is raised to 0.
    // Protected shots are not counted twice, because step 4 only lets them carry
    // "preserve_existing", never "keep".
    const std::int64_t keepLimit = std::max<std::int64_t>(0, picksPerGroup - protectedKeeps);
    const auto keeps = std::count_if(group.choices.begin(), group.choices.end(),
                                     [](const VisualCullChoice& choice) { return choice.verdict == "keep"; });
    if (keeps > keepLimit) throw SelvarinAgentFailure::analysisIncomplete(kKeepLimitText);
    // 4. Every choice, in the order sent.
    std::unordered_map<Uuid, const VisualCullChoice*> choiceByShot;
    // Filled completely before the loop, because a choice may name a duplicate target that comes
    // later in the list.
    for (const VisualCullChoice& choice : group.choices) choiceByShot.emplace(choice.shotID, &choice);
    for (const VisualCullChoice& choice : group.choices) {
        const Shot& shot = *memberByID.at(choice.shotID);
        if (!kVerdicts.contains(choice.verdict)) throw invalid();
        if (VisualText::trimmed(choice.reason).empty() || platform::graphemeCount(choice.reason) > kMaximumReasonLength) {
            throw invalid();
        }
        const std::set<Uuid> evidence(choice.evidenceIDs.begin(), choice.evidenceIDs.end());
        if (choice.evidenceIDs.empty() || choice.evidenceIDs.size() > kMaximumEvidence ||
            evidence.size() != choice.evidenceIDs.size()) {
            throw invalid();
        }
        // Holds in both directions: a protected shot must be preserved, and an unprotected one may
        // not use that verdict.
        if ((choice.verdict == "preserve_existing") != shot.protectedDecision) throw invalid();
        if (choice.verdict == "reject" && !allowRejects) throw invalid();
        // Each cited ID needs an entry for this very shot at the base revision. If E1 and E2 are
        // cited and only E1 has such an entry, the choice is refused. The judgement is left out
        // here and applied by the next step.
        std::set<Uuid> cited;
        for (const VisualInspectionEntry& entry : entries) {
            if (entry.shotID == choice.shotID && entry.revision == revision && evidence.contains(entry.evidenceID)) {
                cited.insert(entry.evidenceID);
            }
        }
        if (cited != evidence) throw invalid();
        const Looks looks = looksOf(entries, choice.shotID, revision, evidence, judgmentFor(choice.verdict));
        // A keep needs both a whole-picture look and a detail look, as does every verdict in the
        // all-details mode. Otherwise one individual or contact look is enough, but a detail alone
        // is not, since it shows only part of the picture.
        if (mode() == VisualCullInspectionMode::allDetails || choice.verdict == "keep") {
            if (!looks.individual || !looks.detail) throw SelvarinAgentFailure::analysisIncomplete(kFullLooksText);
        } else if (!looks.individual && !looks.contact) {
            throw SelvarinAgentFailure::analysisIncomplete(kWholeLookText);
        }
        if (choice.duplicateOf) {
            const Uuid& target = *choice.duplicateOf;
            const auto targetShot = memberByID.find(target);
            const auto targetChoice = choiceByShot.find(target);
            // Only a reject may name a duplicate, and its target must be ranked better: a shot of
            // rank 3 may point to rank 1 or 2. The strict comparison also rules out two shots
            // naming each other.
            if (choice.verdict != "reject" || target == choice.shotID || targetShot == memberByID.end() ||
                targetChoice == choiceByShot.end() || targetChoice->second->rank >= choice.rank) {
                throw invalid();
            }
            const Shot& d = *targetShot->second;
            // A protected keep carries the verdict "preserve_existing", so testing the target for
            // "keep" alone would refuse it.
            const bool protectedKeep = d.protectedDecision && d.review == ReviewState::keep;
            if (targetChoice->second->verdict != "keep" && !protectedKeep) throw invalid();
            // A target with a "keep" verdict has to pass the full-look rule on its own turn in
            // this loop, and in the all-details mode so does every target. A protected target in
            // the targeted mode could get by with a contact look, so both levels are demanded
            // here.
            if (mode() == VisualCullInspectionMode::targetedDetails && d.protectedDecision) {
                const std::set<Uuid> targetEvidence(targetChoice->second->evidenceIDs.begin(),
                                                    targetChoice->second->evidenceIDs.end());
                const Looks targetLooks = looksOf(entries, target, revision, targetEvidence, "preserve_existing");
                if (!targetLooks.individual || !targetLooks.detail) {
                    throw SelvarinAgentFailure::analysisIncomplete(kDuplicateTargetText);
                }
            }
        }
    }
    // 5. Record, or accept an identical resend.
    const auto existing = std::find_if(groups.begin(), groups.end(),
                                       [&](const VisualCullGroup& staged) { return staged.groupID == group.groupID; });
    if (existing != groups.end()) {
        // The choices are compared as a sequence, so the same choices sent in another order are a
        // conflict, not a resend. An identical resend returns without touching `groups` or
        // `failures`.
        if (existing->choices != group.choices) throw SelvarinAgentFailure::conflict();
        return;
    }
    groups.push_back(group);
    // A staged verdict clears earlier failures of its shots. Without this the session could be
    // complete and proposal() would still refuse it.
    for (const VisualCullChoice& choice : group.choices) failures.erase(choice.shotID);
}

}  // namespace selvarin
