#include "model/OLError.h"
#include "model/TextCase.h"
#include "output/ExternalCopyRig.h"
#include "output/ExternalCopyService.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/ExternalCopyFailure.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using testing::ExternalCopyRig;
using testing::outcomeOf;

// Two kept shots: DSC00001 as RAW, sidecar and JPEG, DSC00002 as JPEG only.
class ExternalPlanRig : public ExternalCopyRig {
public:
    ExternalPlanRig() {
        shoot.addShot({.stem = "DSC00001", .capture = "2024:05:01 10:00:00", .sidecar = true});
        shoot.addShot({.stem = "DSC00002", .capture = "2024:05:01 10:00:05", .raw = false});
    }
    AssetRecord& asset(const std::string& name) {
        for (auto& asset : project().assets)
            if (asset.originalName == name) return asset;
        throw std::logic_error("no asset " + name);
    }
};

struct ItemsCase {
    const char* name;
    std::function<void(ExternalPlanRig&, std::vector<CopyItem>&)> change;
    std::string expected;
};

void PrintTo(const ItemsCase& c, std::ostream* out) { *out << c.name; }

class ItemChecks : public ::testing::TestWithParam<ItemsCase> {};

const std::string kInvalidPath = AccessFailure::invalidPath().message();

CopyItem& itemNamed(std::vector<CopyItem>& items, const std::string& suffix) {
    for (auto& item : items)
        if (item.destinationName.ends_with(suffix)) return item;
    throw std::logic_error("no item " + suffix);
}

const ItemsCase kItemCases[] = {
    {"theKeptPhotosAsPlanned", [](ExternalPlanRig&, std::vector<CopyItem>&) {}, "ok"},
    {"nothingToCopy", [](ExternalPlanRig&, std::vector<CopyItem>& items) { items.clear(); },
     testing::unsafe(ExternalCopyService::kNothingKept)},
    {"twoNamesThatDifferOnlyInCase",
     [](ExternalPlanRig&, std::vector<CopyItem>& items) {
         items[1].destinationName = text::lowercased(items[0].destinationName);
     },
     kInvalidPath},
    {"twoNamesThatDifferOnlyInComposition",
     [](ExternalPlanRig&, std::vector<CopyItem>& items) {
         items[0].destinationName = "Caf\u00e9.ARW";
         items[1].destinationName = "Cafe\u0301.arw";
     },
     kInvalidPath},
    {"aNameWithAFolder", [](ExternalPlanRig&, std::vector<CopyItem>& items) { items[0].destinationName = "a/b.ARW"; },
     kInvalidPath},
    {"aNameOfTwoDots", [](ExternalPlanRig&, std::vector<CopyItem>& items) { items[0].destinationName = ".."; },
     kInvalidPath},
    {"aNameWithNul",
     [](ExternalPlanRig&, std::vector<CopyItem>& items) { items[0].destinationName = std::string("a\0b.ARW", 7); },
     kInvalidPath},
    {"aNameOf240Bytes",
     [](ExternalPlanRig&, std::vector<CopyItem>& items) { items[0].destinationName = std::string(236, 'a') + ".ARW"; },
     "ok"},
    {"aNameOf241Bytes",
     [](ExternalPlanRig&, std::vector<CopyItem>& items) { items[0].destinationName = std::string(237, 'a') + ".ARW"; },
     kInvalidPath},
    {"aSidecarNamedLikeAPhoto",
     [](ExternalPlanRig&, std::vector<CopyItem>& items) { itemNamed(items, ".xmp").destinationName = "side.JPG"; },
     kInvalidPath},
    {"aSidecarNameInUpperCase",
     [](ExternalPlanRig&, std::vector<CopyItem>& items) { itemNamed(items, ".xmp").destinationName = "SIDE.XMP"; },
     "ok"},
    {"aPhotoSetBackToHold",
     [](ExternalPlanRig& rig, std::vector<CopyItem>&) { rig.asset("DSC00002.JPG").review = ReviewState::hold; },
     ExternalCopyFailure::selectionChanged().message()},
    {"aPhotoThatIsGone",
     [](ExternalPlanRig&, std::vector<CopyItem>& items) { items.back().assetID = platform::Uuid::random(); },
     ExternalCopyFailure::selectionChanged().message()},
    {"aSourceOfAnotherPhoto",
     [](ExternalPlanRig& rig, std::vector<CopyItem>& items) {
         itemNamed(items, ".JPG").source = rig.asset("DSC00001.ARW").currentRelativePath;
     },
     kInvalidPath},
    {"aSourceOfAnotherSize", [](ExternalPlanRig&, std::vector<CopyItem>& items) { items[0].byteSize += 1; },
     StorageFailure::identity().message()},
    {"aSourceReplacedByAFolder",
     [](ExternalPlanRig& rig, std::vector<CopyItem>&) {
         const fs::path file = rig.shoot.root / rig.asset("DSC00002.JPG").currentRelativePath;
         fs::remove(file);
         fs::create_directory(file);
     },
     StorageFailure::identity().message()},
};

TEST_P(ItemChecks, EveryItemIsAKeptPhotoOrItsSidecarUnderAPlainUniqueName) {
    ExternalPlanRig rig;
    std::vector<CopyItem> items = rig.plan().items;
    ASSERT_EQ(items.size(), 4u);
    GetParam().change(rig, items);
    EXPECT_EQ(outcomeOf([&] { ExternalCopyService::validateItems(items, rig.project()); }), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Items, ItemChecks, ::testing::ValuesIn(kItemCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExternalCopyRequiredBytes, SizesAddUpAndImpossibleSizesAreRefused) {
    const auto item = [](std::int64_t size) { return CopyItem{platform::Uuid::random(), "a", "a", size}; };
    EXPECT_EQ(ExternalCopyService::requiredBytes({}), 0);
    EXPECT_EQ(ExternalCopyService::requiredBytes({item(5), item(0), item(7)}), 12);
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(ExternalCopyService::requiredBytes({item(largest - 1), item(1)}), largest);
    EXPECT_EQ(outcomeOf([&] { ExternalCopyService::requiredBytes({item(largest), item(1)}); }),
              StorageFailure::capacity().message());
    EXPECT_EQ(outcomeOf([&] { ExternalCopyService::requiredBytes({item(3), item(-1)}); }),
              StorageFailure::capacity().message());
}

class ExternalPlan : public ::testing::Test {
protected:
    ExternalPlanRig rig;
};

TEST_F(ExternalPlan, APlanBecomesASavedJournalOfPlannedStepsBoundToTheDestinationAndPhotoFolder) {
    const OutputPlan plan = rig.plan();
    const auto destination = rig.destination();
    const ExternalCopyJournal journal = rig.service().plan(plan, rig.project(), *destination);

    EXPECT_EQ(journal.version, 1);
    EXPECT_EQ(journal.id, plan.generationID);
    EXPECT_EQ(journal.projectID, rig.project().projectID);
    EXPECT_EQ(journal.revision, rig.project().revision);
    EXPECT_EQ(journal.destinationPath, rig.destinationFolder.string());
    EXPECT_EQ(journal.destinationIdentity, ExternalStorage::identity(rig.destinationFolder));
    EXPECT_EQ(journal.sourceBinding, rig.locations.binding(rig.project()));
    EXPECT_EQ(journal.phase, ExternalCopyPhase::planned);
    EXPECT_FALSE(journal.detail);
    EXPECT_EQ(journal.updatedAt, rig.shoot.clock);
    ASSERT_EQ(journal.steps.size(), plan.items.size());
    for (std::size_t i = 0; i < plan.items.size(); ++i)
        EXPECT_EQ(journal.steps[i], (ExternalCopyStep{plan.items[i], std::nullopt, false}));
    EXPECT_EQ(rig.storedJournal(journal.id), journal);
    // Nothing is written into the destination.
    EXPECT_TRUE(rig.destinationFiles().empty());
}

TEST_F(ExternalPlan, AStaleOrForeignPlanIsRefusedBeforeAnythingIsWritten) {
    const auto destination = rig.destination();
    const auto refused = [&](const std::function<void(OutputPlan&)>& change) {
        OutputPlan plan = rig.plan();
        change(plan);
        const std::string outcome = outcomeOf([&] { rig.service().plan(plan, rig.project(), *destination); });
        EXPECT_FALSE(fs::exists(rig.journalFolder()));
        return outcome;
    };
    const std::string stale = "stale: " + std::string(OLError::kStaleRevisionMessage);
    EXPECT_EQ(refused([](OutputPlan& plan) { plan.revision.reset(); }), stale);
    EXPECT_EQ(refused([](OutputPlan& plan) { *plan.revision += 1; }), stale);
    EXPECT_EQ(refused([](OutputPlan& plan) { plan.projectID = platform::Uuid::random(); }), stale);
    EXPECT_EQ(refused([](OutputPlan& plan) { plan.items[0].byteSize = -1; }), StorageFailure::capacity().message());
    fs::remove(rig.setup.support / ExternalStorage::kSelectionFile);
    ExternalStorage local(rig.setup.environment());
    AppPersistenceLocations localLocations(local);
    ExternalCopyServices services = rig.services();
    services.locations = &localLocations;
    EXPECT_EQ(outcomeOf([&] { ExternalCopyService(services).plan(rig.plan(), rig.project(), *destination); }), stale);
}

TEST_F(ExternalPlan, AFileTheRunDidNotMakeUnderAPlannedNameRefusesThePlan) {
    const OutputPlan plan = rig.plan();
    const std::string& name = plan.items[1].destinationName;
    testing::writeFile(rig.destinationFolder / name, "someone else's file");
    const auto destination = rig.destination();
    EXPECT_EQ(outcomeOf([&] { rig.service().plan(plan, rig.project(), *destination); }),
              testing::conflict(ExternalCopyService::kDestinationTaken + name));
    EXPECT_FALSE(fs::exists(rig.journalFolder()));
    EXPECT_EQ(testing::fileBytes(rig.destinationFolder / name), "someone else's file");

    // A link under the name is never followed: the name is refused as it is resolved.
    fs::remove(rig.destinationFolder / name);
    fs::create_symlink(rig.second.path() / "nowhere", rig.destinationFolder / name);
    EXPECT_EQ(outcomeOf([&] { rig.service().plan(plan, rig.project(), *destination); }),
              testing::unsafe("ファイル操作にシンボリックリンクは使用できません: " + name));
    EXPECT_FALSE(fs::exists(rig.journalFolder()));
}

TEST_F(ExternalPlan, FreeSpaceIsAskedForTheFilesThatWillBeCopiedOnly) {
    // Photos large enough that their room exceeds the least room always asked for.
    for (const char* name : {"DSC00001.ARW", "DSC00002.JPG"}) {
        AssetRecord& asset = rig.asset(name);
        const fs::path file = rig.shoot.root / asset.currentRelativePath;
        testing::writeFile(file, testing::fileBytes(file) + std::string(65536, '\0'));
        asset.byteSize = static_cast<std::int64_t>(fs::file_size(file));
    }
    OutputPlan plan = rig.plan();
    std::int64_t total = ExternalCopyService::requiredBytes(plan.items);
    // A copy an earlier run made here of the largest item, recorded in the project.
    const auto largest = std::max_element(plan.items.begin(), plan.items.end(),
                                          [](const CopyItem& a, const CopyItem& b) { return a.byteSize < b.byteSize; });
    const auto destination = rig.destination();
    fs::copy_file(rig.shoot.root / largest->source, rig.destinationFolder / largest->destinationName);
    const std::string digest = testing::sha256Hex(testing::fileBytes(rig.shoot.root / largest->source));
    for (auto& asset : rig.project().assets)
        if (asset.id == largest->assetID)
            asset.outputRecords.push_back(OutputRecord{platform::Uuid::random(), largest->destinationName, digest,
                                                       rig.shoot.clock, largest->source, false,
                                                       rig.destinationFolder.string(), destination->identity()});
    const std::int64_t toCopy = total - largest->byteSize;
    ASSERT_GT(toCopy, 4096);

    rig.destinationFree = static_cast<std::uint64_t>(toCopy - 1);
    EXPECT_EQ(outcomeOf([&] { rig.service().plan(plan, rig.project(), *destination); }),
              StorageFailure::capacity().message());
    rig.destinationFree = static_cast<std::uint64_t>(toCopy);
    const ExternalCopyJournal journal = rig.service().plan(plan, rig.project(), *destination);
    const auto adopted = std::find_if(journal.steps.begin(), journal.steps.end(), [&](const ExternalCopyStep& s) {
        return s.item.destinationName == largest->destinationName;
    });
    ASSERT_NE(adopted, journal.steps.end());
    EXPECT_EQ(adopted->sha256, digest);
    EXPECT_FALSE(adopted->placed);
}

TEST_F(ExternalPlan, AResumedJournalIsPlannedAgainFromItsStepsAndAnExternalPlanMustCopySomething) {
    const OutputPlan plan = rig.plan();
    const auto destination = rig.destination();
    ExternalCopyJournal journal = rig.service().plan(plan, rig.project(), *destination);
    rig.project().settings.outputMode = "JPEG優先";
    rig.project().revision += 2;
    const platform::Uuid context = platform::Uuid::random();

    const OutputPlan again = ExternalCopyService::resumePlan(journal, rig.project(), context);
    EXPECT_EQ(again.generationID, journal.id);
    EXPECT_EQ(again.createdAt, journal.updatedAt);
    EXPECT_EQ(again.mode, "JPEG優先");
    EXPECT_EQ(again.items, plan.items);
    EXPECT_EQ(again.heldCount, 0);
    EXPECT_EQ(again.unreviewedCount, 0);
    EXPECT_EQ(again.projectID, rig.project().projectID);
    EXPECT_EQ(again.revision, rig.project().revision);
    EXPECT_EQ(again.contextGeneration, context);

    journal.phase = ExternalCopyPhase::completed;
    EXPECT_EQ(outcomeOf([&] { ExternalCopyService::resumePlan(journal, rig.project(), context); }),
              StorageFailure::identity().message());
    journal.phase = ExternalCopyPhase::failed;
    journal.projectID = platform::Uuid::random();
    EXPECT_EQ(outcomeOf([&] { ExternalCopyService::resumePlan(journal, rig.project(), context); }),
              StorageFailure::identity().message());

    OutputPlan empty = plan;
    empty.items.clear();
    EXPECT_EQ(outcomeOf([&] { ExternalCopyService::requireItems(empty); }),
              testing::unsafe(ExternalCopyService::kNothingKeptToPrepare));
    EXPECT_EQ(outcomeOf([&] { ExternalCopyService::requireItems(plan); }), "ok");
}

}  // namespace
}  // namespace selvarin
