// Times one tray program on an X display with a tray, for the desktop
// benchmark: from its start to its icon mapped inside the tray, and from a
// click on that icon (sent with XTest) to its 320 x 700 panel mapped; then its
// resident memory after two idle seconds with the panel open. Each moment is
// the X event itself, read as the server delivers it: polling the window tree
// with xwininfo and xdotool instead added 100 ms and more of its own to every
// figure, Lumarel's and the baseline's alike, and hid the difference.
//
//   lumarel_desktop_probe PROGRAM [ARGUMENT...]
//
// Prints "START_MS OPEN_MS RSS_KB" (milliseconds to the microsecond) and ends
// the program. Exits 1, saying why on standard error, when a step does not
// happen in time. Not a benchmark itself (bench.sh runs bench_*).

#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPanelWidth = 320;
constexpr int kPanelHeight = 700;
// What a recorded batch holds (the RECORD protocol's categories).
constexpr uint8_t kRecordedFromServer = 0;
constexpr uint8_t kRecordingStarted = 4;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct Window {
    // Created as a child of the root: a top-level window, or an icon before
    // the tray takes it.
    bool topLevel = false;
    xcb_window_t parent = XCB_NONE;
    int width = 0;
    int height = 0;
    bool mapped = false;
};

// Every window the server tells any client about, as the X RECORD extension
// copies those events to us. Selecting the events ourselves would race: the
// tray embeds and maps a new icon within a millisecond or two of its
// creation, often before a request of ours to follow that window could reach
// the server.
class WindowTracker {
public:
    WindowTracker(xcb_connection_t *control, xcb_connection_t *data)
        : m_control(control)
        , m_data(data)
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(control)).data->root)
    {
    }

    // Starts the recording; false with a message when the server refuses it.
    bool start()
    {
        // The root's new children are announced only to a client that asks.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_control, m_root, XCB_CW_EVENT_MASK, &mask);
        Reply<xcb_record_query_version_reply_t> version(
            xcb_record_query_version_reply(m_control, xcb_record_query_version(m_control, 1, 13), nullptr),
            &std::free);
        if (!version) {
            std::fprintf(stderr, "lumarel_desktop_probe: the X server does not answer RECORD's version query\n");
            return false;
        }
        m_context = xcb_generate_id(m_control);
        xcb_record_range_t range{};
        range.delivered_events.first = XCB_CREATE_NOTIFY;
        range.delivered_events.last = XCB_CONFIGURE_NOTIFY;
        const xcb_record_client_spec_t everyone = XCB_RECORD_CS_ALL_CLIENTS;
        if (Reply<xcb_generic_error_t> error(
                xcb_request_check(m_control,
                                  xcb_record_create_context_checked(m_control, m_context, 0, 1, 1, &everyone, &range)),
                &std::free);
            error) {
            std::fprintf(stderr, "lumarel_desktop_probe: the X server refused to record (error %d)\n",
                         error->error_code);
            return false;
        }
        m_recording = xcb_record_enable_context(m_data, m_context).sequence;
        xcb_flush(m_data);
        // The first answer says that recording has begun.
        return waitFor(Clock::now() + 10s, [this] { return m_started; }).has_value();
    }

    xcb_window_t root() const { return m_root; }
    const std::map<xcb_window_t, Window> &windows() const { return m_windows; }

    // Reads recorded events until `done` (asked after each batch) holds or
    // `deadline` passes; returns the moment the batch that satisfied it came.
    std::optional<Clock::time_point> waitFor(Clock::time_point deadline, const std::function<bool()> &done)
    {
        for (;;) {
            drainControl();
            void *answer = nullptr;
            xcb_generic_error_t *error = nullptr;
            if (!xcb_poll_for_reply(m_data, m_recording, &answer, &error)) {
                if (xcb_connection_has_error(m_data))
                    return std::nullopt;
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
                if (left <= 0ms)
                    return std::nullopt;
                pollfd fds[] = {{xcb_get_file_descriptor(m_data), POLLIN, 0},
                                {xcb_get_file_descriptor(m_control), POLLIN, 0}};
                ::poll(fds, 2, int(left.count()));
                continue;
            }
            const Clock::time_point read = Clock::now();
            std::free(error);
            if (!answer)
                continue;
            handle(*static_cast<xcb_record_enable_context_reply_t *>(answer));
            std::free(answer);
            if (done())
                return read;
        }
    }

    // Keeps the picture current for `duration` without waiting for anything.
    void idle(Clock::duration duration) { waitFor(Clock::now() + duration, [] { return false; }); }

private:
    // Our own copies of the root's events are of no use: the recording has them.
    void drainControl()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_control))
            std::free(event);
    }

    void handle(const xcb_record_enable_context_reply_t &answer)
    {
        if (answer.category == kRecordingStarted) {
            m_started = true;
            return;
        }
        if (answer.category != kRecordedFromServer)
            return;
        const auto *bytes = xcb_record_enable_context_data(&answer);
        const int length = xcb_record_enable_context_data_length(&answer);
        // Only core events are recorded, 32 bytes each.
        for (int offset = 0; offset + 32 <= length; offset += 32) {
            xcb_generic_event_t event;
            std::memcpy(&event, bytes + offset, sizeof event);
            handle(event);
        }
    }

    void handle(const xcb_generic_event_t &event)
    {
        switch (event.response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto &e = reinterpret_cast<const xcb_create_notify_event_t &>(event);
            if (!m_windows.count(e.window))
                m_windows[e.window] = {e.parent == m_root, e.parent, e.width, e.height, false};
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto &e = reinterpret_cast<const xcb_reparent_notify_event_t &>(event);
            if (auto found = m_windows.find(e.window); found != m_windows.end())
                found->second.parent = e.parent;
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto &e = reinterpret_cast<const xcb_configure_notify_event_t &>(event);
            if (auto found = m_windows.find(e.window); found != m_windows.end()) {
                found->second.width = e.width;
                found->second.height = e.height;
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto &e = reinterpret_cast<const xcb_map_notify_event_t &>(event);
            if (auto found = m_windows.find(e.window); found != m_windows.end())
                found->second.mapped = true;
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto &e = reinterpret_cast<const xcb_unmap_notify_event_t &>(event);
            if (auto found = m_windows.find(e.window); found != m_windows.end())
                found->second.mapped = false;
            break;
        }
        case XCB_DESTROY_NOTIFY:
            m_windows.erase(reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window);
            break;
        default: break;
        }
    }

    xcb_connection_t *m_control;
    xcb_connection_t *m_data;
    xcb_window_t m_root;
    xcb_record_context_t m_context = 0;
    unsigned int m_recording = 0;
    bool m_started = false;
    std::map<xcb_window_t, Window> m_windows;
};

// The icon: a top-level window that the tray took into a window of its own
// and mapped there with a real size (the tray sizes it after embedding it).
std::optional<xcb_window_t> embeddedIcon(const WindowTracker &tracker)
{
    for (const auto &[id, window] : tracker.windows()) {
        if (window.topLevel && window.parent != tracker.root() && window.mapped && window.width > 1
            && window.height > 1)
            return id;
    }
    return std::nullopt;
}

bool panelShown(const WindowTracker &tracker)
{
    for (const auto &[id, window] : tracker.windows()) {
        if (window.parent == tracker.root() && window.mapped && window.width == kPanelWidth
            && window.height == kPanelHeight)
            return true;
    }
    return false;
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

long residentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// The program with exactly its arguments, its output discarded as the
// benchmark's other runs discard it.
std::optional<pid_t> start(char **argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "lumarel_desktop_probe: cannot start %s: %s\n", argv[0], std::strerror(error));
        return std::nullopt;
    }
    return pid;
}

// Ends the program and waits until the tray has let its icon go, so that the
// next program starts with an empty tray.
void stop(pid_t pid, WindowTracker &tracker, std::optional<xcb_window_t> icon)
{
    ::kill(pid, SIGTERM);
    if (icon) {
        tracker.waitFor(Clock::now() + 5s, [&] {
            const auto found = tracker.windows().find(*icon);
            return found == tracker.windows().end() || !found->second.mapped;
        });
    }
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

int fail(const char *what, pid_t pid, WindowTracker &tracker, std::optional<xcb_window_t> icon = std::nullopt)
{
    std::fprintf(stderr, "lumarel_desktop_probe: %s\n", what);
    stop(pid, tracker, icon);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumarel_desktop_probe PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    // The recording's answers come on a connection of their own.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    xcb_connection_t *recording = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) || xcb_connection_has_error(recording)) {
        std::fprintf(stderr, "lumarel_desktop_probe: cannot open the X display\n");
        return 1;
    }
    ::fcntl(xcb_get_file_descriptor(connection), F_SETFD, FD_CLOEXEC);
    ::fcntl(xcb_get_file_descriptor(recording), F_SETFD, FD_CLOEXEC);
    for (xcb_extension_t *extension : {&xcb_test_id, &xcb_record_id}) {
        const xcb_query_extension_reply_t *present = xcb_get_extension_data(connection, extension);
        if (!present || !present->present) {
            std::fprintf(stderr, "lumarel_desktop_probe: the X server lacks the %s extension\n", extension->name);
            return 1;
        }
    }
    WindowTracker tracker(connection, recording);
    if (!tracker.start())
        return 1;

    const Clock::time_point started = Clock::now();
    const std::optional<pid_t> pid = start(argv + 1);
    if (!pid)
        return 1;
    const auto iconShown = tracker.waitFor(started + 30s, [&] { return embeddedIcon(tracker).has_value(); });
    if (!iconShown)
        return fail("no icon appeared in the tray within 30 s", *pid, tracker);
    const xcb_window_t icon = *embeddedIcon(tracker);

    // As a user would: not in the middle of the program's start.
    tracker.idle(500ms);
    if (panelShown(tracker))
        return fail("a 320 x 700 window was shown before the click", *pid, tracker, icon);
    const auto place = tracker.windows().find(icon);
    if (place == tracker.windows().end())
        return fail("the icon went away before the click", *pid, tracker, icon);
    Reply<xcb_translate_coordinates_reply_t> centre(
        xcb_translate_coordinates_reply(connection,
                                        xcb_translate_coordinates(connection, icon, tracker.root(),
                                                                  place->second.width / 2, place->second.height / 2),
                                        nullptr),
        &std::free);
    if (!centre)
        return fail("the icon went away before the click", *pid, tracker, icon);
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, tracker.root(), centre->dst_x,
                        centre->dst_y, 0);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    const Clock::time_point clicked = Clock::now();
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, tracker.root(), 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, tracker.root(), 0, 0, 0);
    xcb_flush(connection);
    const auto panelMapped = tracker.waitFor(clicked + 10s, [&] { return panelShown(tracker); });
    if (!panelMapped)
        return fail("no 320 x 700 window was shown within 10 s of the click", *pid, tracker, icon);

    tracker.idle(2s);
    const long rss = residentKilobytes(*pid);
    std::printf("%.3f %.3f %ld\n", millisecondsBetween(started, *iconShown), millisecondsBetween(clicked, *panelMapped),
                rss);
    stop(*pid, tracker, icon);
    xcb_disconnect(recording);
    xcb_disconnect(connection);
    return rss > 0 ? 0 : 1;
}
