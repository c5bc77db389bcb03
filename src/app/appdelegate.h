#pragma once

#include "instanceregistry.h"
#include "splashview.h"
#include "traymenuentries.h"
#include "trayhost.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class PopoverWindow;
class QMenu;
class QSystemTrayIcon;

// The application's start-up and its lifetime objects: the tray icon, the
// popover with the one panel, and the welcome window while it is open.
// Constructing it does nothing; applicationDidFinishLaunching() runs start-up.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // The tray's life. Start-up decides between Docked and NoTray; from
    // there only checkTray() moves it on.
    enum class TrayState {
        // Start-up has not asked yet.
        Starting,
        // The icon is in a tray; the panel is the popover under it.
        Docked,
        // No tray Qt can use: the panel is in a window of its own, the only
        // way into the application. The icon stays up for a tray to come.
        NoTray,
        // A new copy was started to join a tray host Qt cannot; it makes this
        // one quit, and nothing changes here until then.
        Relaunching,
    };

    struct Options {
        // Builds the panel once, at start-up. Required. A panel that is also
        // TrayMenuEntries puts its entries (the presets) in the icon's menu.
        std::function<QWidget *()> makePanel;
        // The registry of running copies; never null.
        std::unique_ptr<InstanceRegistry> registry = makeInstanceRegistry();
        // Whether the desktop has a system tray Qt can put the icon in: the
        // one question about the tray, asked at start-up and whenever a tray
        // may have come or gone. Unset: Qt's answer (the XEmbed tray's
        // selection owner, or a StatusNotifierItem host on the session bus).
        std::function<bool()> trayProbe;
        // Tells whenever a tray may have come, gone or restarted, and of a
        // tray host Qt cannot join after start-up; never null. Where it
        // cannot tell, trayProbe is asked every trayCheckIntervalMs instead.
        std::unique_ptr<TrayHost> trayHost = makeTrayHost();
        int trayCheckIntervalMs = 2000;
        // Starts Lumarel anew, to join such a host; false when it could not.
        // The new copy makes this one quit. Unset: this program, with its
        // arguments, and this copy quits.
        std::function<bool()> relaunch;
    };

    explicit AppDelegate(Options options, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Start-up, in order: ask older copies to quit, watch the trays and ask
    // whether there is one, create the popover with the panel, create the
    // tray icon, and on the first launch record it and open the welcome
    // window. Without a tray the panel opens in a window.
    void applicationDidFinishLaunching();
    // The tray icon's action: opens the popover under the icon, or closes it.
    void togglePopover();
    // Opens the popover (or the window) if it is closed, and brings it up.
    void openPopover();
    // Registers this copy and asks every older copy of this user to quit.
    void terminateOtherInstances();

    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    // The icon's menu: "Open Lumarel", the panel's entries, "Quit Lumarel".
    QMenu *statusMenu() const { return m_statusMenu.get(); }
    PopoverWindow *popover() const { return m_popover.get(); }
    SplashView *splashWindow() const { return m_splashWindow; }
    TrayState trayState() const { return m_trayState; }
    bool trayAvailable() const { return m_trayState == TrayState::Docked; }

private:
    void createPopover();
    void createStatusItem();
    void showSplashWindow();
    void fillStatusMenu();
    bool probeTray() const;
    bool relaunch();
    static bool relaunchThisProgram();
    // Asks the probe and makes every move of the tray's life. `announced`: a
    // tray has just said it is there, perhaps a restarted one that knows no
    // icon yet.
    void checkTray(bool announced = false);
    // The icon registers anew, with a tray that has just come.
    void showStatusItemAgain();

    Options m_options;
    QSystemTrayIcon *m_statusItem = nullptr;
    std::unique_ptr<QMenu> m_statusMenu;
    QTimer m_trayCheck;
    TrayState m_trayState = TrayState::Starting;
    std::unique_ptr<PopoverWindow> m_popover;
    // The panel's entries of the icon's menu; null when it has none.
    TrayMenuEntries *m_menuEntries = nullptr;
    QPointer<SplashView> m_splashWindow;
};
