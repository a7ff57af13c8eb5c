// The word-wrapped label that keeps its measured heights answers, after each
// change of what a height depends on, as a plain label made afresh with the
// same text, font, margins, wrapping and style answers at every width; and
// a row holding such labels grows and shrinks with their text.
#include "ui/widgets/WrappedLabel.h"

#include "support/QtTestApplication.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace selvarin::ui {
namespace {

const std::vector<int> kWidths = {60, 140, 320, 140, 900, 60};

// A plain label set up as `kept` is now.
void copyInto(QLabel& fresh, const QLabel& kept) {
    fresh.setStyleSheet(kept.styleSheet());
    fresh.setTextFormat(kept.textFormat());
    fresh.setWordWrap(kept.wordWrap());
    fresh.setFont(kept.font());
    fresh.setContentsMargins(kept.contentsMargins());
    fresh.setMargin(kept.margin());
    fresh.setIndent(kept.indent());
    fresh.setAlignment(kept.alignment());
    fresh.setText(kept.text());
    fresh.ensurePolished();
}

struct Change {
    const char* name;
    std::function<void(QLabel&)> apply;
};

class WrappedLabelTest : public testing::QtTest {};

TEST_F(WrappedLabelTest, answersAsAFreshLabelAfterEveryChange) {
    WrappedLabel kept(QStringLiteral("重複写真選別セッションの案件名が長いときは折り返して表示します"));
    kept.ensurePolished();
    const std::vector<Change> changes = {
        {"asIs", [](QLabel&) {}},
        {"longerText", [](QLabel& l) { l.setText(l.text() + QStringLiteral("。さらに続く説明の文がもう一行ぶんあります")); }},
        {"shorterText", [](QLabel& l) { l.setText(QStringLiteral("短い")); }},
        {"largerFont",
         [](QLabel& l) {
             QFont font = l.font();
             font.setPointSizeF(font.pointSizeF() * 1.6);
             l.setFont(font);
             l.setText(QStringLiteral("大きな文字で折り返す見出しの文をここに置きます"));
         }},
        {"contentsMargins", [](QLabel& l) { l.setContentsMargins(30, 4, 30, 4); }},
        {"margin", [](QLabel& l) { l.setMargin(12); }},
        {"indent", [](QLabel& l) { l.setIndent(40); }},
        {"styleSheetFont", [](QLabel& l) { l.setStyleSheet(QStringLiteral("QLabel { font-size: 22px; }")); }},
        {"richText",
         [](QLabel& l) {
             l.setTextFormat(Qt::RichText);
             l.setText(QStringLiteral("<b>太字</b>の語と<span style=\"color:#ff9500\">色の語</span>が並ぶ長い行です"));
         }},
        {"noWrap", [](QLabel& l) { l.setWordWrap(false); }},
        {"wrapAgain", [](QLabel& l) { l.setWordWrap(true); }},
    };
    for (const Change& change : changes) {
        change.apply(kept);
        kept.ensurePolished();
        QLabel fresh;
        copyInto(fresh, kept);
        for (const int width : kWidths)
            EXPECT_EQ(kept.heightForWidth(width), fresh.heightForWidth(width))
                << "at " << width << " after " << change.name;
    }
}

// A column of a kept label under a layout: a longer text makes the column
// higher at its width, a shorter one lower again, as the layout asks.
TEST_F(WrappedLabelTest, aLayoutHoldingItFollowsItsText) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    auto* label = new WrappedLabel(QStringLiteral("一行"), &column);
    layout->addWidget(label);
    column.resize(160, 10);
    column.show();
    const int oneLine = layout->totalHeightForWidth(160);
    label->setText(QStringLiteral("幅の狭い列では何行にも折り返される長い文がここに入ります。まだ続きます"));
    QApplication::processEvents();
    const int manyLines = layout->totalHeightForWidth(160);
    EXPECT_GT(manyLines, oneLine);
    label->setText(QStringLiteral("一行"));
    QApplication::processEvents();
    EXPECT_EQ(layout->totalHeightForWidth(160), oneLine);
}

}  // namespace
}  // namespace selvarin::ui
