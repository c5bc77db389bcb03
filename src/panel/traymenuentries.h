#pragma once

#include <functional>

class QMenu;
class QObject;

// Entries a panel adds to the tray icon's menu, between "Open Lumarel" and
// "Quit Lumarel": a way to them without opening the panel.
class TrayMenuEntries {
public:
    virtual ~TrayMenuEntries() = default;
    // Adds the entries to `menu`; called each time the menu is filled anew.
    virtual void addTrayMenuEntries(QMenu *menu) = 0;
    // Calls `changed` whenever the entries change, after the change is done,
    // for as long as `context` lives: the menu is then filled anew before a
    // tray host next asks for it.
    virtual void watchTrayMenuEntries(QObject *context, std::function<void()> changed) = 0;
};
