/*
 * Client side of the automation calls over D-Bus. Create checks the registry for the ProgID, asks
 * the class factory for an instance, and binds the object to the replying service and path. Call
 * and Get map a member name to a DISPID through a per-object cache and then send Invoke. Every
 * call goes through Send, which waits with CallAndWait and turns error replies into ComError. The
 * object is released on destruction or when a move replaces it, and a move leaves its source null
 * so that the release happens once.
 */
#include "ComClient.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include "Registry.h"

namespace elv::com {

namespace {

QVariant Unwrapped(QVariant v)
{
    // Peels every level of nesting, so a variant inside a variant gives the innermost value.
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

[[noreturn]] void Raise(const QDBusMessage &reply)
{
    throw ComError(reply.errorName(), reply.errorMessage());
}

} // namespace

QDBusMessage CallAndWait(const QDBusConnection &bus, const QDBusMessage &call, QDBus::CallMode mode,
                         int timeoutMs)
{
    QDBusConnection b(bus);
    // Every mode except BlockWithGui uses Qt's own blocking call.
    if (mode != QDBus::BlockWithGui)
        return b.call(call, mode, timeoutMs);
    QDBusPendingCall pending = b.asyncCall(call, timeoutMs);
    // A reply that is already in needs no loop.
    if (!pending.isFinished()) {
        QEventLoop loop;
        // The watcher reports a reply that came before it was made, too.
        QDBusPendingCallWatcher watcher(pending);
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // And a look now and then, so no lost wake-up can hold the caller.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (pending.isFinished())
                loop.quit();
        });
        look.start(20);
        // Checked again once the watcher and the timer are connected, so a reply that finished
        // meanwhile skips the loop. User input is held back while waiting, but other events still
        // run.
        if (!pending.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Returns at once when the loop has seen the reply finish.
    pending.waitForFinished();
    return pending.reply();
}

QString ClassIdOfProgId(const QString &progId)
{
    Registry r;
    // An unreadable registry gives the same empty result as an unknown ProgID.
    if (!ReadRegistry(RegistryPath(), r))
        return {};
    return r.Value(progId + QStringLiteral("\\Clsid")).value_or(QString());
}

OleObject OleObject::Create(const QString &progId, const QDBusConnection &bus, QDBus::CallMode mode)
{
    if (ClassIdOfProgId(progId).isEmpty())
        throw ComError(QStringLiteral("Zvn.Error.InvalidClassString"), QStringLiteral("Invalid class string"));
    // The interface is the ProgID's first dot-separated part plus ".ClassFactory", so "Lib.Obj"
    // calls Lib.ClassFactory.CreateInstance on the service "Lib.Obj".
    QDBusMessage call = QDBusMessage::createMethodCall(progId, QStringLiteral("/ClassFactory"),
                                                       progId.section('.', 0, 0) + QStringLiteral(".ClassFactory"),
                                                       QStringLiteral("CreateInstance"));
    // Creation gets twice the call timeout, 50000 ms.
    const QDBusMessage reply = CallAndWait(bus, call, mode, 2 * kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        Raise(reply);
    const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    // An empty path means the reply carried no object path.
    if (path.isEmpty())
        throw ComError(QStringLiteral("org.freedesktop.DBus.Error.InvalidSignature"),
                       QStringLiteral("CreateInstance gave no object"));
    // Later calls go to the process that made the object, not to whoever owns the
    // name next.
    return OleObject(bus, reply.service().isEmpty() ? progId : reply.service(), path, mode);
}

OleObject::OleObject(QDBusConnection bus, QString service, QString path, QDBus::CallMode mode)
    : bus_(std::move(bus)), service_(std::move(service)), path_(std::move(path)), mode_(mode)
{
}

// The move takes over the cached DISPIDs. Clearing the source's path makes it null, so its
// destructor releases nothing.
OleObject::OleObject(OleObject &&o) noexcept
    : bus_(o.bus_), service_(std::move(o.service_)), path_(std::move(o.path_)), mode_(o.mode_),
      ids_(std::move(o.ids_))
{
    o.path_.clear();
}

OleObject &OleObject::operator=(OleObject &&o) noexcept
{
    if (this != &o) {
        // The current object is released first, and a failure there is swallowed so that the move
        // still takes place.
        if (!IsNull()) {
            try {
                Release();
            } catch (...) {
            }
        }
        bus_ = o.bus_;
        service_ = std::move(o.service_);
        path_ = std::move(o.path_);
        mode_ = o.mode_;
        ids_ = std::move(o.ids_);
        o.path_.clear();
    }
    return *this;
}

OleObject::~OleObject()
{
    if (IsNull())
        return;
    try {
        Release();
    } catch (...) {
        // The server is gone; there is nothing left to release.
    }
}

QList<QVariant> OleObject::Send(const QString &iface, const QString &member, const QVariantList &args)
{
    // A null object, whether moved from or fully released, refuses every call.
    if (IsNull())
        throw ComError(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), QStringLiteral("Object released"));
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, iface, member);
    call.setArguments(args);
    const QDBusMessage reply = CallAndWait(bus_, call, mode_, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        Raise(reply);
    return reply.arguments();
}

int OleObject::DispId(const QString &member)
{
    // Cache keys are lower-cased, so "Weight" and "WEIGHT" share one lookup, while the lookup
    // itself sends the name as given.
    const QString key = member.toLower();
    auto it = ids_.constFind(key);
    if (it != ids_.constEnd())
        return *it;
    // A failed lookup throws before the insert, so an unknown name is asked again the next time.
    const int id = LookUpDispId(member);
    ids_.insert(key, id);
    return id;
}

int OleObject::LookUpDispId(const QString &member)
{
    const QList<QVariant> out = Send(QStringLiteral("Zvn.IDispatch"), QStringLiteral("GetIDsOfNames"),
                                     {QStringList{member}});
    // Only the first DISPID is used, since only one name is sent.
    const QList<int> ids = qdbus_cast<QList<int>>(out.value(0));
    if (ids.isEmpty())
        throw ComError(QStringLiteral("Zvn.Error.UnknownName"), QStringLiteral("Unknown name: %1").arg(member));
    return ids[0];
}

QVariant OleObject::Invoke(int dispid, unsigned flags, const QVariantList &args)
{
    // Each element of a variant list travels as one variant.
    const QList<QVariant> out =
        Send(QStringLiteral("Zvn.IDispatch"), QStringLiteral("Invoke"), {dispid, flags, QVariant::fromValue(args)});
    return Unwrapped(out.value(0));
}

QVariant OleObject::Call(const QString &member, const QVariantList &args)
{
    return Invoke(DispId(member), kDispatchMethod, args);
}

QVariant OleObject::Get(const QString &member)
{
    return Invoke(DispId(member), kDispatchPropertyGet);
}

quint32 OleObject::AddRef()
{
    return Send(QStringLiteral("Zvn.IUnknown"), QStringLiteral("AddRef"), {}).value(0).toUInt();
}

quint32 OleObject::Release()
{
    // A count of zero means the server dropped the object. The path is cleared, so the object
    // turns null and its destructor sends no further Release.
    const quint32 left = Send(QStringLiteral("Zvn.IUnknown"), QStringLiteral("Release"), {}).value(0).toUInt();
    if (left == 0)
        path_.clear();
    return left;
}

} // namespace elv::com
