/*
 * Tests of AppDelegate's start-up and tray handling, each building a delegate from a panel
 * factory, a FakeRegistry that logs its calls, a fixed or test-controlled tray probe and, in some
 * tests, a FakeTrayHost, then calling applicationDidFinishLaunching, which is where all the work
 * begins. The tests then drive the delegate as a user or the desktop would: tray icon activations,
 * togglePopover, menu actions, a tray that comes or goes, a quit request from the registry. Each
 * test gets a fresh preferences file in init, so the first-launch flag starts unset unless the
 * test sets it, and cleanup hides every top-level window so no visibility carries over.
 */
#include "appdelegate.h"

#include "instanceregistry.h"
#include "popoverwindow.h"
#include "preferences.h"
#include "splashview.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Records start-up's calls instead of talking to other copies.
class FakeRegistry final : public InstanceRegistry {
public:
    // The log is not owned: it points at the fixture's list, which outlives every delegate a test
    // makes.
    explicit FakeRegistry(QStringList *log) : m_log(log) {}
    // Logs "register" before answering true; the order of entries in the shared log is what
    // firstLaunchInOrder compares.
    bool registerThisCopy() override
    {
        m_log->append(QStringLiteral("register"));
        return true;
    }
    // Logs "ask" and reports no older copies, so start-up has nobody to wait for.
    QStringList askOlderCopiesToQuit() override
    {
        m_log->append(QStringLiteral("ask"));
        return {};
    }
    // Emits quitRequested as a request from another copy would;
    // quitRequestFromNewerCopyEndsTheApplication expects the event loop to end with code 0 after
    // it.
    void requestQuit() { emit quitRequested(4242); }

private:
    QStringList *m_log;
};

// Tells of trays only what the test says: `announce` (null: it cannot tell,
// and the delegate asks on its own) and whether a late host is there.
class FakeTrayHost final : public TrayHost {
public:
    // Both pointers are borrowed from the test and must outlive the host; a null `lateHost` reads
    // as no late host.
    FakeTrayHost(std::function<void()> *announce, const bool *lateHost = nullptr)
        : m_announce(announce), m_lateHost(lateHost)
    {
    }
    bool lateHostRegistered() const override { return m_lateHost && *m_lateHost; }
    // With no `announce` it returns false, and the delegate falls back to polling its probe every
    // trayCheckIntervalMs; otherwise it hands the callback to the test, which calls it to play the
    // tray telling of a change. The context object is ignored.
    bool watch(QObject *, std::function<void()> changed) override
    {
        if (!m_announce)
            return false;
        *m_announce = std::move(changed);
        return true;
    }

private:
    std::function<void()> *m_announce;
    const bool *m_lateHost;
};

// A panel with one entry of its own in the icon's menu.
class PanelWithEntries final : public QWidget, public TrayMenuEntries {
public:
    // Adds one checkable "Desk" entry and counts each call, so a test can tell how often the menu
    // was refilled.
    void addTrayMenuEntries(QMenu *menu) override
    {
        menu->addAction(QStringLiteral("Desk"))->setCheckable(true);
        ++fills;
    }
    // Keeps the delegate's callback so the test can call it as if the panel's entries had just
    // changed.
    void watchTrayMenuEntries(QObject *, std::function<void()> told) override { changed = std::move(told); }

    int fills = 0;
    std::function<void()> changed;
};

// Notes the first-launch flag at the moment the welcome window shows.
class ShowWatcher : public QObject {
public:
    // Stays empty until the first Show of a SplashView, so only the first showing is recorded.
    std::optional<bool> flagWhenWelcomeShown;

protected:
    // Installed on the application, it sees events for every object; returning false lets each
    // event go on as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<SplashView *>(watched) && !flagWhenWelcomeShown)
            flagWhenWelcomeShown = Preferences::boolean(Preferences::kHasLaunchedBefore);
        return false;
    }
};

// Gathers the text of every QLabel under `widget`, whether shown or not.
QStringList visibleLabelTexts(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

} // namespace

class TestAppDelegate : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstLaunchInOrder();
    void laterLaunchesShowNoWelcome();
    void welcomeWindowClosedFromTitleBar();
    void togglePopoverKeepsTheOnePanel();
    void clickOutsideCloses();
    void withoutTrayThePanelOpensInAWindow();
    void quitRequestFromNewerCopyEndsTheApplication();
    void theIconsMenuOpensQuitsAndHoldsThePanelsEntries();
    void aTrayThatComesLaterIsUsed();
    void aWatchedTrayIsAskedOnlyWhenItSpeaks();
    void aTrayHostQtCannotJoinLateMeansANewStart();
    void thePanelFollowsTheTrayBothWays();
    void theStartUpDecisionAndTheFirstCheckAgree();

private:
    std::unique_ptr<AppDelegate> makeDelegate(bool tray);

    // Held by pointer so init can replace it per test; the old directory goes with the old object.
    std::unique_ptr<QTemporaryDir> m_temp;
    QStringList m_log;
    // Every panel made through makeDelegate's factory, so a test can check that only one was ever
    // made.
    QList<QWidget *> m_panels;
    // Not owned: the registry moves into the delegate's options, and this pointer is valid only
    // while that delegate lives.
    FakeRegistry *m_registry = nullptr;
};

void TestAppDelegate::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    // Points preferences into the new directory, so each test starts from a file no earlier test
    // wrote.
    Preferences::setFileForTesting(m_temp->filePath(QStringLiteral("Lumarel.conf")));
    m_log.clear();
    m_panels.clear();
}

void TestAppDelegate::cleanup()
{
    // Hiding, not deleting: windows the delegate owns go with it, and this keeps any left over
    // from showing into the next test's visibility checks.
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
}

std::unique_ptr<AppDelegate> TestAppDelegate::makeDelegate(bool tray)
{
    AppDelegate::Options options;
    // Logs "panel" so its place after "register" and "ask" shows the order of start-up steps.
    options.makePanel = [this] {
        m_log.append(QStringLiteral("panel"));
        auto *panel = new QWidget;
        panel->setObjectName(QStringLiteral("panel"));
        m_panels.append(panel);
        return panel;
    };
    auto registry = std::make_unique<FakeRegistry>(&m_log);
    m_registry = registry.get();
    options.registry = std::move(registry);
    // The probe always gives the same answer, so the tray is present or absent for the whole test.
    options.trayProbe = [tray] { return tray; };
    return std::make_unique<AppDelegate>(std::move(options));
}

void TestAppDelegate::firstLaunchInOrder()
{
    // Installed before launching and removed right after, so only a welcome window shown by
    // applicationDidFinishLaunching is noted.
    ShowWatcher watcher;
    qApp->installEventFilter(&watcher);
    auto delegate = makeDelegate(true);
    // The constructor does nothing yet.
    QVERIFY(m_log.isEmpty());
    QVERIFY(!delegate->statusItem() && !delegate->popover() && !delegate->splashWindow());

    delegate->applicationDidFinishLaunching();
    qApp->removeEventFilter(&watcher);
    QCOMPARE(m_log, (QStringList{QStringLiteral("register"), QStringLiteral("ask"), QStringLiteral("panel")}));

    QSystemTrayIcon *item = delegate->statusItem();
    QVERIFY(item);
    QCOMPARE(item->toolTip(), QStringLiteral("Lumarel"));
    QVERIFY(!item->icon().isNull());
    QVERIFY(!delegate->popover()->isVisible());

    QPointer<SplashView> splash = delegate->splashWindow();
    QVERIFY(splash && splash->isVisible());
    // The flag is already true when the window shows: a first launch is recorded before the
    // welcome appears, not when it closes.
    QCOMPARE(watcher.flagWhenWelcomeShown, std::optional<bool>(true));
    // Centred, give or take the window frame.
    const QPoint offCentre = splash->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 8, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    QVERIFY(visibleLabelTexts(splash).contains(QStringLiteral("icon in your system tray.")));

    // The tray icon works as usual while the welcome window is open.
    emit item->activated(QSystemTrayIcon::Trigger);
    QVERIFY(delegate->popover()->isVisible());
    delegate->togglePopover();
    QVERIFY(splash && splash->isVisible());

    // QTRY waits because the window goes later; the QPointer turns null only once it is deleted.
    QTest::mouseClick(splash->getStartedButton(), Qt::LeftButton);
    QTRY_VERIFY(!splash);
    QVERIFY(!delegate->splashWindow());
    QVERIFY(Preferences::boolean(Preferences::kHasLaunchedBefore));
    QVERIFY(!delegate->popover()->isVisible());
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Closing the welcome leaves nothing shown: the popover was closed by the toggle above.
    QVERIFY(std::none_of(windows.begin(), windows.end(), [](QWidget *w) { return w->isVisible(); }));
}

void TestAppDelegate::laterLaunchesShowNoWelcome()
{
    Preferences::setBoolean(Preferences::kHasLaunchedBefore, true);
    auto delegate = makeDelegate(true);
    delegate->applicationDidFinishLaunching();
    QVERIFY(!delegate->splashWindow());
    const QWidgetList windows = QApplication::topLevelWidgets();
    // the hidden popover, and the icon's menu
    QCOMPARE(std::count_if(windows.begin(), windows.end(), [](QWidget *w) { return !qobject_cast<QMenu *>(w); }), 1);
    QVERIFY(Preferences::boolean(Preferences::kHasLaunchedBefore));

    // Quitting while the welcome window was open counts as launched too.
    Preferences::setFileForTesting(m_temp->filePath(QStringLiteral("second.conf")));
    auto first = makeDelegate(true);
    first->applicationDidFinishLaunching();
    QVERIFY(first->splashWindow());
    // Destroying the delegate with its welcome window still open is how quitting is played here;
    // the second delegate reads the same file.
    first.reset();
    auto second = makeDelegate(true);
    second->applicationDidFinishLaunching();
    QVERIFY(!second->splashWindow());
}

void TestAppDelegate::welcomeWindowClosedFromTitleBar()
{
    auto delegate = makeDelegate(true);
    delegate->applicationDidFinishLaunching();
    QPointer<SplashView> splash = delegate->splashWindow();
    QVERIFY(splash);
    // Closing as the title bar does; QTRY waits for the deletion that follows.
    splash->close();
    QTRY_VERIFY(!splash);
    QVERIFY(!delegate->splashWindow());
}

void TestAppDelegate::togglePopoverKeepsTheOnePanel()
{
    Preferences::setBoolean(Preferences::kHasLaunchedBefore, true);
    auto delegate = makeDelegate(true);
    delegate->applicationDidFinishLaunching();
    PopoverWindow *popover = delegate->popover();
    QCOMPARE(m_panels.size(), 1);
    QWidget *panel = m_panels.first();
    QCOMPARE(popover->panel(), panel);

    delegate->togglePopover();
    QVERIFY(popover->isVisible());
    QVERIFY(popover->windowFlags().testFlag(Qt::Popup));
    // The popover has a fixed size of 320 x 700.
    QCOMPARE(popover->size(), QSize(320, 700));
    QVERIFY(QTest::qWaitForWindowActive(popover));
    QVERIFY(panel->isVisible());

    delegate->togglePopover();
    QVERIFY(!popover->isVisible());

    // Only a left click (Trigger) is the icon's action.
    emit delegate->statusItem()->activated(QSystemTrayIcon::Context);
    emit delegate->statusItem()->activated(QSystemTrayIcon::MiddleClick);
    QVERIFY(!popover->isVisible());
    emit delegate->statusItem()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(popover->isVisible());
    QCOMPARE(delegate->popover(), popover);
    QCOMPARE(popover->panel(), panel);
    QCOMPARE(m_panels.size(), 1);
}

void TestAppDelegate::clickOutsideCloses()
{
    Preferences::setBoolean(Preferences::kHasLaunchedBefore, true);
    auto delegate = makeDelegate(true);
    delegate->applicationDidFinishLaunching();
    PopoverWindow *popover = delegate->popover();
    delegate->togglePopover();
    QVERIFY(QTest::qWaitForWindowActive(popover));

    // x = -30 lies left of the popover and y = 350 halfway down its 700 pixels, so the press falls
    // outside it.
    QTest::mousePress(popover, Qt::LeftButton, {}, QPoint(-30, 350));
    QTRY_VERIFY(!popover->isVisible());
    // That click was on the icon: its activation right after must not reopen.
    emit delegate->statusItem()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!popover->isVisible());
    // A later click opens it again, with the same panel.
    QTRY_VERIFY_WITH_TIMEOUT(!popover->justClosedByOutsideClick(), PopoverWindow::kReopenGuardMs * 10);
    emit delegate->statusItem()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(popover->isVisible());
    QCOMPARE(m_panels.size(), 1);
}

void TestAppDelegate::withoutTrayThePanelOpensInAWindow()
{
    auto delegate = makeDelegate(false);
    delegate->applicationDidFinishLaunching();
    PopoverWindow *window = delegate->popover();
    QCOMPARE(window->mode(), PopoverWindow::Mode::Window);
    QVERIFY(!window->windowFlags().testFlag(Qt::Popup));
    QVERIFY(window->isVisible());
    QCOMPARE(window->panel(), m_panels.value(0));

    QVERIFY(delegate->splashWindow());
    const QStringList texts = visibleLabelTexts(delegate->splashWindow());
    QVERIFY(!texts.contains(QStringLiteral("icon in your system tray.")));
    QVERIFY(std::any_of(texts.begin(), texts.end(),
                        [](const QString &text) { return text.contains(QStringLiteral("no system tray")); }));
}

void TestAppDelegate::quitRequestFromNewerCopyEndsTheApplication()
{
    Preferences::setBoolean(Preferences::kHasLaunchedBefore, true);
    auto delegate = makeDelegate(true);
    delegate->applicationDidFinishLaunching();
    // Delivered from a zero timer so it arrives once exec's loop is running.
    QTimer::singleShot(0, m_registry, [this] { m_registry->requestQuit(); });
    // A fallback: if the delegate never quits, the loop ends after 10 seconds with 1, which fails
    // the comparison below.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
}

void TestAppDelegate::theIconsMenuOpensQuitsAndHoldsThePanelsEntries()
{
    Preferences::setBoolean(Preferences::kHasLaunchedBefore, true);
    AppDelegate::Options options;
    auto *panel = new PanelWithEntries;
    options.makePanel = [panel] { return panel; };
    options.registry = std::make_unique<FakeRegistry>(&m_log);
    options.trayProbe = [] { return true; };
    // Bound before the delegate takes the panel, so the counts can be read later without going
    // through the delegate.
    const int &fills = panel->fills;
    const std::function<void()> &entriesChanged = panel->changed;
    AppDelegate delegate(std::move(options));
    delegate.applicationDidFinishLaunching();
    QMenu *menu = delegate.statusMenu();
    QVERIFY(menu);
    QCOMPARE(delegate.statusItem()->contextMenu(), menu);

    // Filled anew each time it is about to show: the presets may have changed.
    emit menu->aboutToShow();
    // A single aboutToShow gives 2, so start-up filled the menu once already.
    QCOMPARE(fills, 2);
    // And when they change, before a tray host asks for the menu again.
    QVERIFY(entriesChanged);
    entriesChanged();
    QCOMPARE(fills, 3);
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The panel's entry sits between separators, after the open action and before quit.
    QCOMPARE(texts, (QStringList{"Open Lumarel", "-", "Desk", "-", "Quit Lumarel"}));

    menu->actions().first()->trigger();
    QVERIFY(delegate.popover()->isVisible());
    menu->actions().first()->trigger(); // opens, never closes
    QVERIFY(delegate.popover()->isVisible());

    // The last action is Quit; it is triggered inside the loop so exec can return.
    QTimer::singleShot(0, menu, [menu] { menu->actions().last()->trigger(); });
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
}

void TestAppDelegate::aTrayThatComesLaterIsUsed()
{
    bool tray = false;
    AppDelegate::Options options;
    options.makePanel = [] { return new QWidget; };
    options.registry = std::make_unique<FakeRegistry>(&m_log);
    options.trayProbe = [&tray] { return tray; };
    // A host built with null `announce` refuses to watch, so the delegate polls the probe at the
    // 20 ms interval set next.
    options.trayHost = std::make_unique<FakeTrayHost>(nullptr);
    options.trayCheckIntervalMs = 20;
    AppDelegate delegate(std::move(options));
    delegate.applicationDidFinishLaunching();
    QWidget *panel = delegate.popover()->panel();
    QCOMPARE(delegate.popover()->mode(), PopoverWindow::Mode::Window);
    QVERIFY(delegate.popover()->isVisible());

    // The tray starts after us, as at login: the panel moves into the popover,
    // closed until the icon is clicked, and the welcome window points at it.
    auto hintTexts = [&delegate] {
        QStringList texts;
        for (QLabel *label : delegate.splashWindow()->findChildren<QLabel *>())
            texts << label->text();
        return texts.join(' ');
    };
    QVERIFY(hintTexts().contains("no system tray"));
    tray = true;
    // QTRY keeps waiting until a poll sees the probe's new answer.
    QTRY_COMPARE(delegate.popover()->mode(), PopoverWindow::Mode::Popover);
    QVERIFY(!hintTexts().contains("no system tray"));
    QVERIFY(hintTexts().contains("icon in your system tray"));
    QCOMPARE(delegate.popover()->panel(), panel);
    QVERIFY(!delegate.popover()->isVisible());
    QVERIFY(delegate.statusItem()->isVisible());
    delegate.togglePopover();
    QVERIFY(delegate.popover()->isVisible());
    QVERIFY(panel->isVisible());

    // Its host restarts: the popover stays what it is.
    PopoverWindow *popover = delegate.popover();
    tray = false;
    // 100 ms is five check intervals, enough for the poll to see the tray go and, after the next
    // wait, come back.
    QTest::qWait(100);
    tray = true;
    QTest::qWait(100);
    QCOMPARE(delegate.popover(), popover);
    QVERIFY(delegate.statusItem()->isVisible());
}

// Told by the tray, the delegate never asks on its own: an idle Lumarel
// does not wake.
void TestAppDelegate::aWatchedTrayIsAskedOnlyWhenItSpeaks()
{
    bool tray = false;
    int asked = 0;
    std::function<void()> announce;
    AppDelegate::Options options;
    options.makePanel = [] { return new QWidget; };
    options.registry = std::make_unique<FakeRegistry>(&m_log);
    options.trayProbe = [&] {
        ++asked;
        return tray;
    };
    options.trayCheckIntervalMs = 20;
    options.trayHost = std::make_unique<FakeTrayHost>(&announce);
    AppDelegate delegate(std::move(options));
    delegate.applicationDidFinishLaunching();
    QVERIFY(announce);
    const int atStart = asked;
    tray = true;
    // 200 ms is ten check intervals; with a watch in place the probe count must not move in that
    // time.
    QTest::qWait(200);
    QCOMPARE(asked, atStart);
    QCOMPARE(delegate.popover()->mode(), PopoverWindow::Mode::Window);

    announce();
    QCOMPARE(delegate.popover()->mode(), PopoverWindow::Mode::Popover);
    QVERIFY(delegate.statusItem()->isVisible());
    // A tray that restarted without our noticing it leave says it is there.
    delegate.statusItem()->hide();
    announce();
    QVERIFY(delegate.statusItem()->isVisible());
}

// Start without a tray, a tray comes, it goes again: the one panel moves
// between its window and the popover, and is never out of reach.
void TestAppDelegate::thePanelFollowsTheTrayBothWays()
{
    Preferences::setBoolean(Preferences::kHasLaunchedBefore, true);
    bool tray = false;
    std::function<void()> announce;
    AppDelegate::Options options;
    options.makePanel = [] { return new QWidget; };
    options.registry = std::make_unique<FakeRegistry>(&m_log);
    options.trayProbe = [&tray] { return tray; };
    options.trayHost = std::make_unique<FakeTrayHost>(&announce);
    AppDelegate delegate(std::move(options));
    delegate.applicationDidFinishLaunching();
    PopoverWindow *popover = delegate.popover();
    QWidget *panel = popover->panel();
    QCOMPARE(delegate.trayState(), AppDelegate::TrayState::NoTray);
    QCOMPARE(popover->mode(), PopoverWindow::Mode::Window);
    QVERIFY(popover->isVisible());

    tray = true;
    // Announcing only after the probe changes, as a real tray would: the delegate reads the probe
    // when told.
    announce();
    QCOMPARE(delegate.trayState(), AppDelegate::TrayState::Docked);
    QCOMPARE(delegate.popover(), popover);
    QCOMPARE(popover->mode(), PopoverWindow::Mode::Popover);
    QVERIFY(popover->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!popover->isVisible());
    delegate.togglePopover();
    QVERIFY(popover->isVisible());

    // The tray goes (its panel quit): the panel is in a window again, shown,
    // since the icon leads nowhere now.
    tray = false;
    announce();
    QCOMPARE(delegate.trayState(), AppDelegate::TrayState::NoTray);
    QCOMPARE(delegate.popover(), popover);
    QCOMPARE(popover->mode(), PopoverWindow::Mode::Window);
    QVERIFY(!popover->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(popover->isVisible());
    QCOMPARE(popover->panel(), panel);
    QVERIFY(delegate.statusItem()->isVisible());

    tray = true;
    announce();
    QCOMPARE(popover->mode(), PopoverWindow::Mode::Popover);
    QVERIFY(!popover->isVisible());
    QCOMPARE(popover->panel(), panel);
    // The panel is reparented back into the popover, not recreated.
    QVERIFY(panel->parentWidget() == popover);
}

// Start-up and the checks after it ask the same probe: a tray that comes
// while start-up builds the panel is used as soon as it tells, and an answer
// that stays the same changes nothing.
void TestAppDelegate::theStartUpDecisionAndTheFirstCheckAgree()
{
    Preferences::setBoolean(Preferences::kHasLaunchedBefore, true);
    {
        bool tray = false;
        std::function<void()> announce;
        AppDelegate::Options options;
        options.makePanel = [&] {
            // The tray starts now, and tells of itself as trays do: later.
            tray = true;
            if (announce)
                QTimer::singleShot(0, announce);
            return new QWidget;
        };
        options.registry = std::make_unique<FakeRegistry>(&m_log);
        options.trayProbe = [&tray] { return tray; };
        options.trayHost = std::make_unique<FakeTrayHost>(&announce);
        AppDelegate delegate(std::move(options));
        delegate.applicationDidFinishLaunching();
        QTRY_COMPARE(delegate.trayState(), AppDelegate::TrayState::Docked);
        QCOMPARE(delegate.popover()->mode(), PopoverWindow::Mode::Popover);
        QVERIFY(!delegate.popover()->isVisible());
    }
    {
        int asked = 0;
        std::function<void()> announce;
        AppDelegate::Options options;
        options.makePanel = [] { return new QWidget; };
        options.registry = std::make_unique<FakeRegistry>(&m_log);
        // Always true, as `++asked` is at least 1; it counts the probe's calls.
        options.trayProbe = [&asked] { return ++asked > 0; };
        options.trayHost = std::make_unique<FakeTrayHost>(&announce);
        AppDelegate delegate(std::move(options));
        delegate.applicationDidFinishLaunching();
        QCOMPARE(asked, 1); // once for all of start-up
        PopoverWindow *popover = delegate.popover();
        QCOMPARE(popover->mode(), PopoverWindow::Mode::Popover);
        // The probe still answers true, so the announcement must leave the popover closed and
        // unchanged.
        announce();
        QCOMPARE(delegate.trayState(), AppDelegate::TrayState::Docked);
        QCOMPARE(delegate.popover(), popover);
        QCOMPARE(popover->mode(), PopoverWindow::Mode::Popover);
        QVERIFY(!popover->isVisible());
    }
}

void TestAppDelegate::aTrayHostQtCannotJoinLateMeansANewStart()
{
    bool host = false;
    int relaunches = 0;
    AppDelegate::Options options;
    options.makePanel = [] { return new QWidget; };
    options.registry = std::make_unique<FakeRegistry>(&m_log);
    options.trayProbe = [] { return false; }; // Qt settled on no tray
    options.trayCheckIntervalMs = 20;
    // No watch, so the delegate polls; `host` is what lateHostRegistered reports while the probe
    // stays false.
    options.trayHost = std::make_unique<FakeTrayHost>(nullptr, &host);
    // Counts relaunches and reports each as done.
    options.relaunch = [&relaunches] { return ++relaunches > 0; };
    AppDelegate delegate(std::move(options));
    delegate.applicationDidFinishLaunching();
    QTest::qWait(100);
    QCOMPARE(relaunches, 0);
    host = true;
    // Once the late host appears while the probe still says no tray, a relaunch follows within a
    // few polls.
    QTRY_COMPARE(relaunches, 1);
    QTest::qWait(100);
    QCOMPARE(relaunches, 1); // once

    // A copy started to join the tray never starts another, should Qt not
    // see the tray either.
    qputenv("LUMAREL_STARTED_FOR_TRAY", "1");
    AppDelegate::Options again;
    again.makePanel = [] { return new QWidget; };
    again.registry = std::make_unique<FakeRegistry>(&m_log);
    again.trayProbe = [] { return false; };
    again.trayCheckIntervalMs = 20;
    const bool hostThere = true;
    again.trayHost = std::make_unique<FakeTrayHost>(nullptr, &hostThere);
    again.relaunch = [&relaunches] { return ++relaunches > 0; };
    AppDelegate joined(std::move(again));
    joined.applicationDidFinishLaunching();
    QTest::qWait(100);
    // Removed after the waits and before the comparison, so no later test inherits it; 1 means
    // this delegate added no relaunch of its own.
    qunsetenv("LUMAREL_STARTED_FOR_TRAY");
    QCOMPARE(relaunches, 1);
}

QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
