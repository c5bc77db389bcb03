/*
 * Reports tray changes on Linux desktops from two sources. The first is the StatusNotifierWatcher
 * on a D-Bus connection: lateHostRegistered reads its host property with a short blocking call,
 * and watch follows its owner changes and its host-registered signal. The second, when running on
 * X11, is a native event filter that catches MANAGER messages for the tray selection of the
 * DISPLAY screen. Every watcher, relay and filter that watch creates is a child of the caller's
 * context, so all of them are deleted with it.
 */
#include "freedesktoptrayhost.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// Hands a D-Bus signal on to a function.
class Relay : public QObject {
    Q_OBJECT

public:
    // QDBusConnection::connect takes a receiver object and a SLOT name rather than a functor, so
    // the function is wrapped in this object.
    Relay(std::function<void()> call, QObject *parent) : QObject(parent), m_call(std::move(call)) {}

public slots:
    void relay() { m_call(); }

private:
    std::function<void()> m_call;
};

// Interns the atom, creating it if it does not exist yet, with a blocking round trip to the
// server. It returns XCB_ATOM_NONE when no reply comes. The reply is freed with free, as xcb
// requires.
xcb_atom_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, false, name.size(), name.constData());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// An XEmbed tray that starts takes the _NET_SYSTEM_TRAY_S<n> selection and
// says so with a MANAGER message to every client listening on the root
// window (ICCCM 2.8).
class TrayAnnouncements : public QObject, public QAbstractNativeEventFilter {
public:
    TrayAnnouncements(xcb_connection_t *connection, xcb_window_t root, int screen, std::function<void()> changed,
                      QObject *parent)
        : QObject(parent)
        , m_manager(internAtom(connection, "MANAGER"))
        , m_selection(internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen)))
        , m_changed(std::move(changed))
    {
        // Listened to on top of what Qt listens to on the root window.
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr),
            &std::free);
        // MANAGER messages are sent to the root with the StructureNotify mask, so the root must
        // select it. ORing it into this client's current mask keeps the events Qt already
        // selected.
        const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        // Sends the request now rather than leaving it buffered.
        xcb_flush(connection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TrayAnnouncements() override
    {
        // The application may already be gone during shutdown.
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The high bit marks events sent with SendEvent, which is how trays send MANAGER, so it is
        // masked off before comparing.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *announcement = static_cast<const xcb_client_message_event_t *>(message);
        // In a MANAGER message data32[1] carries the selection atom, so trays of other screens are
        // ignored.
        if (announcement->type == m_manager && announcement->format == 32
            && announcement->data.data32[1] == m_selection) {
            // After Qt has seen the message too, so that asking it gets the new tray.
            QMetaObject::invokeMethod(this, m_changed, Qt::QueuedConnection);
        }
        // Returns false so that Qt still handles the message.
        return false;
    }

private:
    xcb_atom_t m_manager;
    xcb_atom_t m_selection;
    std::function<void()> m_changed;
};

// The default screen's number, as DISPLAY names it (":0.1" is screen 1).
int defaultScreen()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    // ":0.1" has its dot after the colon and gives 1. ":0" gives 0, and so does "a.b:0", whose
    // only dot comes before the colon.
    return dot > display.lastIndexOf(':') ? display.mid(dot + 1).toInt() : 0;
}

} // namespace

// This platform's tray host, watching the session bus.
std::unique_ptr<TrayHost> makeTrayHost()
{
    return std::make_unique<FreedesktopTrayHost>();
}

FreedesktopTrayHost::FreedesktopTrayHost(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

bool FreedesktopTrayHost::lateHostRegistered() const
{
    // With no bus or no running watcher, no call is made.
    if (!m_bus.isConnected() || !m_bus.interface() || !m_bus.interface()->isServiceRegistered(kWatcher))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    // A watcher answers at once; one that hangs must not hold up the panel.
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps the value in a variant, which is unwrapped here.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool FreedesktopTrayHost::watch(QObject *context, std::function<void()> changed)
{
    if (m_bus.isConnected()) {
        // An owner change covers the watcher starting, stopping or restarting. Using context as
        // receiver ties the connection to its life.
        auto *watcher = new QDBusServiceWatcher(kWatcher, m_bus, QDBusServiceWatcher::WatchForOwnerChange, context);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, context, changed);
        auto *relay = new Relay(changed, context);
        m_bus.connect(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                      QStringLiteral("StatusNotifierHostRegistered"), relay, SLOT(relay()));
    }
    // A QCoreApplication (no display at all) has no X11 side to listen to.
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Null on platforms other than X11, such as Wayland.
    auto *x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) {
        xcb_connection_t *connection = x11->connection();
        const int screen = defaultScreen();
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // Steps through the screens to the DISPLAY screen, stopping early if the server has fewer
        // screens.
        for (int i = 0; i < screen && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (screens.rem)
            new TrayAnnouncements(connection, screens.data->root, screen, std::move(changed), context);
    }
    return true;
}

#include "freedesktoptrayhost.moc"
