/*
 * Keeps one light-or-dark answer in step with the desktop portal. A portal value, whether it comes
 * by signal or as the reply to a request, is unwrapped by schemeOf, mapped by portalValue and
 * stored by desktopSwitched, which announces only a real difference. askPortal sends a request
 * without blocking and portalAnswered takes the reply later; until one arrives, the palette's
 * answer given to the constructor stands.
 */
#include "ui/appearance/DesktopColorScheme.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>

#include <optional>

namespace selvarin::ui {
namespace {

// The portal's value, unwrapped: older portals wrap the variant twice.
std::optional<unsigned> schemeOf(QVariant value) {
    // Peels at most three layers; a value still wrapped after that fails toUInt below and counts
    // as no value.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const unsigned scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    return scheme;
}

}  // namespace

DesktopColorScheme::DesktopColorScheme(bool paletteDark, bool listen, QObject* parent)
    : QObject(parent), paletteDark_(paletteDark), dark_(paletteDark) {
    if (!listen) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The slot is matched by text at run time, so its name and argument types here must follow
        // the declaration. Subscribing before asking leaves no gap in which a change could be
        // missed.
        listening_ = bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                 QString::fromLatin1(kPortalInterface), QStringLiteral("SettingChanged"), this,
                                 SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
        askPortal();
    }
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

void DesktopColorScheme::desktopSwitched(bool dark) {
    if (dark_ == dark) return;
    // Stored before the signal, so a slot that calls prefersDark() already sees the new value.
    dark_ = dark;
    Q_EMIT changed();
}

void DesktopColorScheme::portalValue(unsigned value) {
    // With a dark palette, 0 gives dark, 1 dark and 2 light.
    desktopSwitched(value == 1 ? true : value == 2 ? false : paletteDark_);
}

// A filter on the application object sees the events of other objects too, hence the check on
// `watched`. The event is only observed, not consumed.
bool DesktopColorScheme::eventFilter(QObject* watched, QEvent* event) {
    // The platform says its theme changed: the portal is asked again.
    if (event->type() == QEvent::ThemeChange && watched == QCoreApplication::instance()) askPortal();
    return QObject::eventFilter(watched, event);
}

void DesktopColorScheme::portalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    if (nameSpace != QLatin1String(kNamespace) || key != QLatin1String(kKey)) return;
    if (const auto scheme = schemeOf(value.variant())) portalValue(*scheme);
}

void DesktopColorScheme::askPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage read = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                                       QString::fromLatin1(kPortalInterface), QStringLiteral("Read"));
    read << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    // Asked without waiting: the answer arrives through the event loop.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopColorScheme::portalAnswered);
}

void DesktopColorScheme::portalAnswered(QDBusPendingCallWatcher* watcher) {
    // Deferred, because the watcher is still emitting finished() at this point.
    watcher->deleteLater();
    const QDBusPendingReply<QVariant> reply = *watcher;
    // No portal, or one without the setting: the palette's answer stays.
    if (reply.isError()) return;
    if (const auto scheme = schemeOf(reply.value())) portalValue(*scheme);
}

}  // namespace selvarin::ui
