#pragma once

#include <QDBusConnection>

#include <functional>

// Whether a StatusNotifierItem host (the tray of KDE Plasma, of GNOME with
// AppIndicator, of Wayland desktops) is registered on `bus`. Qt looks for one
// only once, when the application starts: a host that comes later needs a
// new start of the application to be used.
bool statusNotifierHostRegistered(const QDBusConnection &bus = QDBusConnection::sessionBus());

class QObject;

// Calls `changed`, on the GUI thread, whenever a tray may have come, gone or
// restarted: an XEmbed tray announcing itself on the X11 root window, the
// StatusNotifierItem watcher coming or going on `bus`, or a host registering
// with it. Nothing is polled. The watching ends with `context`.
void watchTrayHosts(QObject *context, std::function<void()> changed,
                    const QDBusConnection &bus = QDBusConnection::sessionBus());
