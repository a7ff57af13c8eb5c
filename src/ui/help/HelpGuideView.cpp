/*
 * Turns prepared help rows into a styled text document and reports clicks on its links to the
 * owner. showRows() replaces the whole document, one text block per row, with fonts from fontOf()
 * and colours from the current theme. Colours and fonts are fixed into the text as it is drawn, so
 * a theme change shows only after another showRows(). linkTargets() reads the links back from the
 * document itself, not from the rows.
 */
#include "ui/help/HelpGuideView.h"

#include "ui/appearance/ThemePalette.h"
#include "ui/widgets/QtStrings.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace selvarin::ui {
namespace {

// Sizes scale from the base: 10 pt gives 15, 12.5 and 10.8 pt, and body text stays at 10. The base
// needs a point size, as a font set in pixels reports -1.
QFont fontOf(HelpFont kind, const QFont& base) {
    QFont font = base;
    switch (kind) {
        case HelpFont::title2Bold:
            font.setPointSizeF(base.pointSizeF() * 1.5);
            font.setWeight(QFont::Bold);
            break;
        case HelpFont::title3Bold:
            font.setPointSizeF(base.pointSizeF() * 1.25);
            font.setWeight(QFont::Bold);
            break;
        case HelpFont::headline:
            font.setPointSizeF(base.pointSizeF() * 1.08);
            font.setWeight(QFont::DemiBold);
            break;
        case HelpFont::body13: break;
    }
    return font;
}

}  // namespace

HelpGuideView::HelpGuideView(QWidget* parent) : QTextBrowser(parent) {
    setObjectName("help.guide");
    // Otherwise QTextBrowser would try to load the target in place of the guide. anchorClicked is
    // still emitted, and a click does nothing while `follow` is empty.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(24);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (follow) follow(url.toString(QUrl::FullyEncoded).toStdString());
    });
}

void HelpGuideView::showRows(const std::vector<HelpBlockRow>& rows, bool toTop) {
    const int scrolled = verticalScrollBar()->value();
    QTextDocument* doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    const ThemeColors& colors = currentTheme();
    const QFont base = font();
    bool first = true;
    for (const HelpBlockRow& row : rows) {
        QTextBlockFormat block;
        block.setTopMargin(first ? 0 : 13);
        block.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
        if (row.bullet) {
            block.setLeftMargin(18);
            block.setTextIndent(-14);
        }
        // A cleared document still has one empty block. The first row takes it over; inserting a
        // block there would leave a blank paragraph on top.
        if (first) {
            cursor.setBlockFormat(block);
        } else {
            cursor.insertBlock(block);
        }
        first = false;
        QTextCharFormat plain;
        plain.setFont(fontOf(row.font, base));
        plain.setForeground(colors(SelvarinColorRole::text));
        if (row.bullet) cursor.insertText(QStringLiteral("•\u2002"), plain);
        // Each run is inserted as plain text with its style: nothing in it is read as markup.
        for (const HelpTextRun& run : row.runs) {
            QTextCharFormat format = plain;
            QFont font = format.font();
            if (run.strong) font.setWeight(QFont::Bold);
            if (run.emphasis) font.setItalic(true);
            if (run.code) {
                font.setFamilies({QStringLiteral("monospace")});
                format.setBackground(colors(SelvarinColorRole::panel));
            }
            // setFont() writes the underline property too, so the link's underline has to be set
            // after it.
            format.setFont(font);
            if (run.link) {
                format.setAnchor(true);
                format.setAnchorHref(qs(*run.link));
                format.setForeground(colors(SelvarinColorRole::accent));
                format.setFontUnderline(true);
            }
            cursor.insertText(qs(run.text), format);
        }
    }
    // The view's own cursor was carried along by the insertions: back to the
    // first block, so that showing the view does not scroll to the end.
    setTextCursor(QTextCursor(doc));
    // The bar clamps the value to its range, so a shorter guide ends at its last position rather
    // than beyond it.
    verticalScrollBar()->setValue(toTop ? 0 : scrolled);
}

std::vector<std::string> HelpGuideView::linkTargets() const {
    std::vector<std::string> out;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A fragment is a stretch of one format, so a link with a bold word in the middle gives
        // its target three times.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor()) out.push_back(format.anchorHref().toStdString());
        }
    }
    return out;
}

}  // namespace selvarin::ui
