#pragma once

#include <functional>
#include <memory>

class QObject;

// What the desktop's trays tell beyond Qt's own answer to "is there a tray".
// One implementation per platform (the StatusNotifierItem and XEmbed trays on
// Linux) and a null one that tells nothing.
class TrayHost {
public:
    virtual ~TrayHost() = default;
    // Whether a tray host of a kind that Qt looks for only once, when the
    // application starts, has registered since (a StatusNotifierItem host,
    // the only tray on Wayland): a new start of the application is needed to
    // use it.
    virtual bool lateHostRegistered() const = 0;
    // Calls `changed`, on the GUI thread, whenever a tray may have come, gone
    // or restarted, for as long as `context` lives. False when this platform
    // cannot tell: the caller then has to ask now and then.
    virtual bool watch(QObject *context, std::function<void()> changed) = 0;
};

// A platform whose trays tell nothing: no late host, and no news of any tray.
class NullTrayHost final : public TrayHost {
public:
    bool lateHostRegistered() const override { return false; }
    bool watch(QObject *, std::function<void()>) override { return false; }
};

// This platform's tray host; a NullTrayHost where the platform has none.
// Never null.
std::unique_ptr<TrayHost> makeTrayHost();
