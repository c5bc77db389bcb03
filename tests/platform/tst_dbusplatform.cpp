// The platform's D-Bus pieces on a private bus daemon: logind's news of a
// resume (a connection that owns logind's name plays logind), and a
// StatusNotifierItem host that comes after the application.

#include "logindsleepmonitor.h"
#include "freedesktoptrayhost.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QStandardPaths>
#include <QtTest>

#include <atomic>

namespace {

// Builds logind's PrepareForSleep signal: true announces going to sleep and false announces
// waking, which is the only case the monitor should report as a resume.
QDBusMessage prepareForSleep(bool goingToSleep)
{
    // No destination is set, so the message is a broadcast that any connection matching path,
    // interface and member receives, whoever sends it.
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << goingToSleep;
    return signal;
}

// The tray's watcher, with or without a host registered.
class FakeWatcher : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)

public:
    // Exported through its parent object once that object is registered on a connection; property
    // reads are answered from the host field.
    explicit FakeWatcher(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    bool hostRegistered() const { return host; }
    // Atomic because the test thread sets it while the watcher's own thread reads it to answer the
    // property query.
    std::atomic_bool host = false;
};

} // namespace

class TestDBusPlatform : public QObject {
    Q_OBJECT

private:
    // Started in initTestCase and terminated in cleanupTestCase; every test connects to it by
    // address, never to the user's session bus.
    QProcess m_daemon;
    QString m_address;

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        QVERIFY2(!daemon.isEmpty(), "dbus-daemon is missing (scripts/setup.sh installs it)");
        // --nofork keeps the daemon a child QProcess can stop, and --print-address=1 writes the
        // bus address to standard output as its first line.
        m_daemon.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        // Without the address line within ten seconds, no test has a bus to connect to.
        QVERIFY(m_daemon.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    void resumesOnlyOnWakingAndOnlyFromLogind()
    {
        // Distinct connection names make Qt open separate connections, so logind, stranger and
        // listener get separate unique names on the bus.
        QDBusConnection logind = QDBusConnection::connectToBus(m_address, QStringLiteral("logind"));
        // Owning this well-known name is what makes the connection count as logind.
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        QDBusConnection stranger = QDBusConnection::connectToBus(m_address, QStringLiteral("stranger"));
        LogindSleepMonitor monitor(QDBusConnection::connectToBus(m_address, QStringLiteral("listener")));
        QVERIFY(monitor.isListening());
        QSignalSpy resumed(&monitor, &SleepMonitor::resumed);

        // A waking signal from a connection that does not own logind's name, then a going-to-sleep
        // one from logind: neither may emit resumed.
        QVERIFY(stranger.send(prepareForSleep(false)));
        QVERIFY(logind.send(prepareForSleep(true)));
        // A fixed wait rather than QTRY, since the check is that nothing arrives.
        QTest::qWait(300);
        QCOMPARE(resumed.count(), 0);

        QVERIFY(logind.send(prepareForSleep(false)));
        // Only logind's own waking signal counts, so exactly one resume.
        QTRY_COMPARE_WITH_TIMEOUT(resumed.count(), 1, 5000);
    }

    // Told, not polled: the watcher coming and going, and a host registering
    // with it (only the watcher's own word counts).
    void trayHostsTellWhenTheyCome()
    {
        QObject context;
        int told = 0;
        FreedesktopTrayHost host(QDBusConnection::connectToBus(m_address, "watching"));
        // Watching starts before any watcher exists, so the first call can only come from the
        // watcher's name appearing.
        QVERIFY(host.watch(&context, [&told] { ++told; }));
        QDBusConnection panel = QDBusConnection::connectToBus(m_address, QStringLiteral("early panel"));
        QDBusConnection stranger = QDBusConnection::connectToBus(m_address, QStringLiteral("early stranger"));
        const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
        QVERIFY(panel.registerService(watcher));
        QTRY_COMPARE(told, 1);
        QDBusMessage hostCame = QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"), watcher,
                                                           QStringLiteral("StatusNotifierHostRegistered"));
        // The same signal from a connection that does not own the watcher's name must be ignored.
        QVERIFY(stranger.send(hostCame));
        QTest::qWait(300);
        QCOMPARE(told, 1);
        // From the name's owner it counts, so this is the second call.
        QVERIFY(panel.send(hostCame));
        QTRY_COMPARE(told, 2);
        // The watcher's name going away is the third.
        QVERIFY(panel.unregisterService(watcher));
        QTRY_COMPARE(told, 3);
    }

    void aLateTrayHostIsSeen()
    {
        const FreedesktopTrayHost host(QDBusConnection::connectToBus(m_address, QStringLiteral("application")));
        QVERIFY(!host.lateHostRegistered()); // no watcher yet

        // The watcher answers from a thread of its own, as from another
        // process: the question blocks this one.
        QDBusConnection panel = QDBusConnection::connectToBus(m_address, QStringLiteral("panel"));
        // The watcher's object tree lives on its own thread so the panel connection can answer
        // there while this thread waits in lateHostRegistered.
        QThread thread;
        auto *root = new QObject;
        auto *watcher = new FakeWatcher(root);
        root->moveToThread(&thread);
        // The root, and the adaptor with it as a child, is deleted on its own thread once that
        // thread's loop ends.
        connect(&thread, &QThread::finished, root, &QObject::deleteLater);
        thread.start();
        // Runs on every exit, including a failed QVERIFY returning early, so the QThread is never
        // destroyed while running.
        const auto stop = qScopeGuard([&] {
            thread.quit();
            thread.wait();
        });
        // Registering the root exports the adaptor's interface at the path the host queries.
        QVERIFY(panel.registerObject(QStringLiteral("/StatusNotifierWatcher"), root));
        QVERIFY(panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        QVERIFY(!host.lateHostRegistered()); // a watcher, no host
        // The property is read anew on each query, so setting the flag is enough.
        watcher->host = true;
        QVERIFY(host.lateHostRegistered());
        // A connection that was never opened answers false rather than failing.
        QVERIFY(!FreedesktopTrayHost(QDBusConnection(QStringLiteral("never connected"))).lateHostRegistered());
    }

    void withoutABusItTellsNothing()
    {
        // An unconnected bus leaves the monitor not listening.
        LogindSleepMonitor monitor(QDBusConnection(QStringLiteral("never connected")));
        QVERIFY(!monitor.isListening());
    }
};

QTEST_GUILESS_MAIN(TestDBusPlatform)
#include "tst_dbusplatform.moc"
