#pragma once
// The server half of the automation runtime on the D-Bus session bus: the class
// factory at /ClassFactory, one object per creation request at /Server/<n> with
// IUnknown reference counts, IDispatch served from the type information, the
// named dual interface, and a connection-point container with one sink. Each
// connection holds references of its own; only a holder may call an object, and
// a connection's references are dropped when it leaves the bus.
//
// The connection is the server's own, on sd-bus, read and answered on the thread
// that starts it from its Qt event loop. Each call is taken out of the bus's
// processing and dispatched after it, in arrival order, so that a member that
// runs the event loop can be entered again by the next call.
#include <QObject>
#include <QVariant>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>

#include "ComTypes.h"

class QSocketNotifier;
class QTimer;
struct sd_bus;
struct sd_bus_message;
struct sd_bus_track;

namespace elv::com {

// One automation object's members. Invoke gets the arguments already converted
// to the parameter types (int for I4, a plain value for VARIANT) and returns the
// result (int or QString; ignored for members without one). An exception that
// leaves it reaches the client as <library>.Error.Exception with its message.
class AutoObject {
public:
    virtual ~AutoObject() = default;
    virtual QVariant Invoke(const TypeMember &member, const QVariantList &args) = 0;
};
using AutoObjectFactory = std::function<std::unique_ptr<AutoObject>()>;

class ComServer : public QObject {
    Q_OBJECT
public:
    enum class StartResult { Started, NoBus, NameOwned };

    ComServer(const TypeLibraryInfo &lib, AutoObjectFactory factory, QObject *parent = nullptr);
    ~ComServer() override;

    // Connects to the bus at the address (empty: $DBUS_SESSION_BUS_ADDRESS), serves
    // the objects, then asks for the well-known name (the ProgID).
    StartResult Start(const QString &address = QString());
    // Gives the name, the objects and the connection up again.
    void Stop();

    QString BusName() const { return lib_.ProgId(); }
    // The connection's unique name on the bus; empty when not connected.
    QString UniqueName() const;
    // Objects alive.
    int ObjectCount() const { return static_cast<int>(objects_.size()); }
    // Called (from the event loop) when the object count falls to zero.
    std::function<void()> onLastRelease;
    // Called (from the event loop) once the bus has closed the connection.
    std::function<void()> onDisconnected;

    // Converts one argument to a parameter type; raises TypeMismatch.
    static QVariant ConvertArgument(const QVariant &arg, VarType type);

private:
    struct Call;
    struct Watch;
    struct Advising;
    struct Object {
        // References by connection: a connection releases only its own.
        std::map<QString, quint32> refs;
        std::shared_ptr<AutoObject> impl;
        quint32 cookie = 0; // 0: no sink
        QString sinkBus, sinkPath;
    };
    // An incoming call waiting for dispatch, or (no message) a connection that left.
    struct Pending {
        sd_bus_message *message;
        QString gone;
    };

    // The connection's callbacks.
    friend struct BusCallbacks;

    // Processes the connection until it is idle, then dispatches what came.
    void Pump();
    void Drain();
    // The notifiers and the timer from what the connection waits for.
    void Arm();
    void Lost();
    void CloseBus();

    void Dispatch(sd_bus_message *m);
    void AnswerPeer(sd_bus_message *m);
    void Queue(sd_bus_message *m, const QString &gone);
    void HandleRoot(const Call &c);
    void HandleFactory(const Call &c);
    void HandleObject(const Call &c);
    QString IntrospectFactory() const;
    QString IntrospectObject(const QString &path) const;

    void CreateInstance(const Call &c);
    void Reply(const Call &c, const QVariantList &out);
    void Fail(const Call &c, const QString &name, const QString &text);
    // Drops one of the connection's references, or all of them.
    void Release(quint32 n, const QString &connection, bool all);
    bool Holds(const QString &connection) const;
    void WatchOwner(const QString &owner);
    void OwnerGone(const QString &owner);
    void Advise(const Call &c, quint32 n, const QVariantList &args);
    void AdviseAnswered(Advising &a, sd_bus_message *reply);
    // The member call of Invoke and of the named interface; args unconverted.
    void CallMember(const Call &c, std::shared_ptr<AutoObject> impl, const TypeMember &m,
                    const QVariantList &args, bool named);

    TypeLibraryInfo lib_;
    // The interface names of the objects, made once rather than on every call.
    QString iUnknown_, iDispatch_, iServer_, iContainer_, iPoint_, iFactory_;
    AutoObjectFactory factory_;
    sd_bus *bus_ = nullptr;
    bool named_ = false;
    QSocketNotifier *in_ = nullptr, *out_ = nullptr;
    QTimer *timer_ = nullptr;
    std::deque<Pending> queue_;
    std::map<QString, std::unique_ptr<Watch>> watches_;
    std::list<std::unique_ptr<Advising>> advising_;
    std::map<quint32, Object> objects_;
    quint32 next_ = 1;
    quint32 nextCookie_ = 1;
};

} // namespace elv::com
