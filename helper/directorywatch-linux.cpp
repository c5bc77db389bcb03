// watchDirectory() with inotify.

#include "camerabackend.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace uvcc {

namespace {

// Owns one inotify descriptor. The owner polls fd(), and once it is readable calls drain() to
// empty the queue and learn whether any event named an entry the predicate accepts.
class InotifyWatch final : public ChangeWatch {
public:
    InotifyWatch(int fd, std::function<bool(std::string_view)> relevant)
        : m_fd(fd), m_relevant(std::move(relevant))
    {
    }
    // The descriptor is closed with the watch. Copying is deleted so that two objects never close
    // the same descriptor.
    ~InotifyWatch() override { ::close(m_fd); }
    InotifyWatch(const InotifyWatch &) = delete;
    InotifyWatch &operator=(const InotifyWatch &) = delete;

    int fd() const override { return m_fd; }

    // Loops until read() finds nothing more, so one readiness wakeup clears every queued event.
    // Returns true if any event since the last drain mattered.
    bool drain() override
    {
        bool relevant = false;
        // Room for 16 events carrying the longest possible name. The alignment lets each event be
        // read in place.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                return relevant; // EAGAIN: drained
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                // A full queue lost events: anything may have changed.
                if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && m_relevant(event->name)))
                    relevant = true;
                // Each record is the fixed header followed by len bytes of name and padding, so
                // the next record starts right after them.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
    std::function<bool(std::string_view)> m_relevant;
};

} // namespace

std::unique_ptr<ChangeWatch> watchDirectory(const std::string &directory,
                                            std::function<bool(std::string_view name)> relevant, bool writes)
{
    // Non-blocking is required: drain() stops only when read() returns no data.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    constexpr uint32_t kEntries = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;
    const uint32_t mask = kEntries | (writes ? IN_CLOSE_WRITE : 0u);
    // IN_ONLYDIR makes the call fail when the path is not a directory. The descriptor is then
    // closed, and nullptr tells the caller that there is no watch.
    if (::inotify_add_watch(fd, directory.c_str(), mask | IN_ONLYDIR) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<InotifyWatch>(fd, std::move(relevant));
}

} // namespace uvcc
