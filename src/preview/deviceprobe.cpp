// Linux only, all of it: V4L2's ioctls, an eventfd, /proc/self/fd and sysfs.
// Another platform needs a file of its own.

#include "deviceprobe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace {

// Kept for the life of the process: a probe thread still stuck at exit may
// come back while static objects are being destroyed.
QMutex &stuckMutex()
{
    static auto *mutex = new QMutex;
    return *mutex;
}
QSet<QString> &stuckPaths()
{
    static auto *paths = new QSet<QString>;
    return *paths;
}

// The thread tells the GUI side through an eventfd, which stays open for as
// long as either side holds it: a thread that comes back late writes into it
// harmlessly, long after the GUI side went.
struct Signal {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Set by the thread before it signals.
    std::atomic<bool> busy = false;
    ~Signal()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Whether another file handle owns the stream of the camera open at `fd`.
// A request for no buffers frees only buffers of the asking handle, which
// has none, and leaves it without any claim on the camera; uvcvideo and
// drivers on videobuf2 refuse it with EBUSY while another handle owns the
// buffer queue, whatever the mode the device was opened in. Anything else
// (no video device, a driver without memory-mapped capture) is no sign of
// another program.
bool streamTakenElsewhere(int fd)
{
    v4l2_requestbuffers request {};
    request.count = 0;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    int result = 0;
    do
        result = ::ioctl(fd, VIDIOC_REQBUFS, &request);
    while (result < 0 && errno == EINTR);
    return result < 0 && errno == EBUSY;
}

int ioctlRetrying(int fd, unsigned long request, void *argument)
{
    int result = 0;
    do
        result = ::ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

std::optional<int> readControl(int fd, std::uint32_t id)
{
    v4l2_control control {};
    control.id = id;
    if (ioctlRetrying(fd, VIDIOC_G_CTRL, &control) < 0)
        return std::nullopt;
    return control.value;
}

bool writeControl(int fd, std::uint32_t id, int value)
{
    v4l2_control control {};
    control.id = id;
    control.value = value;
    return ioctlRetrying(fd, VIDIOC_S_CTRL, &control) == 0;
}

} // namespace

namespace DeviceProbe {

bool isDevicePath(const QString &id)
{
    return id.startsWith(QLatin1String("/dev/"));
}

QString deviceFile(const QString &id, const QString &description, const QString &classDirectory)
{
    if (isDevicePath(id))
        return id;
    const auto firstLine = [](const QString &file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readLine()).trimmed() : QString();
    };
    QString found;
    const QDir nodes(classDirectory);
    for (const QString &node : nodes.entryList({QStringLiteral("video*")}, QDir::Dirs | QDir::System)) {
        // A camera's metadata node carries the same card name; its index is not 0.
        if (firstLine(nodes.filePath(node + QStringLiteral("/name"))) != description
            || firstLine(nodes.filePath(node + QStringLiteral("/index"))) != QLatin1String("0"))
            continue;
        if (!found.isEmpty())
            return {};
        found = QStringLiteral("/dev/") + node;
    }
    return found;
}

int releaseVideoHandles()
{
    constexpr unsigned kVideoMajor = 81; // the kernel's video4linux devices
    DIR *descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return 0;
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int released = 0;
    while (const dirent *entry = nothing >= 0 ? ::readdir(descriptors) : nullptr) {
        const int fd = std::atoi(entry->d_name);
        struct stat status {};
        if (entry->d_name[0] == '.' || fd == ::dirfd(descriptors) || ::fstat(fd, &status) != 0
            || !S_ISCHR(status.st_mode) || major(status.st_rdev) != kVideoMajor)
            continue;
        if (::dup2(nothing, fd) == fd)
            ++released;
    }
    ::closedir(descriptors);
    if (nothing >= 0)
        ::close(nothing);
    return released;
}

WhiteBalance readWhiteBalance(const QString &path)
{
    WhiteBalance found;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return found;
    if (const std::optional<int> automatic = readControl(fd, V4L2_CID_AUTO_WHITE_BALANCE))
        found.automatic = *automatic != 0;
    found.temperature = readControl(fd, V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    ::close(fd);
    return found;
}

void restoreWhiteBalance(const QString &path, const WhiteBalance &saved)
{
    // Automatic white balance the user left on is what Qt sets anyway.
    if (saved.automatic != false)
        return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    if (writeControl(fd, V4L2_CID_AUTO_WHITE_BALANCE, 0) && saved.temperature)
        writeControl(fd, V4L2_CID_WHITE_BALANCE_TEMPERATURE, *saved.temperature);
    ::close(fd);
}

bool camerasMayExist(const QString &classDirectory)
{
    // Asked at every showing of the panel: one directory read, and where
    // there is no video device at all, not even that.
    const QByteArray path = QFile::encodeName(classDirectory);
    DIR *directory = ::opendir(path.constData());
    if (!directory) {
        const QByteArray parent = QFile::encodeName(QFileInfo(classDirectory).path());
        return errno != ENOENT || ::access(parent.constData(), F_OK) != 0;
    }
    bool any = false;
    while (const dirent *entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            any = true;
            break;
        }
    }
    ::closedir(directory);
    return any;
}

void probe(const QString &path, QObject *context, std::function<void(Outcome)> done, int limitMs)
{
    auto signal = std::make_shared<Signal>();
    bool stuck = false;
    {
        QMutexLocker lock(&stuckMutex());
        stuck = stuckPaths().contains(path);
        if (!stuck && signal->fd >= 0)
            stuckPaths().insert(path);
    }
    if (stuck || signal->fd < 0) {
        const Outcome outcome = stuck ? Outcome::NoAnswer : Outcome::Answered;
        QMetaObject::invokeMethod(context, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
        return;
    }

    // Lives on the GUI side until the first of the answer and the limit.
    auto *waiter = new QObject(context);
    auto *notifier = new QSocketNotifier(signal->fd, QSocketNotifier::Read, waiter);
    auto finished = std::make_shared<bool>(false);
    auto finish = [waiter, signal, finished, done](Outcome outcome) {
        if (std::exchange(*finished, true))
            return;
        waiter->deleteLater();
        done(outcome);
    };
    QObject::connect(notifier, &QSocketNotifier::activated, waiter, [finish, signal] {
        finish(signal->busy.load(std::memory_order_acquire) ? Outcome::Busy : Outcome::Answered);
    });
    QTimer::singleShot(limitMs, waiter, [finish] { finish(Outcome::NoAnswer); });

    // Read-only: enough to wake the camera and to ask whether it streams
    // elsewhere, and never in the way of the program that streams from it.
    std::thread([path, signal] {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            signal->busy.store(streamTakenElsewhere(fd), std::memory_order_release);
            ::close(fd);
        }
        {
            QMutexLocker lock(&stuckMutex());
            stuckPaths().remove(path);
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(signal->fd, &one, sizeof one);
    }).detach();
}

} // namespace DeviceProbe
