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
#include <map>
#include <optional>
#include <utility>
#include <vector>

using Outcome = DeviceProbe::Outcome;

namespace {
// The file that plays a camera whose stream another program owns: the
// driver refuses a request for buffers on it as uvcvideo then does.
std::atomic<ino_t> takenCamera = 0;

// The file that plays a camera's white balance controls, as uvcvideo keeps
// them: the temperature is refused while automatic white balance is on.
std::atomic<ino_t> whiteBalanceCamera = 0;
std::map<__u32, __s32> cameraControls;
std::vector<std::pair<__u32, __s32>> controlWrites;

int playControl(unsigned long request, v4l2_control *control)
{
    const auto found = cameraControls.find(control->id);
    if (found == cameraControls.end()) {
        errno = EINVAL;
        return -1;
    }
    if (request == VIDIOC_G_CTRL) {
        control->value = found->second;
        return 0;
    }
    controlWrites.emplace_back(control->id, control->value);
    if (control->id == V4L2_CID_WHITE_BALANCE_TEMPERATURE && cameraControls[V4L2_CID_AUTO_WHITE_BALANCE]) {
        errno = EACCES;
        return -1;
    }
    found->second = control->value;
    return 0;
}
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
    if ((request == VIDIOC_G_CTRL || request == VIDIOC_S_CTRL) && whiteBalanceCamera != 0
        && ::fstat(fd, &status) == 0 && status.st_ino == whiteBalanceCamera)
        return playControl(request, static_cast<v4l2_control *>(argument));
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

    // Qt's camera switches automatic white balance on: a white balance set
    // by hand is put back, automatic off before the temperature, which the
    // camera refuses while automatic is on.
    void aWhiteBalanceSetByHandIsPutBack()
    {
        QTemporaryDir dir;
        QFile camera(dir.filePath("video0"));
        QVERIFY(camera.open(QIODevice::WriteOnly));
        struct stat status {};
        QCOMPARE(::stat(camera.fileName().toLocal8Bit().constData(), &status), 0);
        whiteBalanceCamera = status.st_ino;
        const auto unplug = qScopeGuard([] {
            whiteBalanceCamera = 0;
            cameraControls.clear();
            controlWrites.clear();
        });
        using Writes = std::vector<std::pair<__u32, __s32>>;
        constexpr __u32 automatic = V4L2_CID_AUTO_WHITE_BALANCE, temperature = V4L2_CID_WHITE_BALANCE_TEMPERATURE;

        cameraControls = {{automatic, 0}, {temperature, 3000}};
        const DeviceProbe::WhiteBalance byHand = DeviceProbe::readWhiteBalance(camera.fileName());
        QCOMPARE(byHand.automatic, std::optional(false));
        QCOMPARE(byHand.temperature, std::optional(3000));
        cameraControls[automatic] = 1; // what Qt does
        DeviceProbe::restoreWhiteBalance(camera.fileName(), byHand);
        QCOMPARE(controlWrites, (Writes {{automatic, 0}, {temperature, 3000}}));
        QCOMPARE(cameraControls, (std::map<__u32, __s32> {{automatic, 0}, {temperature, 3000}}));

        // Left automatic: Qt's write is what the user has, nothing to put back.
        controlWrites.clear();
        cameraControls = {{automatic, 1}, {temperature, 4600}};
        DeviceProbe::restoreWhiteBalance(camera.fileName(), DeviceProbe::readWhiteBalance(camera.fileName()));
        QCOMPARE(controlWrites, Writes());

        // A camera without a temperature control gets only automatic back.
        cameraControls = {{automatic, 0}};
        const DeviceProbe::WhiteBalance noTemperature = DeviceProbe::readWhiteBalance(camera.fileName());
        QCOMPARE(noTemperature.temperature, std::nullopt);
        cameraControls[automatic] = 1;
        DeviceProbe::restoreWhiteBalance(camera.fileName(), noTemperature);
        QCOMPARE(controlWrites, (Writes {{automatic, 0}}));
    }

    // What is no camera, or no camera any more, has nothing to put back.
    void noDeviceNoWhiteBalance()
    {
        QTemporaryDir dir;
        QFile regular(dir.filePath("video0"));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        for (const QString &path : {QStringLiteral("/dev/null"), QStringLiteral("/dev/lumarel-no-such-camera"),
                 regular.fileName()}) {
            const DeviceProbe::WhiteBalance found = DeviceProbe::readWhiteBalance(path);
            QVERIFY2(!found.automatic && !found.temperature, qPrintable(path));
            DeviceProbe::restoreWhiteBalance(path, found);
        }
        // A camera that went between reading and putting back: nothing written
        // anywhere, nothing created.
        DeviceProbe::restoreWhiteBalance(regular.fileName(), {false, 3000});
        const QString gone = dir.filePath("video1");
        DeviceProbe::restoreWhiteBalance(gone, {false, 3000});
        QVERIFY(!QFile::exists(gone));
        QCOMPARE(regular.size(), 0);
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
