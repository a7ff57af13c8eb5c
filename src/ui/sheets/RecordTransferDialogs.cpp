#include "ui/sheets/RecordTransferDialogs.h"

#include "ui/storage/FolderPanelMessage.h"
#include "ui/widgets/QtStrings.h"
#include "workspace/sheets/RecordTransferSheetModel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace selvarin::ui {
namespace {

// The width the texts of an alert without a list wrap at.
constexpr int kAlertTextWidth = 460;

// Calls the answer once, whichever way the dialog ends.
template <class Answer>
auto once(Answer answer) {
    auto held = std::make_shared<Answer>(std::move(answer));
    return [held](auto&&... args) {
        if (!*held) return;
        auto call = std::move(*held);
        *held = nullptr;
        call(std::forward<decltype(args)>(args)...);
    };
}

}  // namespace

void RecordTransferDialogs::chooseLocation(const LocationPanel& panel,
                                           std::function<void(std::optional<std::filesystem::path>)> chosen) {
    const TransferPanelContent content = TransferPanelContent::of(panel);
    auto* dialog = new QFileDialog(nullptr);
    dialog->setObjectName("transferPanel");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    if (content.chooses == TransferPanelContent::Chooses::folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    // A read-only panel offers no new folder.
    dialog->setOption(QFileDialog::ReadOnly, !content.canCreateFolders);
    showPanelMessage(*dialog, qs(content.message));
    auto reply = once(std::move(chosen));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [reply](const QString& item) mutable { reply(std::filesystem::path(item.toStdString())); });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [reply](int) mutable { reply(std::nullopt); });
    panel_ = dialog;
    dialog->open();
}

void RecordTransferDialogs::confirm(const ConfirmationAlert& alert, std::function<void(bool confirmed)> answered) {
    const TransferAlertContent content = TransferAlertContent::of(alert);
    auto* dialog = new QDialog(window_);
    dialog->setObjectName("transferAlert");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("Selvarin"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);
    // The texts wrap at a fixed width, the list's when there is one, and the alert takes the height they need.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const int textWidth = content.scrollingText ? TransferAlertContent::kScrollWidth : kAlertTextWidth;

    auto* message = new QLabel(qs(content.message), dialog);
    message->setObjectName("message");
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setFixedWidth(textWidth);
    layout->addWidget(message);
    if (!content.informativeText.empty()) {
        auto* informative = new QLabel(qs(content.informativeText), dialog);
        informative->setObjectName("informative");
        informative->setTextFormat(Qt::PlainText);
        informative->setWordWrap(true);
        informative->setFixedWidth(textWidth);
        layout->addWidget(informative);
    }
    if (content.scrollingText) {
        // A bordered view with a vertical scroller; the text wraps at its width and is selectable, not editable.
        auto* list = new QPlainTextEdit(qs(*content.scrollingText), dialog);
        list->setObjectName("details");
        list->setReadOnly(true);
        list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setFrameShape(QFrame::StyledPanel);
        QFont font = list->font();
        font.setPointSize(TransferAlertContent::kTextPointSize);
        list->setFont(font);
        list->setFixedSize(TransferAlertContent::kScrollWidth, TransferAlertContent::kScrollHeight);
        layout->addWidget(list);
    }

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto reply = once(std::move(answered));
    // The buttons stand right to left in their order: the first, the default, rightmost.
    for (std::size_t index = content.buttons.size(); index-- > 0;) {
        auto* button = new QPushButton(qs(content.buttons[index]), dialog);
        button->setObjectName(index == 0 ? "confirm" : "cancel");
        button->setAutoDefault(false);
        if (index == 0) button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, index] {
            dialog->done(index == 0 ? QDialog::Accepted : QDialog::Rejected);
        });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [reply](int result) mutable { reply(result == QDialog::Accepted); });
    alert_ = dialog;
    dialog->open();
}

}  // namespace selvarin::ui
