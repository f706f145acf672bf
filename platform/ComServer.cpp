/*
 * Serves automation objects on a D-Bus connection opened with sd-bus and driven by Qt. Socket
 * notifiers and a timer call Pump, which processes the connection and queues each method call;
 * Drain then dispatches the queue one call at a time, so that a member may run the event loop.
 * Dispatch routes by path to the root, to the class factory, or to numbered objects under /Server,
 * each of which counts references per client connection. CreateInstance makes objects with the
 * factory. A client's references go when it releases them or when tracking reports its connection
 * gone. An object's Events node accepts one sink through Advise, after introspecting the sink
 * asynchronously.
 */
#include "ComServer.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QTimer>

#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <poll.h>

#include "Errors.h"

namespace elv::com {

namespace {

const QString kFactoryPath = QStringLiteral("/ClassFactory");
const QString kObjectRoot = QStringLiteral("/Server");
const QString kObjectPrefix = kObjectRoot + '/';
const QString kEventsNode = QStringLiteral("Events");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const char *const kPeer = "org.freedesktop.DBus.Peer";
const char *const kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
const char *const kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
// Calls taken out of the connection before the first is dispatched.
constexpr size_t kBatch = 256;

// What clients have always seen around an object's own interfaces.
const char *const kXmlHead = "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                             "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
                             "<node>\n";
const char *const kXmlProperties =
    "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
    "    <method name=\"Get\">\n"
    "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Set\">\n"
    "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n"
    "    </method>\n"
    "    <method name=\"GetAll\">\n"
    "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"values\" type=\"a{sv}\" direction=\"out\"/>\n"
    "      <annotation name=\"org.qtproject.QtDBus.QtTypeName.Out0\" value=\"QVariantMap\"/>\n"
    "    </method>\n"
    "    <signal name=\"PropertiesChanged\">\n"
    "      <arg name=\"interface_name\" type=\"s\" direction=\"out\"/>\n"
    "      <arg name=\"changed_properties\" type=\"a{sv}\" direction=\"out\"/>\n"
    "      <annotation name=\"org.qtproject.QtDBus.QtTypeName.Out1\" value=\"QVariantMap\"/>\n"
    "      <arg name=\"invalidated_properties\" type=\"as\" direction=\"out\"/>\n"
    "    </signal>\n"
    "  </interface>\n";
const char *const kXmlTail = "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                             "    <method name=\"Introspect\">\n"
                             "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
                             "    </method>\n"
                             "  </interface>\n"
                             "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
                             "    <method name=\"Ping\"/>\n"
                             "    <method name=\"GetMachineId\">\n"
                             "      <arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/>\n"
                             "    </method>\n"
                             "  </interface>\n";

// A null C string, such as a missing interface, becomes an empty QString, which the routing treats
// as no interface.
QString Field(const char *s) { return s ? QString::fromUtf8(s) : QString(); }

// A variant inside a variant is its innermost value.
QVariant Unwrap(QVariant v)
{
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

// The types an argument may have before conversion. Anything else, such as an object path or the
// empty map that stands for a skipped container, is a type mismatch.
bool IsScalar(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Reads the next complete value of the message: the basic types as their Qt
// types, a variant as QDBusVariant, an array of strings as QStringList, an array
// of variants as the list of their values; any other container is read past and
// stands as a value that no parameter takes. 0 at the end, negative when the
// message cannot be read.
int ReadValue(sd_bus_message *m, QVariant &out)
{
    char type = 0;
    const char *contents = nullptr;
    // peek_type returns 0 at the end of the current container, which ends the caller's loop.
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r <= 0)
        return r;
    // One storage for whichever basic type is read; 'b' is read into an int, as sd-bus stores
    // booleans.
    union {
        uint8_t y;
        int b;
        int16_t n;
        uint16_t q;
        int32_t i;
        uint32_t u;
        int64_t x;
        uint64_t t;
        double d;
        const char *s;
    } v;
    switch (type) {
    case 'y': r = sd_bus_message_read_basic(m, type, &v.y); out = QVariant::fromValue(uchar(v.y)); break;
    case 'b': r = sd_bus_message_read_basic(m, type, &v.b); out = QVariant(v.b != 0); break;
    case 'n': r = sd_bus_message_read_basic(m, type, &v.n); out = QVariant::fromValue(short(v.n)); break;
    case 'q': r = sd_bus_message_read_basic(m, type, &v.q); out = QVariant::fromValue(ushort(v.q)); break;
    case 'i': r = sd_bus_message_read_basic(m, type, &v.i); out = QVariant(int(v.i)); break;
    case 'u': r = sd_bus_message_read_basic(m, type, &v.u); out = QVariant(uint(v.u)); break;
    case 'x': r = sd_bus_message_read_basic(m, type, &v.x); out = QVariant(qlonglong(v.x)); break;
    case 't': r = sd_bus_message_read_basic(m, type, &v.t); out = QVariant(qulonglong(v.t)); break;
    case 'd': r = sd_bus_message_read_basic(m, type, &v.d); out = QVariant(v.d); break;
    // The string points into the message, so it is copied into a QString at once.
    case 's': r = sd_bus_message_read_basic(m, type, &v.s); out = QString::fromUtf8(v.s); break;
    case 'o':
        r = sd_bus_message_read_basic(m, type, &v.s);
        out = QVariant::fromValue(QDBusObjectPath(QString::fromUtf8(v.s)));
        break;
    case 'v': {
        r = sd_bus_message_enter_container(m, type, contents);
        // A variant with nothing inside is malformed, so reaching the end of the container becomes
        // -EBADMSG.
        if (r <= 0)
            return r < 0 ? r : -EBADMSG;
        QVariant inner;
        r = ReadValue(m, inner);
        if (r <= 0)
            return r < 0 ? r : -EBADMSG;
        r = sd_bus_message_exit_container(m);
        out = QVariant::fromValue(QDBusVariant(inner));
        break;
    }
    case 'a':
        // Only arrays of strings and of variants are decoded. The elements of "av" come back from
        // the recursive read as QDBusVariant and are unwrapped by one level.
        if (contents && (std::strcmp(contents, "s") == 0 || std::strcmp(contents, "v") == 0)) {
            const bool strings = contents[0] == 's';
            r = sd_bus_message_enter_container(m, type, contents);
            if (r <= 0)
                return r < 0 ? r : -EBADMSG;
            QStringList names;
            QVariantList items;
            QVariant item;
            // The loop stops at 0, the end of the array, before the container is left; a negative
            // result aborts the whole read.
            while ((r = ReadValue(m, item)) > 0) {
                if (strings)
                    names << item.toString();
                else
                    items << qvariant_cast<QDBusVariant>(item).variant();
            }
            if (r < 0)
                return r;
            r = sd_bus_message_exit_container(m);
            out = strings ? QVariant(names) : QVariant(items);
            break;
        }
        [[fallthrough]];
    default:
        // Object paths aside, nothing else is a parameter's value.
        r = sd_bus_message_skip(m, nullptr);
        // The empty map marks the skipped value; IsScalar rejects it, so such an argument fails as
        // a type mismatch.
        out = QVariant::fromValue(QVariantMap());
        break;
    }
    return r < 0 ? r : 1;
}

int AppendValue(sd_bus_message *m, const QVariant &v)
{
    // Picks the signature from the Qt type: a QDBusVariant as a variant, an object path as "o",
    // QList<int> as "ai", uint as "u", a string as "s", and any other type converted to int as
    // "i".
    const int t = v.userType();
    if (t == qMetaTypeId<QDBusVariant>()) {
        const QVariant inner = qvariant_cast<QDBusVariant>(v).variant();
        // A variant holding anything but a string is written as int32, so a bool true is sent as
        // 1.
        const char *sig = inner.userType() == QMetaType::QString ? "s" : "i";
        int r = sd_bus_message_open_container(m, 'v', sig);
        if (r < 0 || (r = AppendValue(m, inner)) < 0)
            return r;
        return sd_bus_message_close_container(m);
    }
    if (t == qMetaTypeId<QDBusObjectPath>())
        return sd_bus_message_append_basic(m, 'o', qvariant_cast<QDBusObjectPath>(v).path().toUtf8().constData());
    if (t == qMetaTypeId<QList<int>>()) {
        const QList<int> list = v.value<QList<int>>();
        // The array is copied from the list's contiguous ints, with its size given in bytes.
        return sd_bus_message_append_array(m, 'i', list.constData(), size_t(list.size()) * sizeof(int));
    }
    switch (t) {
    case QMetaType::UInt: {
        const uint32_t u = v.toUInt();
        return sd_bus_message_append_basic(m, 'u', &u);
    }
    case QMetaType::QString:
        return sd_bus_message_append_basic(m, 's', v.toString().toUtf8().constData());
    default: {
        const int32_t i = v.toInt();
        return sd_bus_message_append_basic(m, 'i', &i);
    }
    }
}

bool ParseObjectPath(const QString &path, quint32 &n, bool &events)
{
    // Accepts "/Server/<n>" and "/Server/<n>/Events" with n a positive number: "/Server/3/Events"
    // gives n 3 and events true, while "/Server", "/Server/0" and "/Server/3/x" fail.
    if (!path.startsWith(kObjectRoot) || path.size() <= kObjectRoot.size() || path[kObjectRoot.size()] != '/')
        return false;
    QStringView rest = QStringView(path).mid(kObjectRoot.size() + 1);
    const qsizetype slash = rest.indexOf('/');
    events = false;
    if (slash >= 0) {
        if (rest.mid(slash + 1) != kEventsNode)
            return false;
        events = true;
        rest = rest.left(slash);
    }
    bool ok = false;
    n = rest.toUInt(&ok);
    return ok && n > 0;
}

uint64_t MonotonicUsec()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Microseconds on the monotonic clock, the same base as the deadline from sd_bus_get_timeout.
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

} // namespace

// A call's header fields, read once; it holds the message.
struct ComServer::Call {
    // Takes its own reference on the message, given back in the destructor. The header fields are
    // copied to QStrings once, and sig is the complete body signature, empty for a call without
    // arguments.
    explicit Call(sd_bus_message *msg)
        : m(sd_bus_message_ref(msg)), path(Field(sd_bus_message_get_path(msg))),
          iface(Field(sd_bus_message_get_interface(msg))), member(Field(sd_bus_message_get_member(msg))),
          sig(Field(sd_bus_message_get_signature(msg, 1))), sender(Field(sd_bus_message_get_sender(msg)))
    {
    }
    ~Call() { sd_bus_message_unref(m); }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
    // The arguments; false when the message cannot be read.
    bool Arguments(QVariantList &out) const
    {
        // Rewinds to the start of the body, so that the arguments can be read from the first. The
        // result is true only when reading stopped at the end, not on an error.
        sd_bus_message_rewind(m, 1);
        QVariant v;
        int r;
        while ((r = ReadValue(m, v)) > 0)
            out << v;
        return r == 0;
    }

    sd_bus_message *m;
    QString path, iface, member, sig, sender;
};

// The bus tells when a connection holding references has left.
struct ComServer::Watch {
    ComServer *server;
    QString name;
    sd_bus_track *track = nullptr;
    // Unref of the track frees it, so erasing the Watch ends the watching.
    ~Watch() { sd_bus_track_unref(track); }
};

// An Advise waiting for the sink's introspection.
struct ComServer::Advising {
    ComServer *server;
    sd_bus_message *call;
    quint32 n;
    QString sinkBus, sinkPath;
    // slot holds the pending introspection and call holds the Advise call, so the call can be
    // answered when the sink's reply arrives; both references go with the Advising.
    sd_bus_slot *slot = nullptr;
    // Set by the reply callback, so that Pump frees the entry after processing.
    bool done = false;
    ~Advising()
    {
        sd_bus_slot_unref(slot);
        sd_bus_message_unref(call);
    }
};

// Static entry points for sd-bus, each getting its object back from the userdata pointer.
struct BusCallbacks {
    static int OnMessage(sd_bus_message *m, void *self, sd_bus_error *);
    static int OnTrackEmpty(sd_bus_track *t, void *watch);
    static int OnAdviseReply(sd_bus_message *m, void *advising, sd_bus_error *);
};

// Each interface name is the library name plus a suffix, so a library Lib answers on
// Lib.IDispatch, Lib.ClassFactory and so on.
ComServer::ComServer(const TypeLibraryInfo &lib, AutoObjectFactory factory, QObject *parent)
    : QObject(parent), lib_(lib), iUnknown_(lib.name + QStringLiteral(".IUnknown")),
      iDispatch_(lib.name + QStringLiteral(".IDispatch")), iServer_(lib.name + '.' + lib.interfaceName),
      iContainer_(lib.name + QStringLiteral(".IConnectionPointContainer")),
      iPoint_(lib.name + QStringLiteral(".IConnectionPoint")), iFactory_(lib.name + QStringLiteral(".ClassFactory")),
      factory_(std::move(factory))
{
}

ComServer::~ComServer() { Stop(); }

ComServer::StartResult ComServer::Start(const QString &address)
{
    // Any earlier connection is closed first, so Start may be called again.
    Stop();
    // An empty address means the session bus from the environment; with neither, the result is
    // NoBus.
    const QByteArray where = address.isEmpty() ? qgetenv("DBUS_SESSION_BUS_ADDRESS") : address.toUtf8();
    if (where.isEmpty())
        return StartResult::NoBus;
    sd_bus *b = nullptr;
    if (sd_bus_new(&b) < 0)
        return StartResult::NoBus;
    // set_bus_client makes the connection say Hello to the bus, which gives it a unique name and
    // lets it own names.
    if (sd_bus_set_address(b, where.constData()) < 0 || sd_bus_set_bus_client(b, 1) < 0 || sd_bus_start(b) < 0) {
        sd_bus_unref(b);
        return StartResult::NoBus;
    }
    // Every call comes through here, so that the objects exist the moment the
    // name is ours.
    if (sd_bus_add_filter(b, nullptr, &BusCallbacks::OnMessage, this) < 0) {
        sd_bus_unref(b);
        return StartResult::NoBus;
    }
    bus_ = b;
    // The one descriptor gets a read and a write notifier, and Arm enables each one only while
    // sd-bus waits for that event.
    const int fd = sd_bus_get_fd(b);
    in_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    out_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // The single-shot timer serves both sd-bus deadlines and the restart of Drain while calls are
    // queued.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(in_, &QSocketNotifier::activated, this, &ComServer::Pump);
    connect(out_, &QSocketNotifier::activated, this, &ComServer::Pump);
    connect(timer_, &QTimer::timeout, this, &ComServer::Pump);
    // With flags 0 there is no queueing or replacement, so a name held by another connection fails
    // with -EEXIST; -EALREADY means this connection already owns it.
    const int r = sd_bus_request_name(b, BusName().toUtf8().constData(), 0);
    if (r < 0 && r != -EALREADY) {
        // Refused by the bus, or a connection that is no bus at all.
        const bool owned = r == -EEXIST && sd_bus_is_open(b) > 0;
        CloseBus();
        return owned ? StartResult::NameOwned : StartResult::NoBus;
    }
    named_ = true;
    // Arm sets the notifiers and the timer for whatever the connection already holds.
    Arm();
    return StartResult::Started;
}

void ComServer::Stop()
{
    if (bus_ && named_ && sd_bus_is_open(bus_) > 0)
        // Given up before the connection closes, so that a next owner finds it free.
        sd_bus_release_name(bus_, BusName().toUtf8().constData());
    CloseBus();
}

void ComServer::CloseBus()
{
    // Each step also works when nothing is open, so Stop, Lost and the destructor may all reach
    // it.
    named_ = false;
    delete in_;
    delete out_;
    delete timer_;
    in_ = out_ = nullptr;
    timer_ = nullptr;
    // Each queued message holds a reference that is given back here; owner-gone entries carry a
    // null message.
    for (Pending &p : queue_)
        sd_bus_message_unref(p.message);
    queue_.clear();
    watches_.clear();
    // Clearing these drops their tracks, their pending slots and the held Advise calls.
    advising_.clear();
    // Every client leaves with the connection.
    objects_.clear();
    // flush_close_unref sends what is still queued out, then closes and drops the connection.
    if (bus_)
        sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
}

QString ComServer::UniqueName() const
{
    const char *name = nullptr;
    // Empty without a connection or while sd-bus has no unique name.
    return bus_ && sd_bus_get_unique_name(bus_, &name) >= 0 ? Field(name) : QString();
}

int BusCallbacks::OnMessage(sd_bus_message *m, void *self, sd_bus_error *)
{
    auto *s = static_cast<ComServer *>(self);
    uint8_t type = 0;
    // Only method calls are taken. Returning 0 leaves replies and signals, the Advise
    // introspection reply among them, to sd-bus.
    if (sd_bus_message_get_type(m, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL)
        return 0;
    const char *iface = sd_bus_message_get_interface(m);
    if (iface && std::strcmp(iface, kPeer) == 0) {
        // Peer calls are answered at once, inside the processing, as they run no member.
        s->AnswerPeer(m);
        return 1;
    }
    // Dispatched once the processing is over: a member may run the event loop,
    // and the connection must be processed again inside it.
    s->Queue(m, QString());
    // A positive return tells sd-bus that the message is handled.
    return 1;
}

void ComServer::Queue(sd_bus_message *m, const QString &gone)
{
    // Takes a reference on the message; a null message with a name stands for a client that left.
    queue_.push_back({m ? sd_bus_message_ref(m) : nullptr, gone});
}

// The peer interface on every path, with the answers of the reference library.
void ComServer::AnswerPeer(sd_bus_message *m)
{
    const char *member = sd_bus_message_get_member(m);
    if (member && std::strcmp(member, "Ping") == 0) {
        sd_bus_reply_method_return(m, nullptr);
    } else if (member && std::strcmp(member, "GetMachineId") == 0) {
        sd_id128_t id;
        char text[SD_ID128_STRING_MAX];
        if (sd_id128_get_machine(&id) >= 0)
            sd_bus_reply_method_return(m, "s", sd_id128_to_string(id, text));
        else
            sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.FileNotFound", "No machine identity");
    } else {
        sd_bus_reply_method_errorf(m, kUnknownMethod, "Unknown method invoked on org.freedesktop.DBus.Peer interface");
    }
}

int BusCallbacks::OnTrackEmpty(sd_bus_track *, void *watch)
{
    auto *w = static_cast<ComServer::Watch *>(watch);
    // Only queued here: OwnerGone erases the Watch whose track is calling back, which would
    // destroy the track during its own callback.
    w->server->Queue(nullptr, w->name);
    return 0;
}

void ComServer::Pump()
{
    if (!bus_)
        return;
    int r = 0;
    // Each sd_bus_process call handles one message and returns positive while more may follow. The
    // loop stops at kBatch queued calls, so that dispatch is not held off.
    do
        r = sd_bus_process(bus_, nullptr);
    while (r > 0 && queue_.size() < kBatch);
    // A message the connection cannot read (over the protocol's 128 MiB, which the
    // bus passes when the sender's name it adds takes one over) leaves the stream
    // unreadable for good: given up as a lost connection rather than spun on.
    if (r < 0 || sd_bus_is_open(bus_) <= 0) {
        Lost();
        return;
    }
    // Advises answered during the processing are freed here, after sd-bus has left their slot's
    // callback.
    advising_.remove_if([](const std::unique_ptr<Advising> &a) { return a->done; });
    // Arm comes before Drain, so the notifiers are right even if a member runs the event loop.
    Arm();
    Drain();
}

void ComServer::Drain()
{
    // Stops when a call has closed the connection, since CloseBus empties the queue and clears
    // bus_.
    while (bus_ && !queue_.empty()) {
        // The entry is copied before the pop, so it outlives its place in the queue.
        const Pending p = queue_.front();
        queue_.pop_front();
        // A member that runs the event loop serves the calls behind it there.
        if (!queue_.empty() && timer_)
            timer_->start(0);
        if (p.message) {
            // Given back also when a member's exception leaves the dispatch.
            const std::unique_ptr<sd_bus_message, sd_bus_message *(*)(sd_bus_message *)> held(
                p.message, sd_bus_message_unref);
            Dispatch(p.message);
        } else {
            OwnerGone(p.gone);
        }
        // Re-armed after each call, as the member may have read from or written to the connection.
        Arm();
    }
}

void ComServer::Arm()
{
    if (!bus_)
        return;
    const int events = sd_bus_get_events(bus_);
    if (events < 0) {
        // Closed: the next processing tells the rest.
        timer_->start(0);
        return;
    }
    // The events from sd-bus decide each notifier, so the write notifier is on only while output
    // is waiting.
    in_->setEnabled(events & POLLIN);
    out_->setEnabled(events & POLLOUT);
    uint64_t until = 0;
    // Queued calls restart Drain at once; otherwise the timer waits for the sd-bus deadline, if
    // there is one.
    if (!queue_.empty()) {
        timer_->start(0);
    } else if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
        const uint64_t now = MonotonicUsec();
        // The absolute deadline in microseconds becomes milliseconds rounded up, so the timer
        // never fires early: 1500 µs left gives 2 ms. The value is then capped to int.
        const uint64_t ms = until <= now ? 0 : (until - now + 999) / 1000;
        timer_->start(int(std::min<uint64_t>(ms, INT_MAX)));
    } else {
        timer_->stop();
    }
}

void ComServer::Lost()
{
    CloseBus();
    // onDisconnected runs from the event loop after Pump has returned, not inside it.
    QTimer::singleShot(0, this, [this] {
        if (onDisconnected)
            onDisconnected();
    });
}

QVariant ComServer::ConvertArgument(const QVariant &arg, VarType type)
{
    // Nested variants are unwrapped first. Parameters other than I4 take any scalar unchanged,
    // while I4 goes through ToInt32, whose overflow and other failures both become type-mismatch
    // errors with different texts.
    const QVariant v = Unwrap(arg);
    if (!IsScalar(v))
        throw ComError(err::TypeMismatch(), QStringLiteral("Type mismatch"));
    if (type != VarType::I4)
        return v;
    int i = 0;
    switch (ToInt32(v, i)) {
    case Coercion::Ok:
        return i;
    case Coercion::Overflow:
        throw ComError(err::TypeMismatch(), QStringLiteral("Out of present range"));
    default:
        throw ComError(err::TypeMismatch(), QStringLiteral("Type mismatch"));
    }
}

void ComServer::Reply(const Call &c, const QVariantList &out)
{
    // No reply goes to a call that expects none, nor when there is no connection.
    if (!bus_ || !sd_bus_message_get_expect_reply(c.m))
        return;
    sd_bus_message *r = nullptr;
    if (sd_bus_message_new_method_return(c.m, &r) < 0)
        return;
    bool ok = true;
    for (const QVariant &v : out)
        ok = ok && AppendValue(r, v) >= 0;
    // If any value fails to append, nothing is sent.
    if (ok)
        sd_bus_send(bus_, r, nullptr);
    sd_bus_message_unref(r);
}

void ComServer::Fail(const Call &c, const QString &name, const QString &text)
{
    if (!bus_)
        return;
    const QByteArray n = name.toUtf8(), t = text.toUtf8();
    // The error only points at n and t, which live until the reply is built.
    const sd_bus_error e = SD_BUS_ERROR_MAKE_CONST(n.constData(), t.constData());
    sd_bus_reply_method_error(c.m, &e);
}

void ComServer::Dispatch(sd_bus_message *m)
{
    const Call c(m);
    // Introspection under the factory and object trees is answered here before any reference
    // check, even for a number without an object, whose reply then lists only the standard
    // interfaces.
    if (c.path == kFactoryPath || c.path == kObjectRoot || c.path.startsWith(kObjectPrefix)) {
        if (c.iface == kIntrospectable) {
            if (c.member == QLatin1String("Introspect") && c.sig.isEmpty()) {
                const QString inner = c.path == kFactoryPath ? IntrospectFactory() : IntrospectObject(c.path);
                Reply(c, {QString(QLatin1String(kXmlHead) + inner + QLatin1String(kXmlProperties) +
                                  QLatin1String(kXmlTail) + QLatin1String("</node>\n"))});
            } else {
                Fail(c, QLatin1String(kUnknownMethod),
                     QStringLiteral("No such method '%1' in interface '%2' at object path '%3' (signature '%4')")
                         .arg(c.member, c.iface, c.path, c.sig));
            }
        } else if (c.path == kFactoryPath) {
            HandleFactory(c);
        } else {
            HandleObject(c);
        }
    } else if (c.path == QLatin1String("/")) {
        HandleRoot(c);
    } else {
        Fail(c, QLatin1String(kUnknownObject), QStringLiteral("No such object path '%1'").arg(c.path));
    }
}

// The root holds no object, only the two trees below it.
void ComServer::HandleRoot(const Call &c)
{
    // An empty interface or Introspectable passes, and only Introspect without arguments is
    // answered, listing the ClassFactory and Server child nodes.
    if (!c.iface.isEmpty() && c.iface != kIntrospectable) {
        Fail(c, QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
             QStringLiteral("No such interface '%1' at object path '%2'").arg(c.iface, c.path));
    } else if (c.member == QLatin1String("Introspect") && c.sig.isEmpty()) {
        Reply(c, {QString(QLatin1String(kXmlHead) + QLatin1String(kXmlTail) +
                          QStringLiteral("  <node name=\"%1\"/>\n  <node name=\"%2\"/>\n</node>\n")
                              .arg(kFactoryPath.mid(1), kObjectRoot.mid(1)))});
    } else {
        const QString where = c.iface.isEmpty() ? QStringLiteral("any interface")
                                                : QStringLiteral("interface '%1'").arg(c.iface);
        Fail(c, QLatin1String(kUnknownMethod),
             QStringLiteral("No such method '%1' in %2 at object path '%3' (signature '%4')")
                 .arg(c.member, where, c.path, c.sig));
    }
}

void ComServer::HandleFactory(const Call &c)
{
    // CreateInstance takes no arguments and may come without an interface.
    if ((c.iface.isEmpty() || c.iface == iFactory_) && c.member == QLatin1String("CreateInstance") &&
        c.sig.isEmpty()) {
        CreateInstance(c);
        return;
    }
    Fail(c, QLatin1String(kUnknownMethod), QStringLiteral("No method %1.%2(%3)").arg(c.iface, c.member, c.sig));
}

void ComServer::CreateInstance(const Call &c)
{
    const QString owner = c.sender;
    // next_ is only incremented here, so each object gets a new number; object 7 lives at
    // /Server/7.
    const quint32 n = next_++;
    // Holds is checked before the new object exists, so only a connection that held nothing gets a
    // new watch.
    const bool known = Holds(owner);
    Object obj;
    // The creator starts with one reference.
    obj.refs[owner] = 1;
    obj.impl = std::shared_ptr<AutoObject>(factory_());
    objects_.emplace(n, std::move(obj));
    Reply(c, {QVariant::fromValue(QDBusObjectPath(QStringLiteral("%1/%2").arg(kObjectRoot).arg(n)))});
    // The reply goes out before the watch is made. A call without a sender gets no watch, so its
    // objects go only through Release.
    if (!known && !owner.isEmpty())
        WatchOwner(owner);
}

void ComServer::WatchOwner(const QString &owner)
{
    // The Watch lives on the heap, so the pointer given to sd-bus stays fixed while watches_
    // changes.
    auto w = std::make_unique<Watch>();
    w->server = this;
    w->name = owner;
    if (sd_bus_track_new(bus_, &w->track, &BusCallbacks::OnTrackEmpty, w.get()) < 0 ||
        sd_bus_track_add_name(w->track, owner.toUtf8().constData()) < 0) {
        // Gone already, before the watch was in place.
        OwnerGone(owner);
        return;
    }
    watches_[owner] = std::move(w);
}

bool ComServer::Holds(const QString &connection) const
{
    // A linear scan: a connection holds something when any object counts it.
    for (const auto &o : objects_)
        if (o.second.refs.count(connection))
            return true;
    return false;
}

void ComServer::Release(quint32 n, const QString &connection, bool all)
{
    // all drops every reference the connection has to object n at once, as OwnerGone needs;
    // otherwise it drops one. Unknown objects and connections are ignored.
    auto it = objects_.find(n);
    if (it == objects_.end())
        return;
    auto ref = it->second.refs.find(connection);
    if (ref == it->second.refs.end())
        return;
    // With two references, a Release leaves one and returns here.
    if (!all && --ref->second > 0)
        return;
    it->second.refs.erase(ref);
    // The object goes only when no connection holds it; its impl lives on while a CallMember still
    // holds the shared_ptr.
    if (it->second.refs.empty())
        objects_.erase(it);
    // The watch goes once the connection holds nothing anywhere.
    if (!Holds(connection))
        watches_.erase(connection);
    // onLastRelease is deferred and tested again, so a CreateInstance that arrives first cancels
    // it.
    if (objects_.empty() && onLastRelease)
        QTimer::singleShot(0, this, [this] {
            if (objects_.empty() && onLastRelease)
                onLastRelease();
        });
}

void ComServer::OwnerGone(const QString &owner)
{
    // The numbers are gathered first, because Release erases from objects_ while it would be
    // iterated.
    std::vector<quint32> held;
    for (const auto &o : objects_)
        if (o.second.refs.count(owner))
            held.push_back(o.first);
    for (quint32 n : held)
        Release(n, owner, true);
    // Also erased when the connection held nothing, as on WatchOwner's failure path.
    watches_.erase(owner);
}

void ComServer::HandleObject(const Call &c)
{
    quint32 n = 0;
    bool events = false;
    auto it = objects_.end();
    // A bad path and a number without an object both fail as unknown object.
    if (ParseObjectPath(c.path, n, events))
        it = objects_.find(n);
    if (it == objects_.end()) {
        Fail(c, QLatin1String(kUnknownObject), QStringLiteral("No object at %1").arg(c.path));
        return;
    }
    // Only a connection holding a reference reaches the object.
    auto held = it->second.refs.find(c.sender);
    if (held == it->second.refs.end()) {
        Fail(c, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
             QStringLiteral("This connection holds no reference to %1").arg(c.path));
        return;
    }
    const QString &member = c.member;
    const QString &sig = c.sig;
    // An empty interface matches every interface, so such a call is routed by member and signature
    // alone.
    auto is = [&](const QString &name) { return c.iface.isEmpty() || c.iface == name; };
    auto bad = [&] {
        Fail(c, QLatin1String(kUnknownMethod),
             QStringLiteral("No method %1.%2(%3) at %4").arg(c.iface, member, sig, c.path));
    };
    QVariantList args;
    // Arguments are read only once a method matches, so a call that matches nothing fails as
    // unknown method even when its arguments are unreadable.
    auto read = [&] {
        if (c.Arguments(args))
            return true;
        Fail(c, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("Invalid arguments"));
        return false;
    };

    // The Events node answers only Advise and Unadvise; nothing else of the object can be reached
    // there.
    if (events) {
        if (is(iPoint_) && member == QLatin1String("Advise") && sig == QLatin1String("so")) {
            if (read())
                Advise(c, n, args);
        } else if (is(iPoint_) && member == QLatin1String("Unadvise") && sig == QLatin1String("u")) {
            if (!read())
                return;
            // Cookie 0 means no sink, and the given cookie must match the object's current one.
            if (it->second.cookie == 0 || args[0].toUInt() != it->second.cookie) {
                Fail(c, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                     QStringLiteral("No connection for this cookie"));
            } else {
                it->second.cookie = 0;
                it->second.sinkBus.clear();
                it->second.sinkPath.clear();
                Reply(c, {});
            }
        } else {
            bad();
        }
        return;
    }
    // AddRef and Release reply with the count of the calling connection only.
    if (is(iUnknown_) && sig.isEmpty() && (member == QLatin1String("AddRef") || member == QLatin1String("Release"))) {
        if (member == QLatin1String("AddRef")) {
            Reply(c, {++held->second});
        } else {
            // The reply is built before Release may erase the object: a count of 1 replies 0 and
            // frees the object if no other connection holds it.
            const quint32 left = held->second - 1;
            Reply(c, {left});
            Release(n, c.sender, false);
        }
        return;
    }
    if (is(iDispatch_) && member == QLatin1String("GetIDsOfNames") && sig == QLatin1String("as")) {
        if (!read())
            return;
        // args[0] is the QStringList that ReadValue made of "as".
        const QStringList names = args[0].toStringList();
        const TypeMember *m = names.isEmpty() ? nullptr : lib_.FindByName(names[0]);
        if (!m) {
            Fail(c, err::UnknownName(), QStringLiteral("Unknown name: %1").arg(names.value(0)));
            return;
        }
        QList<int> ids{m->dispid};
        // Further names are the member's parameters, numbered from 0.
        for (int i = 1; i < names.size(); ++i) {
            int id = -1;
            // Parameter names match without regard to case, and with a repeated name the last
            // index wins.
            for (int p = 0; p < int(m->params.size()); ++p)
                if (names[i].compare(QLatin1String(m->params[p].name), Qt::CaseInsensitive) == 0)
                    id = p;
            if (id < 0) {
                Fail(c, err::UnknownName(), QStringLiteral("Unknown name: %1").arg(names[i]));
                return;
            }
            ids << id;
        }
        Reply(c, {QVariant::fromValue(ids)});
        return;
    }
    if (is(iDispatch_) && member == QLatin1String("Invoke") && sig == QLatin1String("iuav")) {
        if (!read())
            return;
        const TypeMember *m = lib_.FindByDispId(args[0].toInt());
        const unsigned flags = args[1].toUInt();
        // A method needs the method flag, while a property takes the method or the property-get
        // flag, and any other bit refuses the call. Method plus property-get passes on a method;
        // property-get alone fails.
        const bool callable = m && (m->kind == MemberKind::Method
                                        ? (flags & kDispatchMethod) != 0
                                        : (flags & (kDispatchMethod | kDispatchPropertyGet)) != 0);
        if (!callable || (flags & ~(kDispatchMethod | kDispatchPropertyGet)) != 0) {
            Fail(c, err::MemberNotFound(), QStringLiteral("Member not found"));
            return;
        }
        // args[2] holds the unwrapped values of "av"; named false wraps the result in a variant.
        CallMember(c, it->second.impl, *m, args[2].toList(), false);
        return;
    }
    if (is(iContainer_) && member == QLatin1String("FindConnectionPoint") && sig == QLatin1String("s")) {
        if (!read())
            return;
        // The IID is compared without regard to case, and the reply gives the path of the Events
        // node.
        if (args[0].toString().compare(lib_.eventsIid, Qt::CaseInsensitive) != 0)
            Fail(c, err::NoInterface(), QStringLiteral("No such interface supported"));
        else
            Reply(c, {QVariant::fromValue(QDBusObjectPath(c.path + '/' + kEventsNode))});
        return;
    }
    // Members of the library's own interface are called by exact name with their arguments as
    // sent, and the results go back unwrapped.
    if (is(iServer_)) {
        for (const TypeMember &m : lib_.members) {
            if (member == QLatin1String(m.name)) {
                if (read())
                    CallMember(c, it->second.impl, m, args, true);
                return;
            }
        }
    }
    // Any call that no branch took fails as unknown method.
    bad();
}

void ComServer::CallMember(const Call &c, std::shared_ptr<AutoObject> impl, const TypeMember &m,
                           const QVariantList &args, bool named)
{
    // The argument count must equal the parameter count exactly.
    if (args.size() != int(m.params.size())) {
        Fail(c, err::BadParamCount(), QStringLiteral("Invalid number of parameters"));
        return;
    }
    // impl is held here: the member may let the message loop run, and a release
    // may come meanwhile.
    QVariant result;
    try {
        QVariantList converted;
        // Conversion sits inside the try, so a bad argument fails the call with its ComError.
        for (int i = 0; i < args.size(); ++i)
            converted << ConvertArgument(args[i], m.params[i].type);
        result = impl->Invoke(m, converted);
    } catch (const ComError &e) {
        Fail(c, e.Name(), e.Message());
        return;
    } catch (const ElvError &e) {
        Fail(c, err::Exception(), e.Message());
        return;
    } catch (const std::exception &e) {
        Fail(c, err::Exception(), QString::fromLocal8Bit(e.what()));
        return;
    }
    QVariant out;
    // The result follows the declared type, I4 as int and Variant as string; any other declared
    // type, None included, leaves out invalid.
    if (m.result == VarType::I4)
        out = result.toInt();
    else if (m.result == VarType::Variant)
        out = result.toString();
    // Invoke replies always carry one variant, 0 for a member without a result; direct calls reply
    // with nothing for None.
    if (!named)
        Reply(c, {QVariant::fromValue(QDBusVariant(m.result == VarType::None ? QVariant(0) : out))});
    else if (m.result == VarType::None)
        Reply(c, {});
    else
        Reply(c, {out});
}

void ComServer::Advise(const Call &c, quint32 n, const QVariantList &args)
{
    // One sink per object: Advise fails while a cookie is set.
    if (objects_.at(n).cookie != 0) {
        Fail(c, err::AdviseLimit(), QStringLiteral("Advise limit reached"));
        return;
    }
    auto a = std::make_unique<Advising>();
    a->server = this;
    a->call = sd_bus_message_ref(c.m);
    a->n = n;
    a->sinkBus = args[0].toString();
    a->sinkPath = qvariant_cast<QDBusObjectPath>(args[1]).path();
    // A sink must answer for the events interface.
    sd_bus_message *ask = nullptr;
    int r = sd_bus_message_new_method_call(bus_, &ask, a->sinkBus.toUtf8().constData(),
                                           a->sinkPath.toUtf8().constData(), kIntrospectable.toUtf8().constData(),
                                           "Introspect");
    if (r >= 0)
        r = sd_bus_call_async(bus_, &a->slot, ask, &BusCallbacks::OnAdviseReply, a.get(), 5000000);
    sd_bus_message_unref(ask);
    // A call that cannot be sent fails the Advise at once as no interface.
    if (r < 0) {
        Fail(c, err::NoInterface(), QStringLiteral("No such interface supported"));
        return;
    }
    advising_.push_back(std::move(a));
}

int BusCallbacks::OnAdviseReply(sd_bus_message *m, void *advising, sd_bus_error *)
{
    auto *a = static_cast<ComServer::Advising *>(advising);
    // done lets Pump free the Advising later; it is not freed here, inside its slot's own
    // callback.
    a->done = true;
    a->server->AdviseAnswered(*a, m);
    return 1;
}

void ComServer::AdviseAnswered(Advising &a, sd_bus_message *reply)
{
    const Call c(a.call);
    // The sink qualifies when its introspection text holds the events interface element, for a
    // library Lib with events name Ev the text interface name="Lib.Ev".
    const QString iface = QStringLiteral("interface name=\"%1.%2\"").arg(lib_.name, lib_.eventsName);
    const char *xml = nullptr;
    const bool answered = !sd_bus_message_is_method_error(reply, nullptr) &&
                          qstrcmp(sd_bus_message_get_signature(reply, 1), "s") == 0 &&
                          sd_bus_message_read(reply, "s", &xml) > 0;
    // The object and its cookie are looked up again, as the object may have been released, or
    // another Advise may have won, while waiting.
    auto it = objects_.find(a.n);
    if (it == objects_.end()) {
        Fail(c, QLatin1String(kUnknownObject), QStringLiteral("Object released"));
    } else if (it->second.cookie != 0) {
        Fail(c, err::AdviseLimit(), QStringLiteral("Advise limit reached"));
    } else if (!answered || !QString::fromUtf8(xml).contains(iface)) {
        Fail(c, err::NoInterface(), QStringLiteral("No such interface supported"));
    } else {
        // Each successful Advise takes the next cookie from nextCookie_.
        it->second.cookie = nextCookie_++;
        it->second.sinkBus = a.sinkBus;
        it->second.sinkPath = a.sinkPath;
        Reply(c, {it->second.cookie});
    }
}
QString ComServer::IntrospectFactory() const
{
    return QStringLiteral("  <interface name=\"%1.ClassFactory\">\n"
                          "    <method name=\"CreateInstance\">\n"
                          "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n")
        .arg(lib_.name);
}

QString ComServer::IntrospectObject(const QString &path) const
{
    // The root lists each live object as a child node named by its number.
    if (path == kObjectRoot) {
        QString x;
        for (const auto &o : objects_)
            x += QStringLiteral("  <node name=\"%1\"/>\n").arg(o.first);
        return x;
    }
    quint32 n = 0;
    bool events = false;
    // An unknown path or a released number gives no interfaces, so the reply holds only the
    // standard ones.
    if (!ParseObjectPath(path, n, events) || !objects_.count(n))
        return {};
    const QString p = lib_.name;
    if (events)
        return QStringLiteral("  <interface name=\"%1.IConnectionPoint\">\n"
                              "    <method name=\"Advise\">\n"
                              "      <arg name=\"bus_name\" type=\"s\" direction=\"in\"/>\n"
                              "      <arg name=\"sink\" type=\"o\" direction=\"in\"/>\n"
                              "      <arg name=\"cookie\" type=\"u\" direction=\"out\"/>\n"
                              "    </method>\n"
                              "    <method name=\"Unadvise\">\n"
                              "      <arg name=\"cookie\" type=\"u\" direction=\"in\"/>\n"
                              "    </method>\n"
                              "  </interface>\n")
            .arg(p);
    // An object lists IUnknown and IDispatch, then the library's own interface from InterfaceXml,
    // then the container and its Events child.
    return QStringLiteral("  <interface name=\"%1.IUnknown\">\n"
                          "    <method name=\"AddRef\">\n"
                          "      <arg name=\"count\" type=\"u\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"Release\">\n"
                          "      <arg name=\"count\" type=\"u\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n"
                          "  <interface name=\"%1.IDispatch\">\n"
                          "    <method name=\"GetIDsOfNames\">\n"
                          "      <arg name=\"names\" type=\"as\" direction=\"in\"/>\n"
                          "      <arg name=\"dispids\" type=\"ai\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"Invoke\">\n"
                          "      <arg name=\"dispid\" type=\"i\" direction=\"in\"/>\n"
                          "      <arg name=\"flags\" type=\"u\" direction=\"in\"/>\n"
                          "      <arg name=\"args\" type=\"av\" direction=\"in\"/>\n"
                          "      <arg name=\"result\" type=\"v\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n")
               .arg(p) +
           InterfaceXml(lib_) +
           QStringLiteral("  <interface name=\"%1.IConnectionPointContainer\">\n"
                          "    <method name=\"FindConnectionPoint\">\n"
                          "      <arg name=\"iid\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"point\" type=\"o\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n"
                          "  <node name=\"%2\"/>\n")
               .arg(p, kEventsNode);
}

} // namespace elv::com
