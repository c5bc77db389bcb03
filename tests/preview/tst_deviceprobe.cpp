#include "camerasessionmanager.h"
#include "deviceprobe.h"

#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <optional>

using Outcome = DeviceProbe::Outcome;

namespace {
// The file that plays a camera whose stream another program owns: the
// driver refuses a request for buffers on it as uvcvideo then does.
std::atomic<ino_t> takenCamera = 0;
} // namespace

// Every ioctl of this process passes here; all but the played camera's
// buffer requests go on to the C library.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    struct stat status {};
    if (request == VIDIOC_REQBUFS && takenCamera != 0 && ::fstat(fd, &status) == 0
        && status.st_ino == takenCamera) {
        const auto *buffers = static_cast<const v4l2_requestbuffers *>(argument);
        // Only a request for no buffers leaves the other program's stream alone.
        const bool harmless = buffers->count == 0 && buffers->type == V4L2_BUF_TYPE_VIDEO_CAPTURE
            && buffers->memory == V4L2_MEMORY_MMAP;
        errno = harmless ? EBUSY : EINVAL;
        return -1;
    }
    using Ioctl = int (*)(int, unsigned long, ...);
    static const auto next = reinterpret_cast<Ioctl>(::dlsym(RTLD_NEXT, "ioctl"));
    return next(fd, request, argument);
}

// A FIFO without a writer is a camera that hangs in its open: opening it for
// reading blocks until somebody opens it for writing.
class TestDeviceProbe : public QObject {
    Q_OBJECT

    struct Answer {
        std::optional<Outcome> answered;
        QElapsedTimer since;
    };

    static void probe(const QString &path, QObject *context, Answer &answer, int limitMs)
    {
        answer.answered.reset();
        answer.since.start();
        DeviceProbe::probe(path, context, [&answer](Outcome answered) {
            QVERIFY(!answer.answered); // once only
            answer.answered = answered;
        }, limitMs);
    }

private slots:
    void devicePathsAreTold()
    {
        QVERIFY(DeviceProbe::isDevicePath("/dev/video0"));
        QVERIFY(!DeviceProbe::isDevicePath("0"));
        QVERIFY(!DeviceProbe::isDevicePath(""));
    }

    // Qt's GStreamer back end names cameras "0", "1", ...: the node is found
    // by its card name, never a camera's metadata node, never a guess
    // between two cameras of one model.
    void aNumberedCameraIsFoundByItsCardName()
    {
        QTemporaryDir sys;
        const auto node = [&](const QString &name, const char *card, const char *index) {
            QVERIFY(QDir().mkpath(sys.filePath(name)));
            QFile cardFile(sys.filePath(name + "/name")), indexFile(sys.filePath(name + "/index"));
            QVERIFY(cardFile.open(QIODevice::WriteOnly) && indexFile.open(QIODevice::WriteOnly));
            cardFile.write(QByteArray(card) + "\n");
            indexFile.write(QByteArray(index) + "\n");
        };
        node("video0", "Other Cam", "0");
        node("video1", "Desk Cam", "1");
        node("video2", "Desk Cam", "0");
        QCOMPARE(DeviceProbe::deviceFile("/dev/video7", "Desk Cam", sys.path()), QString("/dev/video7"));
        QCOMPARE(DeviceProbe::deviceFile("1", "Desk Cam", sys.path()), QString("/dev/video2"));
        QCOMPARE(DeviceProbe::deviceFile("1", "Gone Cam", sys.path()), QString());
        node("video4", "Desk Cam", "0");
        QCOMPARE(DeviceProbe::deviceFile("1", "Desk Cam", sys.path()), QString());
    }

    void withoutVideoNodesNoCaptureFrameworkIsLoaded()
    {
        QTemporaryDir sys;
        const QString videoClass = sys.filePath("class/video4linux");
        QVERIFY(DeviceProbe::camerasMayExist(videoClass)); // no sysfs: cannot tell
        QVERIFY(QDir().mkpath(sys.filePath("class")));
        QVERIFY(!DeviceProbe::camerasMayExist(videoClass)); // no video driver loaded
        QVERIFY(QDir().mkpath(videoClass));
        QVERIFY(!DeviceProbe::camerasMayExist(videoClass));
        QVERIFY(QDir().mkpath(videoClass + "/video0"));
        QVERIFY(DeviceProbe::camerasMayExist(videoClass));

        if (DeviceProbe::camerasMayExist())
            QSKIP("this machine has video device nodes");
        CameraSessionManager manager;
        manager.start();
        QTest::qWait(50);
        QVERIFY(!manager.isRunning());
        QFile maps("/proc/self/maps");
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains("libgstreamer"));
    }

    // Files that are no video device refuse the question whether another
    // program streams from them (ENOTTY): that is no sign of one.
    void openingFilesAndMissingOnesAnswer()
    {
        QObject context;
        Answer answer;
        probe("/dev/null", &context, answer, 5000);
        QTRY_VERIFY(answer.answered);
        QCOMPARE(*answer.answered, Outcome::Answered);
        // The capture framework will say why it cannot open a missing one.
        probe("/dev/lumarel-no-such-camera", &context, answer, 5000);
        QTRY_VERIFY(answer.answered);
        QCOMPARE(*answer.answered, Outcome::Answered);

        QTemporaryDir dir;
        QFile regular(dir.filePath("video0"));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        probe(regular.fileName(), &context, answer, 5000);
        QTRY_VERIFY(answer.answered);
        QCOMPARE(*answer.answered, Outcome::Answered);

        const QString fifo = dir.filePath("video1");
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        const int writer = ::open(fifo.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(writer >= 0);
        probe(fifo, &context, answer, 5000);
        QTRY_VERIFY(answer.answered);
        QCOMPARE(*answer.answered, Outcome::Answered);
        ::close(writer);
    }

    // Asked with a request for no buffers, which takes nothing from the
    // program that streams; a camera that answers it is free again.
    void aCameraStreamingElsewhereIsBusy()
    {
        QTemporaryDir dir;
        QFile camera(dir.filePath("video0"));
        QVERIFY(camera.open(QIODevice::WriteOnly));
        struct stat status {};
        QCOMPARE(::stat(camera.fileName().toLocal8Bit().constData(), &status), 0);
        takenCamera = status.st_ino;
        const auto free = qScopeGuard([] { takenCamera = 0; });

        QObject context;
        Answer answer;
        probe(camera.fileName(), &context, answer, 5000);
        QTRY_VERIFY(answer.answered);
        QCOMPARE(*answer.answered, Outcome::Busy);

        takenCamera = 0;
        probe(camera.fileName(), &context, answer, 5000);
        QTRY_VERIFY(answer.answered);
        QCOMPARE(*answer.answered, Outcome::Answered);
    }

    void aHungCameraIsGivenUpWithoutBlocking()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("video0");
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

        QObject context;
        Answer answer;
        probe(fifo, &context, answer, 200);
        QVERIFY(!answer.answered); // never answered on the caller's stack
        QTRY_VERIFY(answer.answered);
        QCOMPARE(*answer.answered, Outcome::NoAnswer);
        QVERIFY(answer.since.elapsed() < 2000);

        // Still hanging: not opened a second time, given up at once.
        Answer second;
        probe(fifo, &context, second, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(second.answered, 1000);
        QCOMPARE(*second.answered, Outcome::NoAnswer);

        // The camera comes back: the stuck open returns, and the next probe
        // answers.
        const int writer = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(writer >= 0);
        Answer third;
        QDeadlineTimer deadline(5000);
        do {
            probe(fifo, &context, third, 5000);
            QTRY_VERIFY(third.answered);
        } while (*third.answered == Outcome::NoAnswer && !deadline.hasExpired());
        QCOMPARE(*third.answered, Outcome::Answered);
        ::close(writer);
    }

    void aGoneContextHearsNothing()
    {
        Answer answer;
        {
            QObject context;
            probe("/dev/null", &context, answer, 50);
        }
        QTest::qWait(200);
        QVERIFY(!answer.answered);
    }
};

QTEST_GUILESS_MAIN(TestDeviceProbe)
#include "tst_deviceprobe.moc"
