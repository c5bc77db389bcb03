// The platform layer as a platform without its facilities gets it
// (LUMAREL_PLATFORM=null): every piece is there, does nothing, and says so
// where a caller asks, so that the application runs on without them.

#include "instanceregistry.h"
#include "loginitem.h"
#include "sleepmonitor.h"
#include "trayhost.h"

#include <QSignalSpy>
#include <QtTest>

class TestNullPlatform : public QObject {
    Q_OBJECT

private slots:
    void loginItemIsNeverOnAndCannotBeChanged()
    {
        const std::unique_ptr<LoginItem> item = makeLoginItem(QStringLiteral("/usr/bin/lumarel"));
        QVERIFY(item);
        QVERIFY(!item->isEnabled());
        // A failed change lets the panel's switch fall back to off.
        QVERIFY(!item->registerItem());
        QVERIFY(!item->isEnabled());
        QVERIFY(!item->unregisterItem());
    }

    void everyCopyRunsOnItsOwn()
    {
        const std::unique_ptr<InstanceRegistry> first = makeInstanceRegistry();
        const std::unique_ptr<InstanceRegistry> second = makeInstanceRegistry();
        QVERIFY(first && second);
        QSignalSpy quitRequested(first.get(), &InstanceRegistry::quitRequested);
        QVERIFY(!first->registerThisCopy());
        QVERIFY(!second->registerThisCopy());
        QVERIFY(second->askOlderCopiesToQuit().isEmpty());
        QTest::qWait(50);
        QVERIFY(quitRequested.isEmpty());
    }

    void sleepMonitorNeverTells()
    {
        const std::unique_ptr<SleepMonitor> monitor = makeSleepMonitor();
        QVERIFY(monitor);
        QSignalSpy resumed(monitor.get(), &SleepMonitor::resumed);
        QTest::qWait(50);
        QVERIFY(resumed.isEmpty());
    }

    // The caller learns that it has to ask about trays on its own.
    void trayHostTellsNothing()
    {
        const std::unique_ptr<TrayHost> host = makeTrayHost();
        QVERIFY(host);
        QVERIFY(!host->lateHostRegistered());
        QObject context;
        bool told = false;
        QVERIFY(!host->watch(&context, [&told] { told = true; }));
        QTest::qWait(50);
        QVERIFY(!told);
    }
};

QTEST_GUILESS_MAIN(TestNullPlatform)
#include "tst_nullplatform.moc"
