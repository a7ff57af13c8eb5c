// An open project for the tests of decisions and undo, and the table of the
// decision operations those tests run: each operation with what it must write
// on every photo, its undo label and its status text.
#pragma once

#include "storage/persistence/PersistenceService.h"
#include "store/OpenProjectLookups.h"
#include "store/ReviewFixtures.h"
#include "store/StoreTestRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace selvarin::testing {

// Four groups, photos numbered in project order:
//   一: a JPG+ARW pair (0, 1), then JPEGs 2, 3 and 4;
//   二: JPEGs 5 and 6;   三: JPEGs 7 and 8;   単: the single JPEG 9.
// Group 一 is current and its four shots are on the page: 1 (the pair by its RAW), 2, 3, 4.
class DecisionFixture : public OpenProjectLookups {
public:
    // The order in which the groups are added fixes the photo numbers used throughout the tests,
    // and the file names follow them: photo 2 is IMG_1002. The group can be selected only after
    // the project is open, because group(0) looks it up there.
    DecisionFixture() {
        lookIn(rig.store);
        ProjectRecord project = rig.makeProject("shoot", 0);
        addGroup(project, {{"JPG", "ARW"}, {"jpg"}, {"jpg"}, {"jpg"}}, "一");
        addGroup(project, {{"jpg"}, {"jpg"}}, "二");
        addGroup(project, {{"jpg"}, {"jpg"}}, "三");
        addGroup(project, {{"jpg"}}, "単");
        rig.open(project);
        rig.store.navigation().select(group(0).id);
    }
    virtual ~DecisionFixture() = default;

    // The group is selected again because the shown page was cut with the former size. With size 2
    // group 一 has the pages {1, 2} and {3, 4}, and the first of them is shown.
    void pageSize(std::int64_t size) {
        rig.editWorkflow([&](FocusWorkflowRecord& w) { w.comparisonPolicy = size; });
        rig.store.navigation().select(group(0).id);
    }

    // The record as the portable save writes it, with the revision and update time left out.
    static std::string bytes(ProjectRecord project);
    static std::string bytes(const std::vector<FastUndoEntry>& entries);

    // Face mode's analysis: no photo has a face, and a run it is asked for waits
    // on the analysis's queue until the test runs it.
    std::shared_ptr<NoFaceAnalysis> faces = std::make_shared<NoFaceAnalysis>();
    // The lambda reaches `faces` through `this`, so `faces` has to stay declared above `rig`:
    // members are built in the order of their declaration and destroyed in reverse.
    StoreRig rig{8ULL << 30, [this](AppStore::Environment& e) { NoFaceAnalysis::plugInto(e, faces); }};
};

// What an operation leaves on one photo.
struct Decided {
    ReviewState review;
    // An absent origin or suppression is a state of its own, not a default: a record may hold
    // neither, and the undo step's exact form must keep that apart from a stored value.
    std::optional<DecisionOrigin> origin;
    std::optional<bool> suppressed;
};

// A decision by hand writes all three fields, whatever the photo held before. Photo 9, arranged as
// {keep, singleton, absent}, ends as kHeldByHand after a hold.
inline constexpr auto kKeptByHand = Decided{ReviewState::keep, DecisionOrigin::manual, true};
inline constexpr auto kRejectedByHand = Decided{ReviewState::reject, DecisionOrigin::manual, true};
inline constexpr auto kHeldByHand = Decided{ReviewState::hold, DecisionOrigin::manual, true};
// What a restart leaves. It differs from setting a photo to unreviewed by hand, which keeps the
// manual origin and the suppression.
inline constexpr auto kFresh = Decided{ReviewState::unreviewed, DecisionOrigin::fresh, false};

// One row of the table. `arrange` prepares the project before the counts are taken; `act` must
// then add exactly one revision and one undo step.
struct DecisionCase {
    std::string name;
    std::function<void(DecisionFixture&)> arrange;  // may be empty
    std::function<void(DecisionFixture&)> act;
    // The key is the photo's number in project order, and a photo missing here must stay equal in
    // every field. Photos rewritten with the values they already had belong here too, as photo 4
    // in the restart case, because the undo step lists them.
    std::map<int, Decided> decided;  // every photo the step changes
    std::string label;
    std::string activity;
    // Set for the rejection of the whole page by zero alone; the other rows expect the plain form.
    bool exactForm = false;  // the step records its photos in the exact form
};

// Decisions are written on whole shots, and the texts count shots, not files: rejecting photos 1,
// 2 and 3 also writes photo 0, the JPG of the pair, so four records change and the text says three
// shots. A single shot is named by its file in the label, and the pair by its JPG.
inline std::vector<DecisionCase> decisionCases() {
    using R = ReviewState;
    using O = DecisionOrigin;
    // Number choices count slots from zero while the texts count from one. With the whole group
    // shown, choice 2 is the third slot, photo 3, and reads 写真3; with pages of two, choice 1 is
    // photo 2, and photos 3 and 4 stay untouched. Choice -1 rejects the page. A number key
    // overrides a held shot, but finishing the group leaves it held: with 2 held and 3 kept, only
    // the pair and 4 are rejected, which makes two shots.
    return {
        {"keepOnTheJpegOfAPairKeepsItsRaw", {},
         [](DecisionFixture& f) { f.rig.store.decisions().setReview(R::keep, f.ids({0})); },
         {{0, kKeptByHand}, {1, kKeptByHand}}, "「IMG_1000.JPG」を採用", "1ショットを採用。選択は維持しています"},
        {"rejectOnSeveralShotsCountsShots", {},
         [](DecisionFixture& f) { f.rig.store.decisions().setReview(R::reject, f.ids({1, 2, 3})); },
         {{0, kRejectedByHand}, {1, kRejectedByHand}, {2, kRejectedByHand}, {3, kRejectedByHand}}, "3ショットを不採用",
         "3ショットを不採用。選択は維持しています"},
        {"holdOnAPhotoKeptAsASingleShotMakesItManual",
         [](DecisionFixture& f) { f.arrange({{9, {R::keep, O::singleton, std::nullopt}}}); },
         [](DecisionFixture& f) { f.rig.store.decisions().setReview(R::hold, f.ids({9})); }, {{9, kHeldByHand}},
         "「IMG_1009.jpg」を保留", "1ショットを保留。選択は維持しています"},
        {"keepOnAPhotoKeptAsASingleShotDecidesItAgain",
         [](DecisionFixture& f) { f.arrange({{9, {R::keep, O::singleton, false}}}); },
         [](DecisionFixture& f) { f.rig.store.decisions().setReview(R::keep, f.ids({9})); }, {{9, kKeptByHand}},
         "「IMG_1009.jpg」を採用", "1ショットを採用。選択は維持しています"},
        {"unreviewedOnAKeptPhoto", [](DecisionFixture& f) { f.arrange({{2, {R::keep, O::manual, true}}}); },
         [](DecisionFixture& f) { f.rig.store.decisions().setReview(R::unreviewed, f.ids({2})); },
         {{2, {R::unreviewed, O::manual, true}}}, "「IMG_1002.jpg」を未判定", "1ショットを未判定。選択は維持しています"},
        {"decisionKeyActsOnTheShownPartOfTheMultiSelection",
         [](DecisionFixture& f) { f.rig.store.display().setDisplayRotationSelection(f.ids({2, 3, 5})); },
         [](DecisionFixture& f) { f.rig.store.decisions().keyboardReview(R::reject); },
         {{2, kRejectedByHand}, {3, kRejectedByHand}}, "2ショットを不採用", "2ショットを不採用。選択は維持しています"},
        {"decisionKeyWithoutSelectionActsOnTheActivePhoto",
         [](DecisionFixture& f) { f.rig.store.core().setViewActiveAssetID(f.id(3)); },
         [](DecisionFixture& f) { f.rig.store.decisions().keyboardReview(R::hold); }, {{3, kHeldByHand}},
         "「IMG_1003.jpg」を保留", "1ショットを保留。選択は維持しています"},
        {"decisionKeyFallsBackToTheFirstSlot", {},
         [](DecisionFixture& f) { f.rig.store.decisions().keyboardReview(R::keep); }, {{0, kKeptByHand}, {1,
                 kKeptByHand}},
         "「IMG_1000.JPG」を採用", "1ショットを採用。選択は維持しています"},
        {"tileButtonInsideTheSelectionDecidesTheSelection",
         [](DecisionFixture& f) { f.rig.store.display().setDisplayRotationSelection(f.ids({2, 3})); },
         [](DecisionFixture& f) { f.rig.store.decisions().setReviewFromTile(R::keep, f.id(3)); },
         {{2, kKeptByHand}, {3, kKeptByHand}}, "2ショットを採用", "2ショットを採用。選択は維持しています"},
        {"tileButtonOutsideTheSelectionDecidesItsPhotoAlone",
         [](DecisionFixture& f) { f.rig.store.display().setDisplayRotationSelection(f.ids({2, 3})); },
         [](DecisionFixture& f) { f.rig.store.decisions().setReviewFromTile(R::keep, f.id(4)); }, {{4, kKeptByHand}},
         "「IMG_1004.jpg」を採用", "1ショットを採用。選択は維持しています"},
        {"restartPutsTheGroupBackToFresh",
         [](DecisionFixture& f) {
             // The four photos start from different reviews and origins, some of them absent, to
             // show that a restart brings them to one state. Photo 4 is left fresh on purpose. The
             // random ID passed along with the group matches no group, and the texts count one
             // candidate, not two.
             f.arrange({{0, {R::keep, O::manual, true}},
                        {1, {R::keep, O::manual, true}},
                        {2, {R::reject, O::singleton, std::nullopt}},
                        {3, {R::hold, std::nullopt, true}}});
         },
         [](DecisionFixture& f) { f.rig.store.decisions().restartSelection({f.group(0).id,
                                                                            platform::Uuid::random()}); },
         {{0, kFresh}, {1, kFresh}, {2, kFresh}, {3, kFresh}, {4, kFresh}}, "1候補の選別をやり直す",
         "1候補を未判定へ戻しました。Ctrl+Zで取り消せます"},
        {"finishingTheGroupRejectsOnlyItsUnreviewedShots",
         [](DecisionFixture& f) { f.arrange({{2, {R::hold, O::manual, true}}, {3, {R::keep, O::manual, true}}}); },
         [](DecisionFixture& f) { f.rig.store.decisions().finishCurrentGroupAsReviewed(); },
         {{0, kRejectedByHand}, {1, kRejectedByHand}, {4, kRejectedByHand}}, "「一」の未選択を不採用にして完了",
         "残り2ショットを不採用にして、次の未完了候補へ進みました。Ctrl+Zで戻せます"},
        {"finishingAPageWhileOthersAreUntouchedRejectsOnlyThePage", [](DecisionFixture& f) { f.pageSize(2); },
         [](DecisionFixture& f) { f.rig.store.decisions().finishCurrentGroupAsReviewed(); },
         {{0, kRejectedByHand}, {1, kRejectedByHand}, {2, kRejectedByHand}}, "「一」の未選択を不採用にして完了",
         "表示中の2ショットだけを不採用にしました。残りの写真を確認してください。Ctrl+Zで戻せます"},
        {"numberKeyKeepsItsShotAndRejectsTheOtherShownShots", {},
         [](DecisionFixture& f) { f.rig.store.decisions().numberedChoice(2); },
         {{0, kRejectedByHand}, {1, kRejectedByHand}, {2, kRejectedByHand}, {3, kKeptByHand}, {4, kRejectedByHand}},
         "ページ選択「写真3を採用」", "写真3を採用して次のページへ。Ctrl+Zで判定とページを戻せます"},
        {"numberKeyRejectsAHeldShownShot",
         [](DecisionFixture& f) { f.arrange({{2, {R::hold, O::manual, true}}}); },
         [](DecisionFixture& f) { f.rig.store.decisions().numberedChoice(0); },
         {{0, kKeptByHand}, {1, kKeptByHand}, {2, kRejectedByHand}, {3, kRejectedByHand}, {4, kRejectedByHand}},
         "ページ選択「写真1を採用」", "写真1を採用して次のページへ。Ctrl+Zで判定とページを戻せます"},
        {"numberKeyLeavesTheGroupsOtherPages", [](DecisionFixture& f) { f.pageSize(2); },
         [](DecisionFixture& f) { f.rig.store.decisions().numberedChoice(1); },
         {{0, kRejectedByHand}, {1, kRejectedByHand}, {2, kKeptByHand}}, "ページ選択「写真2を採用」",
         "写真2を採用して次のページへ。Ctrl+Zで判定とページを戻せます"},
        {"zeroRejectsEveryShownShot",
         [](DecisionFixture& f) { f.arrange({{3, {R::keep, O::singleton, std::nullopt}}}); },
         [](DecisionFixture& f) { f.rig.store.decisions().numberedChoice(-1); },
         {{0, kRejectedByHand}, {1, kRejectedByHand}, {2, kRejectedByHand}, {3, kRejectedByHand}, {4, kRejectedByHand}},
         "表示中の4ショットを不採用", "表示中の4ショットを不採用として保存。次の表示へ。未表示写真は変更していません",
         true},
    };
}

// Shown in the test's parameter, in place of its bytes.
inline void PrintTo(const DecisionCase& c, std::ostream* out) { *out << c.name; }

// The names become parts of test names, so googletest needs them to be unique and made of ASCII
// letters, digits and underscores.
inline std::string caseName(const ::testing::TestParamInfo<DecisionCase>& info) { return info.param.name; }

}  // namespace selvarin::testing
