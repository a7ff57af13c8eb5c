/*
 * Connects Qt's screens and the main window to the loupe display controller, and provides the
 * output window that shows the loupe grid on a display. Screen, application and window events are
 * gathered into one deferred controller refresh. The output window does not own a grid of its own:
 * it takes the dock's widget, remembers its place there, and puts it back before it is destroyed.
 */
#include "ui/loupe/QtLoupeScreens.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace selvarin::ui {
namespace {

// Fractions are cut off, not rounded: a width of 1279.9 becomes 1279.
QRect qRect(const LoupeScreenFrame& f) {
    return QRect(static_cast<int>(f.x), static_cast<int>(f.y), static_cast<int>(f.width), static_cast<int>(f.height));
}

// The output window. The loupe grid it shows belongs to the dock: it is
// borrowed with its place there (parent and position in the layout) and
// given back when the window closes.
class QtOutputWindow final : public LoupeOutputWindow {
public:
    QtOutputWindow(const LoupeScreenFrame& frame, std::function<QWidget*()> grid, QPointer<QWidget>& slot)
        : grid_(std::move(grid)), slot_(slot) {
        window_ = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        window_->setObjectName("loupe.output");
        window_->setWindowTitle(QStringLiteral("虫眼鏡"));
        window_->setAttribute(Qt::WA_ShowWithoutActivating);
        window_->setFocusPolicy(Qt::NoFocus);
        // The loupe on its own display is drawn dark, whatever the main window's brightness.
        QPalette dark = window_->palette();
        dark.setColor(QPalette::Window, QColor(28, 28, 30));
        dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
        window_->setPalette(dark);
        window_->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        window_->setGeometry(qRect(frame));
        // The caller's guarded pointer follows this widget and turns null by itself when the
        // widget is deleted.
        slot_ = window_;
    }
    ~QtOutputWindow() override {
        // The grid goes back first, because as a child of this window it would be deleted along
        // with it.
        giveBack();
        delete window_;
    }

    void showLoupeGrid() override {
        QWidget* grid = grid_ ? grid_() : nullptr;
        // A grid already in this window is left alone; going on would record the window itself as
        // the grid's home.
        if (!grid || grid->parentWidget() == window_) return;
        // A different grid borrowed earlier returns now, while the home fields still describe its
        // place.
        giveBack();
        home_ = grid->parentWidget();
        if (auto* box = home_ ? qobject_cast<QBoxLayout*>(home_->layout()) : nullptr) {
            // Index and stretch are read before the grid moves, as joining the window's layout
            // takes it out of the dock's. A grid at index 1 with stretch 2 later returns to
            // exactly that; an index of -1 means it was not in the layout.
            homeIndex_ = box->indexOf(grid);
            homeStretch_ = homeIndex_ >= 0 ? box->stretch(homeIndex_) : 0;
        }
        borrowed_ = grid;
        window_->layout()->addWidget(grid);
        grid->show();
    }
    void place(const LoupeScreenFrame& frame) override {
        const QRect r = qRect(frame);
        window_->winId();  // the native window, so that it can be put on its display before it shows
        // The display is found by the frame's centre: a frame at 1920, 0 of 1920 by 1080 is looked
        // up at 2879, 539. If no screen contains that point, the window keeps its present screen
        // and still takes the geometry.
        if (QWindow* handle = window_->windowHandle())
            if (QScreen* screen = QGuiApplication::screenAt(r.center()); screen && handle->screen() != screen)
                handle->setScreen(screen);
        window_->setGeometry(r);
        window_->show();
        window_->raise();  // to the front, without activating the application
    }
    // Hiding keeps the grid borrowed; it goes back when the window is destroyed or another grid
    // replaces it.
    void orderOut() override { window_->hide(); }
    bool isVisible() const override { return window_->isVisible(); }
    std::optional<std::string> screenNumber() const override { return QtLoupeScreens::screenNumber(window_->screen()); }

private:
    void giveBack() {
        // Also null when the grid was destroyed while on loan, as the pointer is guarded.
        if (!borrowed_) return;
        QWidget* grid = borrowed_;
        borrowed_ = nullptr;
        if (!home_) {
            delete grid;  // the dock went away: nothing to return to
            return;
        }
        // Changing the parent hides a widget, hence the show at the end. Without a known index the
        // grid is appended to whatever layout its home has.
        grid->setParent(home_);
        if (auto* box = qobject_cast<QBoxLayout*>(home_->layout()); box && homeIndex_ >= 0)
            box->insertWidget(homeIndex_, grid, homeStretch_);
        else if (home_->layout())
            home_->layout()->addWidget(grid);
        grid->show();
    }

    std::function<QWidget*()> grid_;
    QPointer<QWidget>& slot_;
    QWidget* window_ = nullptr;
    QPointer<QWidget> borrowed_;
    QPointer<QWidget> home_;
    int homeIndex_ = -1;
    int homeStretch_ = 0;
};

}  // namespace

QtLoupeScreens::QtLoupeScreens(QWidget* mainWindow, LoupeDisplayController& controller,
                               std::function<QWidget*()> loupeGrid)
    : mainWindow_(mainWindow), controller_(controller), loupeGrid_(std::move(loupeGrid)) {
    auto* app = qGuiApp;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        scheduleRefresh();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { scheduleRefresh(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { scheduleRefresh(); });
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState) { scheduleRefresh(); });
    // The added signal reports only later screens, so those already present are watched here.
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
    if (mainWindow_) mainWindow_->installEventFilter(this);
}

QtLoupeScreens::~QtLoupeScreens() {
    if (mainWindow_) mainWindow_->removeEventFilter(this);
}

void QtLoupeScreens::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::availableGeometryChanged, this, [this](const QRect&) { scheduleRefresh(); });
}

std::optional<std::string> QtLoupeScreens::screenNumber(const QScreen* screen) {
    // The screen's name serves as its identifier, and a screen without one has none.
    if (!screen || screen->name().isEmpty()) return std::nullopt;
    return screen->name().toStdString();
}

std::vector<LoupeScreen> QtLoupeScreens::screens() const {
    std::vector<LoupeScreen> out;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->availableGeometry();
        QString name = screen->name();
        const QString model = (screen->manufacturer() + QLatin1Char(' ') + screen->model()).trimmed();
        // With name "DP-1", manufacturer "Maker" and model "M27" the result is "Maker M27（DP-1）".
        // If both are empty, the trimmed text is empty and the plain name stays.
        if (!model.isEmpty() && model != name) name = model + QStringLiteral("（") + screen->name() + QStringLiteral("）");
        out.push_back(LoupeScreen{screenNumber(screen), name.toStdString(),
                                  LoupeScreenFrame{static_cast<double>(r.x()), static_cast<double>(r.y()),
                                                   static_cast<double>(r.width()), static_cast<double>(r.height())}});
    }
    return out;
}

std::optional<std::string> QtLoupeScreens::mainWindowScreen() const {
    return mainWindow_ ? screenNumber(mainWindow_->screen()) : std::nullopt;
}

bool QtLoupeScreens::applicationActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

std::unique_ptr<LoupeOutputWindow> QtLoupeScreens::makeOutputWindow(const LoupeScreenFrame& frame) {
    // The grid callback is copied, so more windows can be made from it later.
    return std::make_unique<QtOutputWindow>(frame, loupeGrid_, output_);
}

// A burst of events, such as a display being added and geometries changing, leads to one refresh
// on the next turn of the event loop.
void QtLoupeScreens::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh runs, so that a change arising during it can schedule
        // another.
        refreshPending_ = false;
        controller_.refresh();
    });
}

bool QtLoupeScreens::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_) {
        switch (event->type()) {
        // The filter sees the event before the window has handled it, so visibility is checked one
        // event loop turn later.
        case QEvent::Close:
            // A refused close (the quit check keeps the window) is not a close.
            QTimer::singleShot(0, this, [this] {
                if (!mainWindow_ || !mainWindow_->isVisible()) controller_.mainWindowClosed();
            });
            break;
        case QEvent::ScreenChangeInternal:
        case QEvent::Move:
        case QEvent::Show:
            scheduleRefresh();
            break;
        default:
            break;
        }
    }
    // Events are observed, not consumed, so the main window still handles them.
    return QObject::eventFilter(watched, event);
}

}  // namespace selvarin::ui
