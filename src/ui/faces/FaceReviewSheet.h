// The face review sheet: the header with the analysis controls, progress,
// status line and counts; the photo list with its file-name field, filter
// button, navigation (Ctrl+Alt+↑ and Ctrl+Alt+↓) and rows; the detail of the
// chosen photo with its reasons, the whole photo with numbered face boxes,
// one card per face with its eye crop, measures and confirmation menu, the
// policy block and the pending proposal; and the footer that sums up,
// applies and takes back the proposal, with the agent menu. Thin over
// FaceReviewSheetModel; the evidence crops and the photo load in the
// background through FaceEvidenceLoad, kept while their photo is chosen. The
// detail is built in FaceReviewSheetDetail.cpp.
// Texts from outside (file names, reasons, messages) are shown as plain
// text. Main thread only.
#pragma once

#include "faces/sheet/FaceEvidenceLoad.h"
#include "faces/sheet/FaceReviewSheetModel.h"

#include <QDialog>
#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace selvarin {
class BrowseSettings;
namespace platform {
class MainQueue;
class OperationQueue;
}  // namespace platform
}  // namespace selvarin

namespace selvarin::ui {

class BrowseFilterButton;
class FaceEvidenceView;
class FaceReviewPhotoListModel;
class FaceReviewPhotoView;

struct FaceReviewSheetServices {
    BrowseSettings* browse = nullptr;               // required: the favourites
    platform::OperationQueue* decodeQueue = nullptr;  // required: where the evidence loads run
    platform::MainQueue* mainQueue = nullptr;         // required
    FaceReviewPixelServices pixels;                   // required: folder access and the shared previews
};

class FaceReviewSheet final : public QDialog {
    Q_OBJECT
public:
    // The slices and services must outlive the sheet; `agent` (none: no agent
    // link) is the sheet's own.
    FaceReviewSheet(FaceReviewSheetSlices slices, FaceReviewSheetServices services,
                    std::unique_ptr<FaceReviewAgentMenu> agent, QWidget* parent = nullptr);
    ~FaceReviewSheet() override;

    // The store changed: everything shown is read again.
    void refresh();
    FaceReviewSheetModel& model() noexcept { return *model_; }
    // The photo view and the cards of the detail shown now (none without a detail).
    FaceReviewPhotoView* photoView() const { return photo_; }
    std::vector<QWidget*> cards() const;
    // Every evidence load of the chosen photo has ended (loaded or failed).
    bool evidenceSettled() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader(QVBoxLayout* layout);
    QWidget* buildBrowser();
    void buildFooter(QVBoxLayout* layout);
    void refreshHeader();
    void refreshList();
    void refreshDetail();
    void refreshFooter();
    void rebuildDetail(const FaceReviewRow* row);
    QWidget* buildCard(const FaceReviewRow& row, const FaceReviewFace& face, QWidget* parent);
    QWidget* buildPolicy(const AssetRecord& asset, QWidget* parent);
    void rebuildAgentMenu();
    // Runs `change` on the model, then refreshes once the event loop turns
    // (the widget that asked may be rebuilt).
    void act(const std::function<void()>& change);
    const FaceEvidenceLoad& evidence(const FaceEvidenceRequest& request);
    void evidenceChanged();
    int cardColumns() const;

    std::unique_ptr<FaceReviewAgentMenu> agent_;
    std::unique_ptr<FaceReviewSheetModel> model_;
    FaceReviewSheetServices services_;
    std::map<std::string, std::unique_ptr<FaceEvidenceLoad>> loads_;  // of the chosen photo, by load key
    std::optional<platform::Uuid> loadsOf_;
    std::string detailKey_;
    std::optional<platform::Uuid> scrolledTo_;
    bool reasonsExpanded_ = false;
    bool policyExpanded_ = false;
    bool refreshQueued_ = false;

    // Header.
    QLabel* repairLine_ = nullptr;
    QLabel* projectName_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* analyze_ = nullptr;
    QPushButton* propose_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* counts_ = nullptr;
    // Photo list.
    QLineEdit* search_ = nullptr;
    BrowseFilterButton* filterButton_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QLabel* position_ = nullptr;
    QListView* list_ = nullptr;
    FaceReviewPhotoListModel* rows_ = nullptr;
    QLabel* listCount_ = nullptr;
    // Detail.
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> detail_;
    FaceReviewPhotoView* photo_ = nullptr;
    std::vector<QPointer<QWidget>> cards_;
    std::vector<QPointer<FaceEvidenceView>> evidenceViews_;
    // Footer.
    QWidget* proposalRows_ = nullptr;
    QLabel* summary_ = nullptr;
    QCheckBox* includeHolds_ = nullptr;
    QCheckBox* includeRejects_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* zeroKeeps_ = nullptr;
    QLabel* singletonNotice_ = nullptr;
    QPushButton* returnToComparison_ = nullptr;
    QLabel* agentStatus_ = nullptr;
    QToolButton* agentMenu_ = nullptr;
    QPushButton* undo_ = nullptr;
};

}  // namespace selvarin::ui
