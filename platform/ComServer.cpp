#include "ComServer.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>

#include "Errors.h"

namespace elv::com {

namespace {

const QString kFactoryPath = QStringLiteral("/ClassFactory");
const QString kObjectRoot = QStringLiteral("/Server");
const QString kEventsNode = QStringLiteral("Events");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");

// A variant inside a variant is its innermost value.
QVariant Unwrap(QVariant v)
{
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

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

// The array of variants of Invoke, or false when the argument is no such array.
bool VariantList(const QVariant &arg, QVariantList &out)
{
    if (arg.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument a = qvariant_cast<QDBusArgument>(arg);
        if (a.currentSignature() != QLatin1String("av"))
            return false;
        a >> out;
        return true;
    }
    if (arg.userType() == QMetaType::QVariantList) {
        out = arg.toList();
        return true;
    }
    return false;
}

bool ParseObjectPath(const QString &path, quint32 &n, bool &events)
{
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

} // namespace

class ComFactoryNode : public QDBusVirtualObject {
public:
    explicit ComFactoryNode(ComServer *s) : s_(s) {}
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &) override { return s_->HandleFactory(m); }
    QString introspect(const QString &) const override { return s_->IntrospectFactory(); }

private:
    ComServer *s_;
};

class ComObjectNode : public QDBusVirtualObject {
public:
    explicit ComObjectNode(ComServer *s) : s_(s) {}
    bool handleMessage(const QDBusMessage &m, const QDBusConnection &) override { return s_->HandleObject(m); }
    QString introspect(const QString &path) const override { return s_->IntrospectObject(path); }

private:
    ComServer *s_;
};

ComServer::ComServer(const TypeLibraryInfo &lib, AutoObjectFactory factory, QObject *parent)
    : QObject(parent), lib_(lib), iUnknown_(lib.name + QStringLiteral(".IUnknown")),
      iDispatch_(lib.name + QStringLiteral(".IDispatch")), iServer_(lib.name + '.' + lib.interfaceName),
      iContainer_(lib.name + QStringLiteral(".IConnectionPointContainer")),
      iPoint_(lib.name + QStringLiteral(".IConnectionPoint")), iFactory_(lib.name + QStringLiteral(".ClassFactory")),
      factory_(std::move(factory)), bus_(QString())
{
}

ComServer::~ComServer() { Stop(); }

bool ComServer::Start(const QDBusConnection &bus)
{
    Stop();
    bus_ = bus;
    if (!bus_.isConnected())
        return false;
    factoryNode_ = std::make_unique<ComFactoryNode>(this);
    objectNode_ = std::make_unique<ComObjectNode>(this);
    // The objects first: a client may call the moment the name is ours.
    if (!bus_.registerVirtualObject(kFactoryPath, factoryNode_.get(), QDBusConnection::SingleNode) ||
        !bus_.registerVirtualObject(kObjectRoot, objectNode_.get(), QDBusConnection::SubPath)) {
        Stop();
        return false;
    }
    watcher_ = new QDBusServiceWatcher(QString(), bus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &ComServer::OwnerGone);
    started_ = true;
    if (!bus_.registerService(BusName())) {
        Stop();
        return false;
    }
    return true;
}

void ComServer::Stop()
{
    if (!started_ && !factoryNode_)
        return;
    if (bus_.isConnected()) {
        if (started_)
            bus_.unregisterService(BusName());
        bus_.unregisterObject(kFactoryPath);
        bus_.unregisterObject(kObjectRoot, QDBusConnection::UnregisterTree);
    }
    delete watcher_;
    watcher_ = nullptr;
    objects_.clear();
    factoryNode_.reset();
    objectNode_.reset();
    started_ = false;
}

QVariant ComServer::ConvertArgument(const QVariant &arg, VarType type)
{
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

void ComServer::Reply(const QDBusMessage &msg, const QVariantList &out)
{
    if (msg.isReplyRequired())
        bus_.send(msg.createReply(out));
}

void ComServer::Fail(const QDBusMessage &msg, const QString &name, const QString &text)
{
    bus_.send(msg.createErrorReply(name, text));
}

bool ComServer::HandleFactory(const QDBusMessage &msg)
{
    if (msg.interface() == kIntrospectable)
        return false;
    if ((msg.interface().isEmpty() || msg.interface() == iFactory_) &&
        msg.member() == QLatin1String("CreateInstance") && msg.signature().isEmpty()) {
        CreateInstance(msg);
        return true;
    }
    Fail(msg, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
         QStringLiteral("No method %1.%2(%3)").arg(msg.interface(), msg.member(), msg.signature()));
    return true;
}

void ComServer::CreateInstance(const QDBusMessage &msg)
{
    const QString owner = msg.service();
    const quint32 n = next_++;
    const bool known = Holds(owner);
    Object obj;
    obj.refs[owner] = 1;
    obj.impl = std::shared_ptr<AutoObject>(factory_());
    objects_.emplace(n, std::move(obj));
    if (!known && !owner.isEmpty()) {
        watcher_->addWatchedService(owner);
        // The owner may have left before the watch was in place.
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        ask << owner;
        auto *w = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
        connect(w, &QDBusPendingCallWatcher::finished, this, [this, owner](QDBusPendingCallWatcher *w) {
            QDBusPendingReply<bool> r = *w;
            if (r.isValid() && !r.value())
                OwnerGone(owner);
            w->deleteLater();
        });
    }
    Reply(msg, {QVariant::fromValue(QDBusObjectPath(QStringLiteral("%1/%2").arg(kObjectRoot).arg(n)))});
}

bool ComServer::Holds(const QString &connection) const
{
    for (const auto &o : objects_)
        if (o.second.refs.count(connection))
            return true;
    return false;
}

void ComServer::Release(quint32 n, const QString &connection, bool all)
{
    auto it = objects_.find(n);
    if (it == objects_.end())
        return;
    auto ref = it->second.refs.find(connection);
    if (ref == it->second.refs.end())
        return;
    if (!all && --ref->second > 0)
        return;
    it->second.refs.erase(ref);
    if (it->second.refs.empty())
        objects_.erase(it);
    if (!Holds(connection) && watcher_)
        watcher_->removeWatchedService(connection);
    if (objects_.empty() && onLastRelease)
        QTimer::singleShot(0, this, [this] {
            if (objects_.empty() && onLastRelease)
                onLastRelease();
        });
}

void ComServer::OwnerGone(const QString &owner)
{
    std::vector<quint32> held;
    for (const auto &o : objects_)
        if (o.second.refs.count(owner))
            held.push_back(o.first);
    for (quint32 n : held)
        Release(n, owner, true);
}

bool ComServer::HandleObject(const QDBusMessage &msg)
{
    if (msg.interface() == kIntrospectable)
        return false;
    quint32 n = 0;
    bool events = false;
    auto it = objects_.end();
    if (ParseObjectPath(msg.path(), n, events))
        it = objects_.find(n);
    if (it == objects_.end()) {
        Fail(msg, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
             QStringLiteral("No object at %1").arg(msg.path()));
        return true;
    }
    // Only a connection holding a reference reaches the object.
    const QString caller = msg.service();
    auto held = it->second.refs.find(caller);
    if (held == it->second.refs.end()) {
        Fail(msg, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
             QStringLiteral("This connection holds no reference to %1").arg(msg.path()));
        return true;
    }
    const QString iface = msg.interface();
    const QString member = msg.member();
    const QString sig = msg.signature();
    const QVariantList args = msg.arguments();
    auto is = [&](const QString &name) { return iface.isEmpty() || iface == name; };
    auto bad = [&] {
        Fail(msg, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
             QStringLiteral("No method %1.%2(%3) at %4").arg(iface, member, sig, msg.path()));
    };

    if (events) {
        if (is(iPoint_) && member == QLatin1String("Advise") && sig == QLatin1String("so"))
            Advise(msg, n);
        else if (is(iPoint_) && member == QLatin1String("Unadvise") && sig == QLatin1String("u")) {
            if (it->second.cookie == 0 || args[0].toUInt() != it->second.cookie) {
                Fail(msg, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                     QStringLiteral("No connection for this cookie"));
            } else {
                it->second.cookie = 0;
                it->second.sinkBus.clear();
                it->second.sinkPath.clear();
                Reply(msg, {});
            }
        } else
            bad();
        return true;
    }
    if (is(iUnknown_) && sig.isEmpty() && (member == QLatin1String("AddRef") || member == QLatin1String("Release"))) {
        if (member == QLatin1String("AddRef")) {
            Reply(msg, {++held->second});
        } else {
            const quint32 left = held->second - 1;
            Reply(msg, {left});
            Release(n, caller, false);
        }
        return true;
    }
    if (is(iDispatch_) && member == QLatin1String("GetIDsOfNames") && sig == QLatin1String("as")) {
        const QStringList names = args[0].toStringList();
        const TypeMember *m = names.isEmpty() ? nullptr : lib_.FindByName(names[0]);
        if (!m) {
            Fail(msg, err::UnknownName(), QStringLiteral("Unknown name: %1").arg(names.value(0)));
            return true;
        }
        QList<int> ids{m->dispid};
        // Further names are the member's parameters, numbered from 0.
        for (int i = 1; i < names.size(); ++i) {
            int id = -1;
            for (int p = 0; p < int(m->params.size()); ++p)
                if (names[i].compare(QLatin1String(m->params[p].name), Qt::CaseInsensitive) == 0)
                    id = p;
            if (id < 0) {
                Fail(msg, err::UnknownName(), QStringLiteral("Unknown name: %1").arg(names[i]));
                return true;
            }
            ids << id;
        }
        Reply(msg, {QVariant::fromValue(ids)});
        return true;
    }
    if (is(iDispatch_) && member == QLatin1String("Invoke") && sig == QLatin1String("iuav")) {
        const TypeMember *m = lib_.FindByDispId(args[0].toInt());
        const unsigned flags = args[1].toUInt();
        const bool callable = m && (m->kind == MemberKind::Method
                                        ? (flags & kDispatchMethod) != 0
                                        : (flags & (kDispatchMethod | kDispatchPropertyGet)) != 0);
        if (!callable || (flags & ~(kDispatchMethod | kDispatchPropertyGet)) != 0) {
            Fail(msg, err::MemberNotFound(), QStringLiteral("Member not found"));
            return true;
        }
        QVariantList list;
        if (!VariantList(args[2], list)) {
            Fail(msg, err::TypeMismatch(), QStringLiteral("Type mismatch"));
            return true;
        }
        CallMember(msg, it->second.impl, *m, list, false);
        return true;
    }
    if (is(iContainer_) && member == QLatin1String("FindConnectionPoint") &&
        sig == QLatin1String("s")) {
        if (args[0].toString().compare(lib_.eventsIid, Qt::CaseInsensitive) != 0)
            Fail(msg, err::NoInterface(), QStringLiteral("No such interface supported"));
        else
            Reply(msg, {QVariant::fromValue(QDBusObjectPath(msg.path() + '/' + kEventsNode))});
        return true;
    }
    if (is(iServer_)) {
        for (const TypeMember &m : lib_.members) {
            if (member == QLatin1String(m.name)) {
                CallMember(msg, it->second.impl, m, args, true);
                return true;
            }
        }
    }
    bad();
    return true;
}

void ComServer::CallMember(const QDBusMessage &msg, std::shared_ptr<AutoObject> impl, const TypeMember &m,
                           const QVariantList &args, bool named)
{
    if (args.size() != int(m.params.size())) {
        Fail(msg, err::BadParamCount(), QStringLiteral("Invalid number of parameters"));
        return;
    }
    // impl is held here: the member may let the message loop run, and a release
    // may come meanwhile.
    QVariant result;
    try {
        QVariantList converted;
        for (int i = 0; i < args.size(); ++i)
            converted << ConvertArgument(args[i], m.params[i].type);
        result = impl->Invoke(m, converted);
    } catch (const ComError &e) {
        Fail(msg, e.Name(), e.Message());
        return;
    } catch (const ElvError &e) {
        Fail(msg, err::Exception(), e.Message());
        return;
    } catch (const std::exception &e) {
        Fail(msg, err::Exception(), QString::fromLocal8Bit(e.what()));
        return;
    }
    QVariant out;
    if (m.result == VarType::I4)
        out = result.toInt();
    else if (m.result == VarType::Variant)
        out = result.toString();
    if (!named)
        Reply(msg, {QVariant::fromValue(QDBusVariant(m.result == VarType::None ? QVariant(0) : out))});
    else if (m.result == VarType::None)
        Reply(msg, {});
    else
        Reply(msg, {out});
}

void ComServer::Advise(const QDBusMessage &msg, quint32 n)
{
    if (objects_.at(n).cookie != 0) {
        Fail(msg, err::AdviseLimit(), QStringLiteral("Advise limit reached"));
        return;
    }
    const QString sinkBus = msg.arguments()[0].toString();
    const QString sinkPath = qvariant_cast<QDBusObjectPath>(msg.arguments()[1]).path();
    // A sink must answer for the events interface.
    QDBusMessage ask = QDBusMessage::createMethodCall(sinkBus, sinkPath, kIntrospectable,
                                                      QStringLiteral("Introspect"));
    auto *w = new QDBusPendingCallWatcher(bus_.asyncCall(ask, 5000), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this, msg, n, sinkBus, sinkPath](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QString> r = *w;
        const QString iface = QStringLiteral("interface name=\"%1.%2\"").arg(lib_.name, lib_.eventsName);
        auto it = objects_.find(n);
        if (it == objects_.end()) {
            Fail(msg, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), QStringLiteral("Object released"));
        } else if (it->second.cookie != 0) {
            Fail(msg, err::AdviseLimit(), QStringLiteral("Advise limit reached"));
        } else if (!r.isValid() || !r.value().contains(iface)) {
            Fail(msg, err::NoInterface(), QStringLiteral("No such interface supported"));
        } else {
            it->second.cookie = nextCookie_++;
            it->second.sinkBus = sinkBus;
            it->second.sinkPath = sinkPath;
            Reply(msg, {it->second.cookie});
        }
    });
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
    if (path == kObjectRoot) {
        QString x;
        for (const auto &o : objects_)
            x += QStringLiteral("  <node name=\"%1\"/>\n").arg(o.first);
        return x;
    }
    quint32 n = 0;
    bool events = false;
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
