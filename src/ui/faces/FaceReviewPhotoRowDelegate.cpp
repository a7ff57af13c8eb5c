#include "ui/faces/FaceReviewPhotoRowDelegate.h"

#include "ui/appearance/ThemePalette.h"
#include "ui/faces/FaceReviewColours.h"
#include "ui/faces/FaceReviewPhotoListModel.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"

#include <QPainter>

namespace selvarin::ui {
namespace {

using R = SelvarinColorRole;

constexpr double kCaption = 0.9;

QFont bold(QFont font) {
    font.setBold(true);
    return font;
}

QFont caption(QFont font, double scale) {
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

}  // namespace

QSize FaceReviewPhotoRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const FaceReviewRowLines& l = rows_.lines(index.row());
    const QFontMetrics small(caption(option.font, 0.8));
    int height = 4 + QFontMetrics(bold(caption(option.font, kCaption))).height() + 4 + small.height();
    if (l.issue) height += 4 + small.height() * 2;
    if (l.proposal) height += 4 + small.height();
    return {option.rect.width(), height + 4};
}

void FaceReviewPhotoRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    const FaceReviewRowLines& l = rows_.lines(index.row());
    const ThemeColors& theme = currentTheme();
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    if (selected) {
        QColor fill = theme(R::accent);
        fill.setAlphaF(0.22f);
        painter->fillRect(option.rect, fill);
    }
    QRect r = option.rect.adjusted(8, 4, -8, -4);
    const QFont name = bold(caption(option.font, kCaption));
    const QFont small = caption(option.font, 0.8);
    painter->setFont(name);
    painter->setPen(theme(R::text));
    const int nameHeight = QFontMetrics(name).height();
    painter->drawText(QRect(r.x(), r.y(), r.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(name).elidedText(qs(l.name), Qt::ElideMiddle, r.width()));
    int y = r.y() + nameHeight + 4;
    const int line = QFontMetrics(small).height();
    painter->setFont(small);
    painter->setPen(theme(R::secondaryText));
    painter->drawText(QRect(r.x(), y, r.width(), line), Qt::AlignLeft | Qt::AlignVCenter, qs(l.detail));
    y += line + 4;
    if (l.issue) {
        const QPixmap mark = symbolPixmap(QStringLiteral("exclamationmark.circle"), line, kFaceReviewOrange,
                                          painter->device()->devicePixelRatioF());
        painter->drawPixmap(r.x(), y, mark);
        painter->setPen(kFaceReviewOrange);
        painter->drawText(QRect(r.x() + line + 3, y, r.width() - line - 3, line * 2),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, qs(*l.issue));
        y += line * 2 + 4;
    }
    if (l.proposal) {
        painter->setPen(l.proposalKeeps ? theme(R::keep) : theme(R::secondaryText));
        painter->drawText(QRect(r.x(), y, r.width(), line), Qt::AlignLeft | Qt::AlignVCenter, qs(*l.proposal));
    }
    painter->restore();
}

}  // namespace selvarin::ui
