#include "appdelegate.h"

#include "instanceregistry.h"
#include "popoverwindow.h"
#include "preferences.h"
#include "splashview.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

// Set for a copy started to join a tray: should Qt not see that tray either,
// that copy must not start yet another.
constexpr char kRelaunchedVariable[] = "LUMAREL_STARTED_FOR_TRAY";

} // namespace

AppDelegate::AppDelegate(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

AppDelegate::~AppDelegate()
{
    delete m_splashWindow;
    // The icon goes before its menu.
    delete m_statusItem;
}

bool AppDelegate::relaunchThisProgram()
{
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(QCoreApplication::arguments().mid(1));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRelaunchedVariable), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        return false;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

bool AppDelegate::probeTray() const
{
    return m_options.trayProbe ? m_options.trayProbe() : QSystemTrayIcon::isSystemTrayAvailable();
}

bool AppDelegate::relaunch()
{
    // A copy started to join a tray must not start yet another should Qt
    // not see that tray either.
    if (qEnvironmentVariableIsSet(kRelaunchedVariable))
        return false;
    return m_options.relaunch ? m_options.relaunch() : relaunchThisProgram();
}

void AppDelegate::checkTray(bool announced)
{
    if (m_trayState == TrayState::Relaunching)
        return;
    const bool available = probeTray();
    switch (m_trayState) {
    case TrayState::Starting:
        // Start-up builds the popover and the icon for this answer.
        m_trayState = available ? TrayState::Docked : TrayState::NoTray;
        return;
    case TrayState::Docked:
        if (available) {
            if (announced)
                showStatusItemAgain();
            return;
        }
        // The tray went: the panel gets its own window back, or nothing
        // would lead into the application until a tray returns.
        m_trayState = TrayState::NoTray;
        if (m_popover) {
            m_popover->setMode(PopoverWindow::Mode::Window);
            m_popover->show();
        }
        if (m_splashWindow)
            m_splashWindow->setTrayAvailable(false);
        return;
    case TrayState::NoTray:
        if (!available) {
            // Qt settled at start-up that there is no tray of this kind and
            // does not look again: a new start of Lumarel joins it.
            if (m_options.trayHost->lateHostRegistered() && relaunch())
                m_trayState = TrayState::Relaunching;
            return;
        }
        // A tray came: at login after us, or its host restarted. The icon
        // registers with it anew, and the panel's window becomes the popover
        // under the icon (closed, until the icon is clicked).
        m_trayState = TrayState::Docked;
        showStatusItemAgain();
        if (m_popover)
            m_popover->setMode(PopoverWindow::Mode::Popover);
        if (m_splashWindow)
            m_splashWindow->setTrayAvailable(true);
        return;
    case TrayState::Relaunching:
        return;
    }
}

void AppDelegate::showStatusItemAgain()
{
    if (!m_statusItem)
        return;
    m_statusItem->hide();
    m_statusItem->show();
}

void AppDelegate::applicationDidFinishLaunching()
{
    terminateOtherInstances();
    // Watching before asking: a tray that comes while start-up runs (the
    // panel takes a while to build) is then either in the answer below or
    // tells of itself after it. Asked the other way round, a tray that came
    // in between went unseen until some later news.
    if (!m_options.trayHost->watch(this, [this] { checkTray(true); })) {
        connect(&m_trayCheck, &QTimer::timeout, this, [this] { checkTray(); });
        m_trayCheck.start(m_options.trayCheckIntervalMs);
    }
    // Asked once, so that every step of start-up builds on the same answer;
    // each asking is a round trip to the X server or the session bus.
    if (m_trayState == TrayState::Starting)
        checkTray();
    // The icon first: the tray docks it while the panel is being built.
    createStatusItem();
    createPopover();
    if (m_menuEntries) {
        m_menuEntries->watchTrayMenuEntries(this, [this] { fillStatusMenu(); });
        fillStatusMenu();
    }
    if (m_trayState != TrayState::Docked)
        m_popover->show();

    if (!Preferences::boolean(Preferences::kHasLaunchedBefore)) {
        // Written first, so that a crash or quit while the window is open
        // does not bring it back on the next launch.
        Preferences::setBoolean(Preferences::kHasLaunchedBefore, true);
        showSplashWindow();
    }
}

void AppDelegate::terminateOtherInstances()
{
    InstanceRegistry *registry = m_options.registry.get();
    connect(registry, &InstanceRegistry::quitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    if (registry->registerThisCopy())
        registry->askOlderCopiesToQuit();
}

void AppDelegate::createPopover()
{
    QWidget *panel = m_options.makePanel();
    m_menuEntries = dynamic_cast<TrayMenuEntries *>(panel);
    // After the panel: a tray may have told of itself while it was built.
    const auto mode = trayAvailable() ? PopoverWindow::Mode::Popover : PopoverWindow::Mode::Window;
    m_popover = std::make_unique<PopoverWindow>(panel, mode);
}

void AppDelegate::createStatusItem()
{
    m_statusItem = new QSystemTrayIcon(QIcon(QStringLiteral(":/lumarel/lumarel.svg")), this);
    m_statusItem->setToolTip(QStringLiteral("Lumarel"));
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePopover();
    });
    // Right click, or the tray host's menu request: a way to the presets and
    // to quitting without opening the panel.
    m_statusMenu = std::make_unique<QMenu>();
    connect(m_statusMenu.get(), &QMenu::aboutToShow, this, &AppDelegate::fillStatusMenu);
    fillStatusMenu();
    m_statusItem->setContextMenu(m_statusMenu.get());
    // Shown even without a tray: Qt docks it should one appear later.
    m_statusItem->show();
}

void AppDelegate::fillStatusMenu()
{
    m_statusMenu->clear();
    connect(m_statusMenu->addAction(tr("Open Lumarel")), &QAction::triggered, this, &AppDelegate::openPopover);
    m_statusMenu->addSeparator();
    const int before = int(m_statusMenu->actions().size());
    if (m_menuEntries)
        m_menuEntries->addTrayMenuEntries(m_statusMenu.get());
    if (m_statusMenu->actions().size() > before)
        m_statusMenu->addSeparator();
    connect(m_statusMenu->addAction(tr("Quit Lumarel")), &QAction::triggered, qApp, &QCoreApplication::quit,
            Qt::QueuedConnection);
}

void AppDelegate::togglePopover()
{
    if (!m_popover)
        return;
    if (m_popover->isVisible()) {
        m_popover->dismiss();
        return;
    }
    // The click that closed the popup from outside was on the icon itself.
    if (m_popover->justClosedByOutsideClick())
        return;
    openPopover();
}

void AppDelegate::openPopover()
{
    if (!m_popover)
        return;
    if (m_popover->mode() == PopoverWindow::Mode::Window || m_popover->isVisible()) {
        m_popover->show();
        m_popover->raise();
        m_popover->activateWindow();
        return;
    }
    m_popover->showUnder(m_statusItem ? m_statusItem->geometry() : QRect());
}

void AppDelegate::showSplashWindow()
{
    auto *splash = new SplashView(
        [this] {
            if (m_splashWindow)
                m_splashWindow->close();
            m_splashWindow = nullptr;
        },
        trayAvailable());
    splash->setAttribute(Qt::WA_DeleteOnClose);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), splash->size());
        frame.moveCenter(screen->availableGeometry().center());
        splash->move(frame.topLeft());
    }
    splash->show();
    splash->raise();
    splash->activateWindow();
    m_splashWindow = splash;
}
