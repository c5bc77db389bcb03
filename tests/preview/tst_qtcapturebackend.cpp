/*
 * Tests QtCaptureBackend together with CameraSessionManager: repeated starts without a camera, and
 * stops that must leave no QCamera and no open descriptor of the default video input. It also
 * covers the mapping of start failure texts to PreviewProblem values and the choice of a medium
 * camera format from a list of offers. Tests that need a camera, or need none, skip themselves on
 * the wrong machine. Descriptors are counted through /proc/self/fd.
 */
#include "camerasessionmanager.h"
#include "qtcapturebackend.h"

#include <QCamera>
#include <QDir>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTest>

namespace {

// How many of this process's descriptors refer to the device file `path`.
int descriptorsOf(const QString &path)
{
    // Resolving symlinks lets the path match what /proc shows; for a missing path this is empty
    // and nothing is counted.
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Each entry is a link naming the file its descriptor refers to; the System filter lets links
    // to device files be listed too.
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if (!target.isEmpty() && link == target)
            ++count;
    }
    return count;
}

} // namespace

// The Qt Multimedia back end on a machine without a camera, and its choice
// of a modest camera format.
class TestQtCaptureBackend : public QObject {
    Q_OBJECT

private slots:
    void withoutCameraStaysStoppedAndTriesAgain()
    {
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");

        // With no video input, three starts 100 ms apart must leave the manager stopped.
        // isRunningChanged must never fire, the same session must be kept, and no camera may be
        // attached.
        CameraSessionManager manager;
        QSignalSpy changed(&manager, &CameraSessionManager::isRunningChanged);
        QMediaCaptureSession *session = manager.session();
        QVERIFY(session);

        for (int i = 0; i < 3; ++i) {
            manager.start();
            QTest::qWait(100);
            QVERIFY(!manager.isRunning());
        }
        QCOMPARE(changed.count(), 0);
        QCOMPARE(manager.session(), session);
        QVERIFY(!session->camera());
        manager.stop(); // nothing to let go
        QVERIFY(!session->camera());
    }

    // Qt's camera holds its device open from the moment it is made, running
    // or not: after a stop no camera may be left, nor any descriptor of the
    // device, also when the stop came while the start was still under way.
    void stopLeavesNoCameraAndNoDescriptor_data()
    {
        QTest::addColumn<int>("runForMs");
        // -1 waits up to 10 s until the backend runs, a problem is reported, or there is no
        // camera.
        QTest::newRow("stopped once running") << -1;
        QTest::newRow("stopped while starting") << 0;
        QTest::newRow("stopped a moment into the start") << 30;
    }

    void stopLeavesNoCameraAndNoDescriptor()
    {
        QFETCH(int, runForMs);
        auto owned = std::make_unique<QtCaptureBackend>();
        // The raw pointer lets the test look into the backend after the manager takes ownership;
        // it stays valid while the manager lives.
        QtCaptureBackend *backend = owned.get();
        CameraSessionManager manager(std::move(owned));
        // The default input's id is taken as its device path; it is empty without a camera, and
        // then only the object tree is checked.
        const QString path = QString::fromUtf8(QMediaDevices::defaultVideoInput().id());

        // A second round checks that a start after a stop cleans up just as well.
        for (int round = 0; round < 2; ++round) {
            manager.start();
            if (runForMs < 0)
                QTRY_VERIFY_WITH_TIMEOUT(backend->isRunning() || manager.problem() != PreviewProblem::None
                        || path.isEmpty(), 10000);
            else
                QTest::qWait(runForMs);
            manager.stop();
            QVERIFY(backend->findChildren<QCamera *>().isEmpty());
            QVERIFY(!manager.session()->camera());
            QVERIFY(!backend->isRunning());
            if (!path.isEmpty())
                QTRY_COMPARE_WITH_TIMEOUT(descriptorsOf(path), 0, 1000);
            // Nothing under way opens it again later.
            QTest::qWait(path.isEmpty() ? 0 : runForMs < 0 ? 50 : 2500);
            QVERIFY(backend->findChildren<QCamera *>().isEmpty());
            if (!path.isEmpty())
                QCOMPARE(descriptorsOf(path), 0);
        }
        if (path.isEmpty())
            QSKIP("no camera here: only the object tree was checked");
    }

    // The texts GStreamer's v4l2src and FFmpeg give for a device another
    // program streams from, and for other failures.
    void failedStartsAreToldApart()
    {
        // Both busy texts map to CameraBusy; memory and identification failures map to
        // CameraUnavailable.
        QCOMPARE(QtCaptureBackend::problemOf("Device '/dev/video0' is busy"), PreviewProblem::CameraBusy);
        QCOMPARE(QtCaptureBackend::problemOf("Could not open device: Device or resource busy"),
                 PreviewProblem::CameraBusy);
        QCOMPARE(QtCaptureBackend::problemOf("Failed to allocate required memory."),
                 PreviewProblem::CameraUnavailable);
        QCOMPARE(QtCaptureBackend::problemOf("Cannot identify device '/dev/video0'."),
                 PreviewProblem::CameraUnavailable);
    }

    void mediumFormat_data()
    {
        using Offer = QtCaptureBackend::FormatOffer;
        const auto Raw = QVideoFrameFormat::Format_YUYV;
        const auto Jpeg = QVideoFrameFormat::Format_Jpeg;
        QTest::addColumn<QList<Offer>>("offers");
        QTest::addColumn<qsizetype>("expected");

        // -1 means no offer chosen: an empty list, or only zero or negative sizes.
        QTest::newRow("none") << QList<Offer>{} << qsizetype(-1);
        QTest::newRow("only empty sizes") << QList<Offer>{{{0, 0}, Raw, 30}, {{-1, -1}, Raw, 30}} << qsizetype(-1);
        QTest::newRow("640x480 among larger and smaller")
            << QList<Offer>{{{1920, 1080}, Raw, 30}, {{320, 240}, Raw, 30}, {{640, 480}, Raw, 30}, {{1280, 720}, Raw, 30}}
            << qsizetype(2);
        // Against 640 x 480 (307200 pixels), 800 x 600 is 172800 off and 160 x 120 is 288000 off,
        // so index 1 wins. On the next row, 640 x 640 and 640 x 320 are both 102400 off, and the
        // smaller wins.
        QTest::newRow("nearest in pixels")
            << QList<Offer>{{{1920, 1080}, Raw, 30}, {{800, 600}, Raw, 30}, {{160, 120}, Raw, 30}} << qsizetype(1);
        QTest::newRow("smaller on a tie") << QList<Offer>{{{640, 640}, Raw, 30}, {{640, 320}, Raw, 30}} << qsizetype(1);
        QTest::newRow("raw before JPEG") << QList<Offer>{{{640, 480}, Jpeg, 30}, {{640, 480}, Raw, 30}} << qsizetype(1);
        QTest::newRow("smooth JPEG before jerky raw")
            << QList<Offer>{{{640, 480}, Raw, 5}, {{640, 480}, Jpeg, 30}} << qsizetype(1);
        QTest::newRow("fastest, then first")
            << QList<Offer>{{{640, 480}, Raw, 15}, {{640, 480}, Raw, 30}, {{640, 480}, Raw, 30}} << qsizetype(1);
        // 5 fps loses to 30 fps even at the exact size. On the next row 15 fps counts as smooth,
        // so 640 x 480 beats 720p at 60.
        QTest::newRow("smooth before the nearest size")
            << QList<Offer>{{{640, 480}, Raw, 5}, {{1280, 720}, Raw, 30}, {{1920, 1080}, Raw, 30}} << qsizetype(1);
        QTest::newRow("the nearest size among the smooth ones")
            << QList<Offer>{{{1280, 720}, Raw, 60}, {{640, 480}, Raw, 15}, {{320, 240}, Raw, 10}} << qsizetype(1);
    }

    void mediumFormat()
    {
        QFETCH(QList<QtCaptureBackend::FormatOffer>, offers);
        QFETCH(qsizetype, expected);
        // The result is an index into offers.
        QCOMPARE(QtCaptureBackend::chooseMediumFormat(offers), expected);
    }
};

QTEST_MAIN(TestQtCaptureBackend)
#include "tst_qtcapturebackend.moc"
