// What the record-transfer dialogs show: an alert's buttons in order with
// the continuing one first, its scrolling list only when there is one, and
// what each kind of panel chooses.
#include "workspace/sheets/RecordTransferSheetModel.h"

#include "storage/backup/TransferTexts.h"

#include <gtest/gtest.h>

namespace selvarin {
namespace {

namespace texts = TransferTexts;

TEST(RecordTransferAlert, KeepsTheTextsAndPutsTheContinuingButtonFirst) {
    // The list is passed as one string with a project on each line, and the count goes to the
    // question separately.
    const ConfirmationAlert restore{texts::catalogRestoreQuestion(3), texts::kCatalogRestoreText, "案件A\n案件B\n案件C",
                                    texts::kCatalogChooseButton, texts::kCancelButton};
    const TransferAlertContent content = TransferAlertContent::of(restore);
    EXPECT_EQ(content.message, "3案件の記録を新しい保存先へ復元しますか？");
    EXPECT_EQ(content.informativeText, texts::kCatalogRestoreText);
    EXPECT_EQ(content.scrollingText, std::optional<std::string>("案件A\n案件B\n案件C"));
    // The labels are spelled out instead of reusing the constants, so a changed button text is
    // noticed here. Index 0 is the button that continues and index 1 the one that backs out.
    EXPECT_EQ(content.buttons, (std::vector<std::string>{"保存する場所を選ぶ…", "キャンセル"}));

    const ConfirmationAlert adopt{texts::kCatalogAdoptQuestion, "復元先：/x", std::nullopt, texts::kCatalogAdoptButton,
                                  texts::kCatalogLaterButton};
    // An alert built with nullopt keeps it, so the dialog can tell a missing list from an empty
    // one.
    EXPECT_FALSE(TransferAlertContent::of(adopt).scrollingText);
    EXPECT_EQ(TransferAlertContent::of(adopt).buttons, (std::vector<std::string>{"この保存先を使う", "後で選ぶ"}));
}

struct PanelCase {
    const char* name;
    LocationPanel panel;
    TransferPanelContent::Chooses chooses;
};

// Lets googletest name the case in a failure message.
void PrintTo(const PanelCase& c, std::ostream* out) { *out << c.name; }

class RecordTransferPanel : public ::testing::TestWithParam<PanelCase> {};

TEST_P(RecordTransferPanel, ChoosesWhatThePanelAsksFor) {
    const TransferPanelContent content = TransferPanelContent::of(GetParam().panel);
    // Message and folder creation pass through unchanged; only chooses is worked out from the
    // panel's flags.
    EXPECT_EQ(content.message, GetParam().panel.message);
    EXPECT_EQ(content.chooses, GetParam().chooses);
    EXPECT_EQ(content.canCreateFolders, GetParam().panel.canCreateFolders);
}

// Of the first two flags, the second decides: when set, the panel chooses a folder, even if the
// first is set too, as in fileOrFolder. Only recentsFile, with the first flag alone, chooses a
// file.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RecordTransferPanel,
    ::testing::Values(
        PanelCase{"exportFolder", LocationPanel{texts::kExportPanel, false, true, true},
                  TransferPanelContent::Chooses::folder},
        PanelCase{"restoreParent", LocationPanel{texts::kCatalogParentPanel, false, true, true},
                  TransferPanelContent::Chooses::folder},
        PanelCase{"recentsFile", LocationPanel{texts::kLegacyRecentsPanel, true, false, false},
                  TransferPanelContent::Chooses::file},
        PanelCase{"fileOrFolder", LocationPanel{texts::kStateImportPanel, true, true, false},
                  TransferPanelContent::Chooses::folder}),
    [](const ::testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace selvarin
