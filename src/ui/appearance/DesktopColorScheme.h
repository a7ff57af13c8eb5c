// Whether the desktop prefers dark drawing, kept up to date while the
// application runs. Qt 6.4 has no colour-scheme signal of its own, so it asks
// the desktop portal ("org.freedesktop.appearance" "color-scheme": 1 dark,
// 2 light, 0 no preference) over the session bus, asynchronously, and listens
// to the portal's SettingChanged signal; a theme change event of the platform
// asks the portal again. Without a portal (or with no preference) it keeps
// what the platform theme's palette said before the application set its own.
// Main thread only.
#pragma once

#include <QObject>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace selvarin::ui {

class DesktopColorScheme final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kPortalInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kNamespace = "org.freedesktop.appearance";
    static constexpr const char* kKey = "color-scheme";

    // `paletteDark`: what the platform theme's palette says now (read before
    // the application's own palette replaces it). `listen` off: no portal is
    // asked (the value changes only through desktopSwitched).
    explicit DesktopColorScheme(bool paletteDark, bool listen = true, QObject* parent = nullptr);

    bool prefersDark() const noexcept { return dark_; }

    // The desktop now prefers `dark` (the portal's answer or signal, or a
    // platform that tells it otherwise): changed() when it differs.
    void desktopSwitched(bool dark);
    // The portal's "color-scheme" value: 1 dark, 2 light, anything else the palette's.
    void portalValue(unsigned value);

    // The light or dark drawing of a window colour: dark below the middle lightness.
    static bool isDarkWindowColor(int lightness) { return lightness < 128; }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void portalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void askPortal();
    void portalAnswered(QDBusPendingCallWatcher* watcher);

    bool paletteDark_ = false;
    bool dark_ = false;
    bool listening_ = false;
};

}  // namespace selvarin::ui
