// The judgement of a catalog's files as a whole before it is packed or
// restored: what it refuses (and with which error), and the summaries and
// their one-line texts it gives otherwise.
#include "storage/backup/CatalogTransfer.h"

#include "model/ExternalCopyJournal.h"
#include "model/OLError.h"
#include "model/OutputTransactionJournal.h"
#include "platform/JsonTree.h"
#include "storage/backup/BackupFixtures.h"
#include "storage/failures/AccessFailure.h"
#include "storage/failures/StorageFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace selvarin {
namespace {

namespace fs = std::filesystem;
using FileMap = CatalogTransfer::FileMap;
using testing::SavedProject;

// A catalog's file map with one project, which each case changes.
struct SummaryScene {
    // Must stay above saved, whose project folder is placed below it.
    testing::TempFolder temp;
    platform::Uuid catalogID = platform::Uuid::random();
    // Eight photos, then the two history counts 3 and 1, which come back unchanged in the summary
    // that the acceptance test expects.
    SavedProject saved = testing::savedProject(temp / "photos" / "案件A", 8, 3, 1);
    FileMap files;

    SummaryScene() {
        // From here on the map is a catalog that is accepted: identity, snapshot, view and
        // binding, the last three named after the same project. A refusing case can therefore be
        // traced to its own change.
        files["SelvarinCatalog.json"] = ExternalStorage::encodeCatalogIdentity(catalogID);
        files[snapshotPath()] = saved.snapshotBytes();
        files["Data/Views/" + saved.id() + ".json"] = saved.viewBytes();
        // An empty object is enough for the binding here; the cases below vary the project id in
        // its name, not its content.
        files["Data/Bindings/" + saved.id() + ".json"] = "{}";
    }
    std::string snapshotPath() const { return "Data/Projects/" + saved.id() + ".recovery.json"; }
    // Encodes a changed snapshot and stores it over the original. The key still comes from saved,
    // so a change inside the snapshot does not rename its file.
    void putSnapshot(const RecoverySnapshot& snapshot) {
        files[snapshotPath()] = PersistenceService::recoveryBytes(snapshot.toJson(PersistenceService::coding()));
    }
};

// Sets only the id and the phase. With the completed phase and a matching file name such a journal
// is accepted, so the refusing cases each spoil one point of it.
ExternalCopyJournal copyJournal(ExternalCopyPhase phase) {
    ExternalCopyJournal journal;
    journal.id = platform::Uuid::random();
    journal.phase = phase;
    return journal;
}

// Writes the older journal form key by key. The id is plain text and not a Uuid so that cases can
// store malformed or lower-case ids, and an absent snapshot leaves its key out altogether instead
// of writing null.
std::string oldJournal(const std::string& id, bool completed, const std::optional<ProjectRecord>& snapshot) {
    platform::Json object = platform::Json::object();
    object["schema_version"] = 1;
    object["completed"] = completed;
    object["operation_id"] = id;
    if (snapshot) object["project_snapshot"] = snapshot->toJson(platform::JsonCoding::iso8601());
    return platform::writeJson(object, platform::JsonWriteOptions::compactRecord());
}

// What a case expects: a storage failure, an access failure or a text of the general error.
using Expected = std::variant<StorageFailure::Case, AccessFailure::Case, std::string>;

// The change is applied to a fresh scene, and expected names both the kind of failure and its case
// or text.
struct SummaryRefusal {
    const char* name;
    std::function<void(SummaryScene&)> change;
    Expected expected;
};

void PrintTo(const SummaryRefusal& c, std::ostream* out) { *out << c.name; }

class CatalogSummaryRefusal : public ::testing::TestWithParam<SummaryRefusal> {};

TEST_P(CatalogSummaryRefusal, StopsTheWholeCatalog) {
    SummaryScene scene;
    GetParam().change(scene);
    try {
        CatalogTransfer::summaries(scene.files);
        // Reached only when summaries returns normally, so a catalog that is wrongly accepted
        // cannot pass unnoticed.
        ADD_FAILURE() << "the catalog was accepted";
    } catch (const StorageFailure& failure) {
        // Wrapping the case in the variant checks the type of failure too, because variants
        // holding different alternatives are unequal. StorageFailure's identity thus does not
        // satisfy a case that expects AccessFailure's identity.
        EXPECT_EQ(Expected(failure.which()), GetParam().expected) << failure.message();
    } catch (const AccessFailure& failure) {
        EXPECT_EQ(Expected(failure.which()), GetParam().expected) << failure.message();
    } catch (const OLError& failure) {
        EXPECT_EQ(Expected(failure.description()), GetParam().expected);
    }
}

// Held as std::string, these three select the text alternative of Expected, which is compared with
// the description of an OLError.
const std::string kPending = CatalogTransfer::kPendingRecoveryMessage;
const std::string kCopy = CatalogTransfer::kUnfinishedCopyMessage;
const std::string kOperation = CatalogTransfer::kUnfinishedOperationMessage;

INSTANTIATE_TEST_SUITE_P(
    Findings, CatalogSummaryRefusal,
    ::testing::Values(
        SummaryRefusal{"noCatalogIdFile", [](SummaryScene& s) { s.files.erase("SelvarinCatalog.json"); },
                StorageFailure::Case::identity},
        SummaryRefusal{"pendingRecoveryPlan",
                [](SummaryScene& s) { s.files["Data/RecoveryPending/" + s.saved.id() + ".json"] = "{}"; }, kPending},
        SummaryRefusal{"copyStillCopying",
                [](SummaryScene& s) {
                    // The file name and the id agree, so the unfinished phase is what stops the
                    // catalog.
                    const auto journal = copyJournal(ExternalCopyPhase::copying);
                    s.files["Data/ExternalOutputs/" + journal.id.text() + ".json"] = encodeExternalCopyJournal(journal);
                },
                kCopy},
        SummaryRefusal{"copyOfAnotherVersion",
                [](SummaryScene& s) {
                    auto journal = copyJournal(ExternalCopyPhase::completed);
                    // Completed and correctly named, yet refused: a finished phase does not help a
                    // journal whose version is not known.
                    journal.version = 2;
                    s.files["Data/ExternalOutputs/" + journal.id.text() + ".json"] = encodeExternalCopyJournal(journal);
                },
                kCopy},
        SummaryRefusal{"copyMisnamed",
                [](SummaryScene& s) {
                    const auto journal = copyJournal(ExternalCopyPhase::completed);
                    // The name takes a second random id, so it no longer matches the id inside the
                    // journal.
                    s.files["Data/ExternalOutputs/" + platform::Uuid::random().text() + ".json"] =
                        encodeExternalCopyJournal(journal);
                },
                kCopy},
        SummaryRefusal{"operationNotCompleted",
                [](SummaryScene& s) {
                    OutputTransactionJournal journal;
                    journal.operationID = platform::Uuid::random();
                    // The completed flag stays at its default, which counts as unfinished.
                    // Journals in this form are refused with a storage conflict, while the older
                    // form below gives the text of the general error.
                    journal.projectSnapshot = s.saved.project;
                    s.files["Data/Selvarin/OperationJournal/" + journal.operationID.text() + ".json"] =
                        encodeOutputTransactionJournal(journal);
                },
                StorageFailure::Case::conflict},
        SummaryRefusal{"operationMisnamed",
                [](SummaryScene& s) {
                    OutputTransactionJournal journal;
                    journal.operationID = platform::Uuid::random();
                    journal.completed = true;
                    journal.projectSnapshot = s.saved.project;
                    // The operation is finished, but the file is named after a different random id
                    // than the one it records.
                    s.files["Data/Selvarin/OperationJournal/" + platform::Uuid::random().text() + ".json"] =
                        encodeOutputTransactionJournal(journal);
                },
                StorageFailure::Case::conflict},
        SummaryRefusal{"olderOperationNotCompleted",
                [](SummaryScene& s) {
                    // One id serves as both file name and operation_id, which leaves the false
                    // completed flag as the only fault.
                    const std::string id = platform::Uuid::random().text();
                    s.files["Data/Selvarin/OperationJournal/" + id + ".json"] = oldJournal(id, false, s.saved.project);
                },
                kOperation},
        SummaryRefusal{"olderOperationWithoutSnapshot",
                [](SummaryScene& s) {
                    const std::string id = platform::Uuid::random().text();
                    // Finished and correctly named, but without the project_snapshot key;
                    // completion alone is not enough for an older journal.
                    s.files["Data/Selvarin/OperationJournal/" + id + ".json"] = oldJournal(id, true, std::nullopt);
                },
                kOperation},
        SummaryRefusal{"olderOperationWithoutValidId",
                [](SummaryScene& s) {
                    // Name and content agree on op-1, so it is the form of the id that is refused,
                    // not a mismatch.
                    s.files["Data/Selvarin/OperationJournal/op-1.json"] = oldJournal("op-1", true, s.saved.project);
                },
                kOperation},
        SummaryRefusal{"olderOperationWrittenInLowerCaseButNamedInUpper",
                [](SummaryScene& s) {
                    std::string id = platform::Uuid::random().text();
                    std::string lower = id;
                    // Only the copy written into the journal is lowered; the file keeps the id as
                    // text() gives it. The two are compared with regard to case. The cast to
                    // unsigned char is needed because std::tolower is undefined for negative
                    // values other than EOF.
                    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    s.files["Data/Selvarin/OperationJournal/" + id + ".json"] = oldJournal(lower, true, s.saved.project);
                },
                kOperation},
        SummaryRefusal{"olderOperationSnapshotWithUnsafePath",
                [](SummaryScene& s) {
                    ProjectRecord project = s.saved.project;
                    // The path climbs out of the project folder. The snapshot inside a journal is
                    // examined even when the operation is finished, and this fault surfaces as an
                    // access failure, not as the unfinished-operation text.
                    project.assets.front().currentRelativePath = "../outside.ARW";
                    const std::string id = platform::Uuid::random().text();
                    s.files["Data/Selvarin/OperationJournal/" + id + ".json"] = oldJournal(id, true, project);
                },
                AccessFailure::Case::invalidPath},
        SummaryRefusal{"snapshotOfAnUnknownVersion",
                [](SummaryScene& s) {
                    RecoverySnapshot snapshot = s.saved.snapshot;
                    // An unknown version of the binding is a conflict, whereas a missing binding
                    // or one for another project, further down, is an identity failure.
                    snapshot.storageBinding->version = 2;
                    s.putSnapshot(snapshot);
                },
                StorageFailure::Case::conflict},
        SummaryRefusal{"snapshotFileHoldingAProjectRecord",
                [](SummaryScene& s) {
                    // Valid JSON of the wrong kind: a bare project record stored where a recovery
                    // snapshot belongs.
                    s.files[s.snapshotPath()] = platform::writeJson(
                        s.saved.project.toJson(platform::JsonCoding::iso8601()), platform::JsonWriteOptions::compactRecord());
                },
                AccessFailure::Case::identity},
        SummaryRefusal{"snapshotUnderASecondName",
                [](SummaryScene& s) {
                    // The original snapshot stays in place, so the same project now appears twice.
                    // The added name still ends in .recovery.json, but what precedes that is not
                    // the bare project id.
                    s.files["Data/Projects/" + s.saved.id() + ".old.recovery.json"] = s.saved.snapshotBytes();
                },
                StorageFailure::Case::identity},
        SummaryRefusal{"snapshotWithoutBinding",
                [](SummaryScene& s) {
                    RecoverySnapshot snapshot = s.saved.snapshot;
                    snapshot.storageBinding.reset();
                    s.putSnapshot(snapshot);
                },
                StorageFailure::Case::identity},
        SummaryRefusal{"snapshotBoundToAnotherProject",
                [](SummaryScene& s) {
                    RecoverySnapshot snapshot = s.saved.snapshot;
                    // The project in the snapshot keeps its id, so the snapshot and its binding
                    // now name two different projects.
                    snapshot.storageBinding->projectID = platform::Uuid::random();
                    s.putSnapshot(snapshot);
                },
                StorageFailure::Case::identity},
        SummaryRefusal{"snapshotWithUnstandardizedRoot",
                [](SummaryScene& s) {
                    RecoverySnapshot snapshot = s.saved.snapshot;
                    // The longer path leads back to the same folder, but it is refused because the
                    // stored root must already be in its standardized form.
                    snapshot.project.projectRootPath += "/../案件A";
                    s.putSnapshot(snapshot);
                    // The view was encoded from the unchanged project. Taking it out leaves the
                    // altered root as the only possible reason for the refusal.
                    s.files.erase("Data/Views/" + s.saved.id() + ".json");
                },
                StorageFailure::Case::identity},
        SummaryRefusal{"snapshotWithRelativeRoot",
                [](SummaryScene& s) {
                    RecoverySnapshot snapshot = s.saved.snapshot;
                    // A root that does not start at the file system's root is refused, even though
                    // its last component is the right folder name.
                    snapshot.project.projectRootPath = "photos/案件A";
                    s.putSnapshot(snapshot);
                    s.files.erase("Data/Views/" + s.saved.id() + ".json");
                },
                StorageFailure::Case::identity},
        SummaryRefusal{"viewOneByteTooLarge",
                [](SummaryScene& s) {
                    std::string& view = s.files["Data/Views/" + s.saved.id() + ".json"];
                    // Pads to exactly one byte over the limit: a view of 200 bytes gets the limit
                    // minus 199 spaces. Trailing spaces keep the JSON valid, so size is the only
                    // fault. The subtraction is unsigned and relies on the view starting out below
                    // the limit.
                    view.append(CatalogTransfer::kMaxViewBytes + 1 - view.size(), ' ');
                },
                StorageFailure::Case::identity},
        SummaryRefusal{"viewOfAnotherProject",
                [](SummaryScene& s) {
                    LocalViewResume view = LocalViewResume::forProject(s.saved.project);
                    // The file name still carries the right project, so the id inside the view has
                    // to be checked against it.
                    view.projectID = platform::Uuid::random();
                    s.files["Data/Views/" + s.saved.id() + ".json"] = LocalViewResumeStore::encode(view);
                },
                StorageFailure::Case::identity},
        SummaryRefusal{"bindingOfAProjectWithoutSnapshot",
                [](SummaryScene& s) { s.files["Data/Bindings/" + platform::Uuid::random().text() + ".json"] = "{}"; },
                StorageFailure::Case::identity},
        SummaryRefusal{"previousCopyOfAnotherProject",
                [](SummaryScene& s) {
                    // A previous copy counts as a companion of a snapshot, and no snapshot in the
                    // map has this random id.
                    s.files["Data/Projects/" + platform::Uuid::random().text() + ".recovery.previous.json"] = "{}";
                },
                StorageFailure::Case::identity},
        SummaryRefusal{"fileInProjectsWithoutAnId",
                [](SummaryScene& s) { s.files["Data/Projects/Migration-v14-Backups/.json"] = "{}"; },
                StorageFailure::Case::identity}),
    [](const ::testing::TestParamInfo<SummaryRefusal>& info) { return std::string(info.param.name); });

TEST(CatalogSummaries, AcceptsWhatBelongsTogetherAndCountsEachProject) {
    SummaryScene scene;
    // Finished journals, companions that are not examined, and a project's own older copies.
    const auto done = copyJournal(ExternalCopyPhase::completed);
    scene.files["Data/ExternalOutputs/" + done.id.text() + ".json"] = encodeExternalCopyJournal(done);
    // This text is not even JSON, so its acceptance shows that a .previous.json companion is
    // passed over without being parsed.
    scene.files["Data/ExternalOutputs/" + platform::Uuid::random().text() + ".previous.json"] = "not examined";
    OutputTransactionJournal operation;
    operation.operationID = platform::Uuid::random();
    operation.completed = true;
    operation.projectSnapshot = scene.saved.project;
    scene.files["Data/Selvarin/OperationJournal/" + operation.operationID.text() + ".json"] =
        encodeOutputTransactionJournal(operation);
    const std::string old = platform::Uuid::random().text();
    scene.files["Data/Selvarin/OperationJournal/" + old + ".json"] = oldJournal(old, true, scene.saved.project);
    scene.files["Data/Projects/" + scene.saved.id() + ".recovery.previous.json"] = "{}";
    // The name begins with the id of a project in the catalog. The refused counterpart in the same
    // folder is called just .json and so has no id to match.
    scene.files["Data/Projects/Migration-v14-Backups/" + scene.saved.id() + ".v12.json"] = "{}";
    std::string& view = scene.files["Data/Views/" + scene.saved.id() + ".json"];
    // Pads the view to exactly the limit, which is still allowed; together with the refused view
    // of one byte more this fixes the boundary.
    view.append(CatalogTransfer::kMaxViewBytes - view.size(), ' ');

    const auto [catalogID, summaries] = CatalogTransfer::summaries(scene.files);
    EXPECT_EQ(catalogID, scene.catalogID);
    ASSERT_EQ(summaries.size(), 1u);
    // After the name and root come 8 photos, split 2 + 2 + 2 + 2 into picked, rejected, held and
    // unreviewed, then the history counts 3 and 1, and true for the view.
    const CatalogTransfer::Summary expected{scene.saved.project.projectID,
                                            scene.saved.project.originalProjectName,
                                            scene.saved.project.projectRootPath,
                                            8, 2, 2, 2, 2, 3, 1, true};
    EXPECT_EQ(summaries.front(), expected);
}

TEST(CatalogSummaries, OfACatalogWithOnlyItsIdIsEmptyAndTwoProjectsComeInOrderOfTheirIds) {
    SummaryScene scene;
    // The smallest acceptable catalog: an identity and no projects gives an empty list, not an
    // error.
    const FileMap only{{"SelvarinCatalog.json", scene.files["SelvarinCatalog.json"]}};
    EXPECT_TRUE(CatalogTransfer::summaries(only).second.empty());

    SavedProject other = testing::savedProject(scene.temp / "photos" / "案件B", 2);
    // Only a snapshot is added for the second project, so neither a view nor a binding is required
    // for one to be accepted.
    scene.files["Data/Projects/" + other.id() + ".recovery.json"] = other.snapshotBytes();
    const auto summaries = CatalogTransfer::summaries(scene.files).second;
    // An assertion that ends the test here, since the lines below index both entries.
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_LT(summaries[0].projectID.text(), summaries[1].projectID.text());
    // The second project has no view file and its snapshot carries none.
    const auto& second = summaries[0].projectID == other.project.projectID ? summaries[0] : summaries[1];
    EXPECT_FALSE(second.hasView);
}

TEST(CatalogSummaries, CountsAViewPositionCarriedInsideTheSnapshot) {
    SummaryScene scene;
    // With the separate view file gone, the position inside the snapshot is the only thing that
    // can set hasView.
    scene.files.erase("Data/Views/" + scene.saved.id() + ".json");
    RecoverySnapshot snapshot = scene.saved.snapshot;
    snapshot.localViewResume = LocalViewResume::forProject(snapshot.project);
    scene.putSnapshot(snapshot);
    EXPECT_TRUE(CatalogTransfer::summaries(scene.files).second.front().hasView);
}

TEST(CatalogSummaryLine, NamesTheCountsHistoryAndViewWithoutSpaces) {
    // The four states add up to the total, 30 + 50 + 10 + 30 = 120, and the line shows the two
    // history counts as one sum, 8 + 4 = 12.
    CatalogTransfer::Summary summary{platform::Uuid::random(), "案件A", "/photos/案件A", 120, 30, 50, 10, 30, 8, 4, true};
    EXPECT_EQ(summary.line(), "案件A：120枚／採用30・不採用50・保留10・未確認30／履歴12件・表示設定あり");
    summary.hasView = false;
    // Five digits show that no thousands separator is inserted. The states still add up to 120, so
    // the line prints the stored numbers without reconciling them.
    summary.photos = 12345;
    EXPECT_EQ(summary.line(), "案件A：12345枚／採用30・不採用50・保留10・未確認30／履歴12件・表示設定なし");
}

}  // namespace
}  // namespace selvarin
