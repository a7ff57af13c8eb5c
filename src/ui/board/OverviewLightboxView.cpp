/*
 * Lays a dark layer over the board and puts one panel on it, with a title row, the photo area and
 * a footer. refresh() takes the content from the model, hands its request to the loader and shows
 * what the loader has at that moment; the loader's callback repeats that last step. Buttons, keys
 * and clicks go the other way: they ask the board to move or close and change nothing shown here,
 * so another photo appears with the next refresh().
 */
#include "ui/board/OverviewLightboxView.h"

#include "ui/widgets/BusySpinner.h"
#include "ui/widgets/QtStrings.h"
#include "ui/widgets/SymbolIcon.h"
#include "ui/appearance/ThemePalette.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

// The black photo area: the loader's image for the current request, fitted
// with 8 points of padding, or, while there is none, the turning wheel in its
// middle until an image comes.
class OverviewLightboxPhoto final : public QWidget {
public:
    explicit OverviewLightboxPhoto(QWidget* parent) : QWidget(parent) {
        setObjectName("overview.lightbox.photo");
        spinner_ = new BusySpinner(Qt::black, Qt::white, this);
        spinner_->setFixedSize(kSpinnerSide, kSpinnerSide);
    }
    // Both refresh() and the loader's callback call this, so the image already shown may come
    // again; it returns before the pixmap is thrown away. A null image brings the wheel back.
    void show(imaging::SharedImage image) {
        if (image == image_) return;
        image_ = std::move(image);
        // paintEvent() checks the pixmap by its size alone, so without this a new photo of the
        // same size would keep the old picture.
        pixmap_ = {};
        spinner_->setVisible(image_ == nullptr);
        update();
    }
    bool showsImage() const { return image_ != nullptr; }
    bool spinnerTurning() const { return spinner_->turning(); }
    int spinnerStep() const { return spinner_->step(); }

protected:
    // The arrows are made later, by the lightbox's constructor, as children outside any layout.
    // They are found by object name, and one that does not exist yet is skipped.
    void resizeEvent(QResizeEvent*) override {
        spinner_->move((width() - kSpinnerSide) / 2, (height() - kSpinnerSide) / 2);
        // The arrows sit at the leading and trailing edges, vertically centred, inset 10 points.
        if (auto* previous = findChild<QPushButton*>("overview.lightbox.previous"))
            previous->move(10, (height() - previous->height()) / 2);
        if (auto* next = findChild<QPushButton*>("overview.lightbox.next"))
            next->move(width() - next->width() - 10, (height() - next->height()) / 2);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), Qt::black);
        const QRectF room = QRectF(rect()).adjusted(8, 8, -8, -8);
        if (image_) {
            // A small image is enlarged too. In an area of 800 x 600 points the room is 784 x 584,
            // and a photo of 6000 x 4000 pixels gets a target of 784 x 523.
            const QSize target = QSizeF(image_->width(), image_->height()).scaled(room.size(), Qt::KeepAspectRatio).toSize();
            const qreal ratio = devicePixelRatioF();
            // The pixmap is held in device pixels: at a ratio of 2 a target of 784 x 523 is
            // compared as 1568 x 1046, so a display with another ratio makes it scale afresh.
            if (pixmap_.size() != target * ratio) {
                // Borrows the loader's pixels without a copy, with the image's own stride as row
                // length; image_ keeps them alive during the scaling.
                const QImage wrapped(image_->data(), image_->width(), image_->height(),
                                     static_cast<qsizetype>(image_->stride()),
                                     image_->format() == imaging::PixelFormat::rgba8 ? QImage::Format_RGBA8888
                                                                                    : QImage::Format_RGB888);
                pixmap_ = QPixmap::fromImage(wrapped.scaled(target * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                pixmap_.setDevicePixelRatio(ratio);
            }
            const QSizeF shown = QSizeF(pixmap_.size()) / ratio;
            painter.drawPixmap(QRectF(room.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), pixmap_,
                               QRectF(QPointF(0, 0), QSizeF(pixmap_.size())));
        }
    }

private:
    imaging::SharedImage image_;
    QPixmap pixmap_;
    static constexpr int kSpinnerSide = 28;
    BusySpinner* spinner_ = nullptr;
};

bool OverviewLightboxView::spinnerTurning() const { return photo_->spinnerTurning(); }
int OverviewLightboxView::spinnerStep() const { return photo_->spinnerStep(); }

OverviewLightboxView::OverviewLightboxView(OverviewBoardModel& model, OverviewImageLoader::Services services,
                                           QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("overview.lightbox");
    setAccessibleName(qs(OverviewBoardModel::kLightboxBackdrop));
    // The callback writes to photo_ and message_, which are made further down; the first request
    // goes out in refresh() at the end, when both exist. It asks for request_ as it is when
    // called, not as it was when loading began.
    loader_ = std::make_unique<OverviewImageLoader>(std::move(services), [this] {
        photo_->show(loader_->image(request_));
        message_->setText(qs(loader_->message()));
    });
    const ThemeColors& colors = currentTheme();

    panel_ = new QWidget(this);
    panel_->setObjectName("overview.lightbox.panel");
    panel_->setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(panel_);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 14, 14, 14);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    title_ = new QLabel(header);
    title_->setObjectName("overview.lightbox.title");
    title_->setTextFormat(Qt::PlainText);
    QFont headline = title_->font();
    headline.setWeight(QFont::DemiBold);
    title_->setFont(headline);
    subtitle_ = new QLabel(header);
    subtitle_->setObjectName("overview.lightbox.subtitle");
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setProperty("secondary", true);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    headerRow->addLayout(titles, 1);
    auto* close = new QPushButton(symbolIcon(QStringLiteral("xmark.circle"), 14, colors(SelvarinColorRole::text)),
                                  qs(OverviewBoardModel::kLightboxClose), header);
    close->setObjectName("overview.lightbox.close");
    close->setToolTip(qs(OverviewBoardModel::kLightboxCloseHelp));
    connect(close, &QPushButton::clicked, this, [this] { model_.board().closeLightbox(); });
    headerRow->addWidget(close);
    column->addWidget(header);
    column->addWidget(dividerLine(panel_));

    photo_ = new OverviewLightboxPhoto(panel_);
    column->addWidget(photo_, 1);
    // Makes one arrow; the step of -1 or 1 picks its name, icon and move. The object names must
    // match those the photo area's resizeEvent() looks up, or the buttons are not placed.
    auto arrow = [this](int step) {
        auto* button = new QPushButton(photo_);
        button->setObjectName(step < 0 ? "overview.lightbox.previous" : "overview.lightbox.next");
        button->setAccessibleName(step < 0 ? QStringLiteral("前の写真") : QStringLiteral("次の写真"));
        button->setIcon(symbolIcon(step < 0 ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right"), 22,
                                   Qt::white));
        button->setIconSize(QSize(22, 22));
        button->setFixedSize(42, 52);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0,0,0,0.6); border: none; border-radius: 10px; }"
                                             "QPushButton:disabled { background: rgba(0,0,0,0.25); }"));
        connect(button, &QPushButton::clicked, this, [this, step] { model_.board().moveLightbox(step); });
        return button;
    };
    previous_ = arrow(-1);
    next_ = arrow(1);

    auto* footer = new QWidget(panel_);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 12, 12, 12);
    message_ = new QLabel(footer);
    message_->setObjectName("overview.lightbox.message");
    message_->setProperty("secondary", true);
    message_->setTextFormat(Qt::PlainText);
    footerRow->addWidget(message_);
    footerRow->addStretch(1);
    auto* hint = new QLabel(qs(OverviewBoardModel::kLightboxHint), footer);
    hint->setProperty("secondary", true);
    footerRow->addWidget(hint);
    column->addWidget(footer);

    // Set on the application, so the keys arrive whichever widget has the focus.
    qApp->installEventFilter(this);
    refresh();
}

// This body runs before the child widgets are destroyed, so the loader is cancelled while the
// labels and photo area its callback writes to still exist.
OverviewLightboxView::~OverviewLightboxView() {
    qApp->removeEventFilter(this);
    loader_->cancel();
}

void OverviewLightboxView::refresh() {
    // The panel takes the window's background of the brightness mode in use now.
    const QString panelStyle = QStringLiteral("#overview\\.lightbox\\.panel { background: %1; border-radius: 12px; }")
                                   .arg(currentTheme()(SelvarinColorRole::background).name());
    // A new style sheet makes Qt style the panel and its children again, so it is set only when
    // the text differs. The first call finds an empty one and sets it.
    if (panel_->styleSheet() != panelStyle) {
        panel_->setStyleSheet(panelStyle);
        if (auto* close = findChild<QPushButton*>("overview.lightbox.close"))
            close->setIcon(symbolIcon(QStringLiteral("xmark.circle"), 14, currentTheme()(SelvarinColorRole::text)));
    }
    const OverviewLightboxContent content = model_.lightbox();
    title_->setText(qs(content.title));
    subtitle_->setText(qs(content.subtitle));
    previous_->setEnabled(content.previousEnabled);
    next_->setEnabled(content.nextEnabled);
    // Stored before load(), because the loader's callback reads request_.
    request_ = content.request;
    loader_->load(request_);
    // If the loader has no image for this request yet, the null takes the previous photo away and
    // shows the wheel.
    photo_->show(loader_->image(request_));
    message_->setText(qs(loader_->message()));
    place();
}

// Returning true ends the event here, so the focused widget does not act on the same key; false
// lets it go on.
bool OverviewLightboxView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    if (code != Qt::Key_Left && code != Qt::Key_Right && code != Qt::Key_Escape) return false;
    // Only for this window while it is the active one, without a modal window or a modifier.
    if (!isVisible() || QApplication::activeWindow() != window() || QApplication::activeModalWidget()) return false;
    // The keypad modifier is not tested, so arrow keys that carry it still count.
    if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // Qt sends this ahead of the key press to ask whether the key is wanted as a plain key.
    // Accepting it keeps a shortcut on that key from firing, and the press that follows does the
    // work.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (code == Qt::Key_Escape)
        model_.board().closeLightbox();
    else
        model_.board().moveLightbox(code == Qt::Key_Left ? -1 : 1);
    return true;
}

void OverviewLightboxView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(0.82 * 255)));
}

// Qt passes a press up to this widget when no child takes it, so the geometry test is what keeps
// the lightbox open for a press inside the panel.
void OverviewLightboxView::mousePressEvent(QMouseEvent* event) {
    // A click on the panel never reaches here; one on the margin closes.
    if (event->button() == Qt::LeftButton && !panel_->geometry().contains(event->position().toPoint()))
        model_.board().closeLightbox();
}

void OverviewLightboxView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void OverviewLightboxView::place() {
    // Leaves 50 points at each side and 30 above and below: 1200 x 800 gives a panel of 1100 x 740
    // at (50, 30). The floor of 100 keeps the size positive in a tiny window, where the panel may
    // overhang.
    const int w = std::max(width() - 100, 100);
    const int h = std::max(height() - 60, 100);
    panel_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

}  // namespace selvarin::ui
