#include "app/SelvarinApp.h"

#include "app/QtMainQueue.h"
#include "app/QuitSignals.h"
#include "platform/FilePreferenceStore.h"
#include "platform/Folders.h"
#include "platform/InMemoryPreferenceStore.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <cstdio>

namespace selvarin::app {
namespace {

// There is no log file: problems before the window can show them go to stderr.
void report(const std::string& message) {
    std::fprintf(stderr, "Selvarin: %s\n", message.c_str());
}

std::unique_ptr<platform::PreferenceStore> openPreferences() {
    try {
        const platform::Folders folders = platform::Folders::fromEnvironment();
        auto store = std::make_unique<platform::FilePreferenceStore>(folders.preferencesFile());
        if (store->damagedFileKeptAt()) {
            report("設定ファイルが壊れていたため、別名で保管して新しい設定で始めます: " +
                   store->damagedFileKeptAt()->string());
        }
        return store;
    } catch (const Error& error) {
        // The session runs on defaults held in memory; the file on disk is left untouched.
        report(error.message() + " 設定はこのセッションの間だけ保持されます。");
        return std::make_unique<platform::InMemoryPreferenceStore>();
    }
}

}  // namespace

QString applyJapaneseFont(QApplication& application) {
    const QString family = QString::fromLatin1(kJapaneseFontFamily);
    if (QFontDatabase::families().contains(family)) {
        QFont font = application.font();
        font.setFamilies({family});
        application.setFont(font);
    }
    return QApplication::font().family();
}

SelvarinApp::SelvarinApp(int& argc, char** argv) : application_(std::make_unique<QApplication>(argc, argv)) {
    QApplication::setApplicationName("Selvarin");
    QApplication::setOrganizationName("Selvarin");
    QApplication::setApplicationVersion(SELVARIN_VERSION);
    applyJapaneseFont(*application_);
    mainQueue_ = std::make_unique<QtMainQueue>();
    preferences_ = openPreferences();
    window_ = std::make_unique<ui::MainWindow>();
    quitSignals_ = std::make_unique<QuitSignals>();
    QObject::connect(application_.get(), &QCoreApplication::aboutToQuit, [this] { flushPreferences(); });
}

SelvarinApp::~SelvarinApp() = default;

int SelvarinApp::exec() {
    window_->show();
    return QApplication::exec();
}

void SelvarinApp::quit() {
    QCoreApplication::quit();
}

ui::MainWindow& SelvarinApp::window() { return *window_; }
platform::MainQueue& SelvarinApp::mainQueue() { return *mainQueue_; }
platform::PreferenceStore& SelvarinApp::preferences() { return *preferences_; }

void SelvarinApp::flushPreferences() {
    try {
        preferences_->flush();
    } catch (const Error& error) {
        report(error.message());
    }
}

int runSelvarinApp(int argc, char** argv) {
    SelvarinApp app(argc, argv);
    return app.exec();
}

}  // namespace selvarin::app
