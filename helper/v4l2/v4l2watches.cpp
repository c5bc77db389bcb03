#include "v4l2backend.h"

#include "helpercontract.h"
#include "v4l2controls.h"

#include <linux/videodev2.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>

namespace uvcc::v4l2 {
namespace {

// The driver queues a control event on every other open handle of the camera
// that subscribed to the control, whoever changed it: another program, or
// the camera itself (an automatic mode moving the exposure).
class ControlEvents final : public ChangeWatch {
public:
    explicit ControlEvents(OpenNode node) : m_node(std::move(node)) {}

    int fd() const override { return m_node.fd(); }
    // Events are priority data; asking for POLLIN as well would report the
    // stream's state (an error while nobody streams) instead.
    short events() const override { return POLLPRI; }

    bool drain() override
    {
        bool any = false;
        for (;;) {
            v4l2_event event{};
            if (m_node.ioctl(VIDIOC_DQEVENT, &event) == 0) {
                any = true;
                continue;
            }
            // ENOENT: drained. Anything else is read as a change, so that
            // the caller reads the camera and hears what became of it.
            return any || errno != ENOENT;
        }
    }

    // False when the driver sends no control events at all.
    bool subscribe()
    {
        bool any = false;
        for (std::string_view name : kControlNames) {
            const ControlMapping *mapping = findControl(name);
            v4l2_event_subscription subscription{};
            subscription.type = V4L2_EVENT_CTRL;
            subscription.id = mapping->id;
            // A control the camera lacks is refused (EINVAL); that is all.
            any |= m_node.ioctl(VIDIOC_SUBSCRIBE_EVENT, &subscription) == 0;
        }
        return any;
    }

private:
    OpenNode m_node;
};

// Whether a process other than this one has `node` open, as far as we may
// look: another user's processes are not ours to see, nor are their cameras.
bool othersHold(const std::string &node)
{
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (const auto &process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code unreadable;
        for (const auto &fd : std::filesystem::directory_iterator(process.path() / "fd", unreadable)) {
            std::error_code gone;
            if (std::filesystem::read_symlink(fd.path(), gone) == node)
                return true;
        }
    }
    return false;
}

// Opens and closes of the device node: the node itself is watched, which
// costs nothing while nobody touches the camera. The kernel merges like
// events that have not been read yet, so they cannot be counted: after a
// close the processes that still hold the node are looked up, and only when
// asked, since while a stream runs it is watched anyway.
class NodeUse final : public ChangeWatch {
public:
    NodeUse(int fd, std::string node) : m_fd(fd), m_node(std::move(node)) {}
    ~NodeUse() override { ::close(m_fd); }
    NodeUse(const NodeUse &) = delete;
    NodeUse &operator=(const NodeUse &) = delete;

    int fd() const override { return m_fd; }
    bool ended() const override { return m_ended; }

    bool held() const override
    {
        if (m_unsure) {
            m_held = othersHold(m_node);
            m_unsure = false;
        }
        return m_held;
    }

    // Relevant: some program opened the camera and holds it (worth a look
    // soon), or the node went. An open and a close together are a quick
    // look at the camera, such as our own or a browser listing cameras.
    bool drain() override
    {
        bool opened = false;
        bool closed = false;
        alignas(inotify_event) char buffer[64 * sizeof(inotify_event)];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                break;
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                opened |= (event->mask & IN_OPEN) != 0;
                // Lost events may have been closes.
                closed |= (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_Q_OVERFLOW)) != 0;
                // The node went: its opens and closes are no longer told.
                m_ended |= (event->mask & (IN_DELETE_SELF | IN_IGNORED)) != 0;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (closed) {
            m_unsure = true;
        } else if (opened) {
            m_held = true;
            m_unsure = false;
        }
        return m_ended || (opened && !closed);
    }

private:
    int m_fd;
    std::string m_node;
    mutable bool m_held = false;
    mutable bool m_unsure = true;
    bool m_ended = false;
};

} // namespace

std::unique_ptr<ChangeWatch> V4l2Backend::watchControls(const CameraInfo &camera)
{
    Result<OpenNode> node = OpenNode::open(m_device, camera.handle);
    if (!node)
        return nullptr;
    auto watch = std::make_unique<ControlEvents>(std::move(node.value()));
    if (!watch->subscribe())
        return nullptr;
    return watch;
}

std::unique_ptr<ChangeWatch> V4l2Backend::watchUse(const CameraInfo &camera)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    constexpr uint32_t kMask = IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_DELETE_SELF;
    if (::inotify_add_watch(fd, camera.handle.c_str(), kMask) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<NodeUse>(fd, camera.handle);
}

Result<bool> V4l2Backend::streaming(const CameraInfo &camera)
{
    // The buffer queue is the camera's, shared by all its handles: polled
    // for pictures from a handle of our own it reports an error unless some
    // program streams. Unlike asking for buffers, this never holds the
    // stream for an instant, so a program starting its stream meanwhile
    // cannot find the camera busy because of us.
    Result<OpenNode> node = OpenNode::open(m_device, camera.handle);
    if (!node)
        return node.failure();
    // On a driver that also serves pictures through read(), polling for
    // them would start a stream of our own: there is no asking then.
    v4l2_capability capability{};
    if (node.value().ioctl(VIDIOC_QUERYCAP, &capability) == 0) {
        const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                                : capability.capabilities;
        if (caps & V4L2_CAP_READWRITE)
            return false;
    }
    const int revents = m_device.pollNow(node.value().fd(), POLLIN);
    if (revents < 0)
        return Failure{ExitCode::Failure, "cannot ask " + camera.handle + " whether it streams"};
    return (revents & POLLERR) == 0;
}

} // namespace uvcc::v4l2
