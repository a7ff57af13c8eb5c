/*
 * Swaps the display list through two functions looked up by name at run time. The constructor
 * saves the configuration it finds, set() sends a changed copy of it, and the destructor sends the
 * saved one back. A null set_ turns the last two into no-ops.
 */
#include "ui/OffscreenScreens.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QWindow>
#include <QCoreApplication>

// The first virtual function of Qt's platform native interface, as its
// private header declares it (Qt keeps this beginning of the class stable);
// the offscreen platform answers "configuration" and "setConfiguration" there.
QT_BEGIN_NAMESPACE
class QPlatformNativeInterface : public QObject {
public:
    // Called through the object's vtable, so a virtual function added before it would shift the
    // slot.
    virtual void* nativeResourceForIntegration(const QByteArray& resource);
};
QT_END_NAMESPACE

namespace selvarin::testing {

OffscreenScreens::OffscreenScreens() {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) return;
    native_ = native;
    get_ = reinterpret_cast<Get>(native->nativeResourceForIntegration("configuration"));
    set_ = reinterpret_cast<Set>(native->nativeResourceForIntegration("setConfiguration"));
    // One function without the other is dropped, so a non-null set_ implies original_ was read.
    if (!get_ || !set_) {
        get_ = nullptr;
        set_ = nullptr;
        return;
    }
    original_ = get_(native_);
}

OffscreenScreens::~OffscreenScreens() {
    if (!set_) return;
    set_(original_, native_);
    QCoreApplication::processEvents();
}

bool OffscreenScreens::set(const std::vector<std::pair<QString, QRect>>& screens) {
    if (!set_) return false;
    // Starts from the saved configuration, so repeated calls don't add up and its other keys stay.
    QJsonObject configuration = original_;
    QJsonArray list;
    for (const auto& [name, r] : screens)
        list.append(QJsonObject{{"name", name}, {"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()},
                                {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}});
    configuration.insert(QStringLiteral("screens"), list);
    set_(configuration, native_);
    QCoreApplication::processEvents();
    // Compares the number of screens only, not names or geometry.
    return QGuiApplication::screens().size() == static_cast<qsizetype>(screens.size());
}

}  // namespace selvarin::testing
