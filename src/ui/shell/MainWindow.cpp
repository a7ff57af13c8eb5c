#include "ui/shell/MainWindow.h"

#include "platform/Folders.h"
#include "storage/locations/AppServices.h"
#include "storage/locations/WindowGeometryFile.h"
#include "store/core/StoreCoreState.h"
#include "ui/shell/MainMenus.h"
#include "ui/shell/RootView.h"
#include "ui/appearance/ThemePalette.h"
#include "ui/appearance/DesktopColorScheme.h"
#include "workspace/shell/MainMenuModel.h"
#include "workspace/shell/RootViewModel.h"
#include "workspace/shell/ShellSeams.h"
#include "workspace/shell/ShellSession.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QScreen>
#include <QStyleFactory>

#include <algorithm>

namespace selvarin::ui {
namespace {

// The desktop's own palette, before the window sets its own: dark when its
// window colour is dark.
bool desktopPaletteIsDark() {
    return DesktopColorScheme::isDarkWindowColor(QApplication::palette().color(QPalette::Window).lightness());
}

// The window icon of `style` among the application's resources; false when there is none.
bool showIcon(SelvarinIconStyle style) {
    std::optional<std::filesystem::path> folder;
    try {
        folder = platform::Folders::resourceFolder();
    } catch (const platform::FolderError&) {
        return false;  // an uninstalled build without resources has no icons
    }
    const auto file = *folder / "icons" / (style == SelvarinIconStyle::dark ? "SelvarinIconDark.svg" : "SelvarinIcon60.svg");
    if (!QFileInfo::exists(QString::fromStdString(file.string()))) return false;
    const QIcon icon(QString::fromStdString(file.string()));
    if (icon.isNull()) return false;
    QApplication::setWindowIcon(icon);
    return true;
}

}  // namespace

MainWindow::MainWindow(const WindowSlices& store, ShellSession& session, AppServices& services,
                       platform::MainQueue& mainQueue,
                       MenuCommandSink* commands, const WorkspaceViewServices* workspace,
                       QWidget* parent)
    : QMainWindow(parent), store_(store), session_(session), services_(services) {
    setObjectName("main");
    setWindowTitle("Selvarin");
    // The offscreen platform of the tests has no desktop to ask.
    desktop_ = new DesktopColorScheme(desktopPaletteIsDark(), QGuiApplication::platformName() != QLatin1String("offscreen"),
                                      this);
    connect(desktop_, &DesktopColorScheme::changed, this, &MainWindow::desktopSwitched);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    session_.appearanceCoordinator().setDrawing(
        [this](std::optional<SelvarinAppearance> forced) {
            forced_ = !forced ? 0 : *forced == SelvarinAppearance::dark ? 2 : 1;
            applyAppearance();
        },
        [this] { return desktop_->prefersDark(); }, showIcon);
    applyAppearance();
    root_ = new RootView(store_, session_, mainQueue, workspace, this);
    setCentralWidget(root_);
    MainMenuModel::Seams seams;
    seams.commands = commands;
    seams.help = &root_->helpSeam();
    menuModel_ = std::make_unique<MainMenuModel>(MainMenuSlices::of(store_), session_, seams);
    menus_ = new MainMenus(*menuModel_, *this);
    // The quit key is the menu's item alone ("file.quit"): a second shortcut
    // on the same key would make Qt run neither.
    root_->setQuitRequest([this] { Q_EMIT quitRequested(); });
    resize(1280, 800);
    restoreSavedGeometry();
}

MainWindow::~MainWindow() {
    // The coordinator outlives the window: it must no longer reach it.
    session_.appearanceCoordinator().setDrawing({}, {}, {});
}

bool MainWindow::drawsDark() const {
    // Until the coordinator is active the store's mode is drawn as it will be applied.
    int forced = forced_;
    if (!session_.appearanceCoordinator().active) {
        const SelvarinAppearance mode = session_.state().appearanceMode;
        forced = mode == SelvarinAppearance::system ? 0 : mode == SelvarinAppearance::dark ? 2 : 1;
    }
    return forced == 0 ? desktop_->prefersDark() : forced == 2;
}

void MainWindow::desktopSwitched() {
    session_.appearanceCoordinator().refresh(session_.state().appearanceMode);
    applyAppearance();
    root_->refresh();
    menus_->refresh();
}

void MainWindow::applyAppearance() {
    ThemeColors colors{session_.state().uiTheme, drawsDark()};
    setCurrentTheme(colors);
    QApplication::setPalette(colors.palette());
    qApp->setStyleSheet(colors.styleSheet());
}

void MainWindow::setHelpDesk(HelpDesk* desk) {
    root_->setHelpDesk(desk);
    menus_->refresh();
}

void MainWindow::storeChanged(std::uint32_t changes) {
    if (changes & ShellSession::kChanged) applyAppearance();
    // The overview board's own changes show on the board alone.
    if (changes == bit(StoreChange::overviewBoard)) {
        root_->refreshOverviewBoard();
        menus_->refresh();
        return;
    }
    root_->refresh();
    menus_->refresh();
}

void MainWindow::applicationWillTerminate() {
    root_->model().applicationWillTerminate();
    WindowGeometryFile::save(currentGeometry(), WindowGeometryFile::defaultURL(services_.storage()), services_.files());
}

WindowGeometry MainWindow::currentGeometry() const {
    const bool maximized = isMaximized();
    const QRect normal = maximized ? normalGeometry() : QRect(pos(), size());
    return {normal.x(), normal.y(), normal.width(), normal.height(), maximized};
}

void MainWindow::restoreSavedGeometry() {
    const auto saved = WindowGeometryFile::load(WindowGeometryFile::defaultURL(services_.storage()), services_.files());
    if (!saved) return;
    const QSize least = minimumSizeHint().expandedTo(minimumSize());
    resize(std::max(saved->width, least.width()), std::max(saved->height, least.height()));
    // The place only while a screen still shows part of it (a display may have gone since).
    const QRect frame(QPoint(saved->x, saved->y), size());
    const auto screens = QGuiApplication::screens();
    if (std::any_of(screens.begin(), screens.end(),
                    [&](const QScreen* screen) { return screen->availableGeometry().intersects(frame); }))
        move(frame.topLeft());
    if (saved->maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    session_.appearanceCoordinator().active = true;
    session_.appearanceCoordinator().refresh(session_.state().appearanceMode);
    applyAppearance();
    root_->appeared();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (isSignalConnected(QMetaMethod::fromSignal(&MainWindow::quitRequested))) {
        event->ignore();
        Q_EMIT quitRequested();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace selvarin::ui
