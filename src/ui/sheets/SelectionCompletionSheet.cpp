/*
 * Builds the whole sheet in its constructor, a centred column of symbol, title, wrapped body text
 * and two buttons, and passes the button presses on to the root view model. The handlers call
 * neither accept() nor reject(), so what happens to the dialog after a press is left to the
 * model's side.
 */
#include "ui/sheets/SelectionCompletionSheet.h"

#include "ui/appearance/ThemePalette.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "workspace/shell/RootViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

SelectionCompletionSheet::SelectionCompletionSheet(RootViewModel& model, QWidget* parent) : QDialog(parent) {
    setObjectName("sheet.selectionCompletion");
    setMinimumSize(520, 240);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(18);
    auto* symbol = new QLabel(this);
    // The symbol is rendered for the parent's pixel ratio, so it is sharp on a high-density
    // screen. This reads through `parent`, which therefore must not be null.
    symbol->setPixmap(symbolPixmap(QStringLiteral("checkmark.circle.fill"), 42,
                                   currentTheme()(SelvarinColorRole::accent), parent->devicePixelRatioF()));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new QLabel(qs(RootViewModel::kCompletionTitle), this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* body = new QLabel(qs(RootViewModel::kCompletionBody), this);
    body->setProperty("secondary", true);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignHCenter);
    layout->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(qs(RootViewModel::kCompletionClose), this);
    close->setObjectName("completion.close");
    auto* board = new QPushButton(qs(RootViewModel::kCompletionBoard), this);
    board->setObjectName("completion.board");
    board->setProperty("prominent", true);
    row->addWidget(close);
    row->addWidget(board);
    row->addStretch(1);
    layout->addLayout(row);
    // Both handlers hold the model by reference. The sheet is the context object of the
    // connections, so they end with it.
    connect(close, &QPushButton::clicked, this, [&model] { model.closeCompletion(); });
    connect(board, &QPushButton::clicked, this, [&model] { model.closeCompletionShowingBoard(); });
}

}  // namespace selvarin::ui
