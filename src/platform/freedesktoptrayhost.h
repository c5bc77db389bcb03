#pragma once

#include "trayhost.h"

#include <QDBusConnection>

// The trays of Linux desktops: StatusNotifierItem hosts (KDE Plasma, GNOME
// with AppIndicator, Wayland desktops), told of by the watcher on `bus`, and
// XEmbed trays, which announce themselves on the X11 root window. Nothing is
// polled.
class FreedesktopTrayHost final : public TrayHost {
public:
    explicit FreedesktopTrayHost(QDBusConnection bus = QDBusConnection::sessionBus());

    // Whether a StatusNotifierItem host is registered on the bus. Qt looks for
    // one only when the application starts.
    bool lateHostRegistered() const override;
    // The watcher coming or going, a host registering with it, or an XEmbed
    // tray announcing itself. True: these trays always tell.
    bool watch(QObject *context, std::function<void()> changed) override;

private:
    QDBusConnection m_bus;
};
