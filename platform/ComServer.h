#pragma once
// The server half of the automation runtime on the D-Bus session bus: the class
// factory at /ClassFactory, one object per creation request at /Server/<n> with
// IUnknown reference counts, IDispatch served from the type information, the
// named dual interface, and a connection-point container with one sink. Each
// connection holds references of its own; only a holder may call an object, and
// a connection's references are dropped when it leaves the bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>
#include <map>
#include <memory>

#include "ComTypes.h"

class QDBusServiceWatcher;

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
    ComServer(const TypeLibraryInfo &lib, AutoObjectFactory factory, QObject *parent = nullptr);
    ~ComServer() override;

    // Registers the objects, then asks for the well-known name (the ProgID).
    // False when the name is owned by another connection or the bus refused.
    bool Start(const QDBusConnection &bus);
    // Gives the name and the objects up again.
    void Stop();

    QString BusName() const { return lib_.ProgId(); }
    // Objects alive.
    int ObjectCount() const { return static_cast<int>(objects_.size()); }
    // Called (from the event loop) when the object count falls to zero.
    std::function<void()> onLastRelease;

    // Converts one argument to a parameter type; raises TypeMismatch.
    static QVariant ConvertArgument(const QVariant &arg, VarType type);

private:
    friend class ComFactoryNode;
    friend class ComObjectNode;
    struct Object {
        // References by connection: a connection releases only its own.
        std::map<QString, quint32> refs;
        std::shared_ptr<AutoObject> impl;
        quint32 cookie = 0; // 0: no sink
        QString sinkBus, sinkPath;
    };

    bool HandleFactory(const QDBusMessage &msg);
    bool HandleObject(const QDBusMessage &msg);
    QString IntrospectFactory() const;
    QString IntrospectObject(const QString &path) const;

    void CreateInstance(const QDBusMessage &msg);
    void Reply(const QDBusMessage &msg, const QVariantList &out);
    void Fail(const QDBusMessage &msg, const QString &name, const QString &text);
    // Drops one of the connection's references, or all of them.
    void Release(quint32 n, const QString &connection, bool all);
    bool Holds(const QString &connection) const;
    void OwnerGone(const QString &owner);
    void Advise(const QDBusMessage &msg, quint32 n);
    // The member call of Invoke and of the named interface; args unconverted.
    void CallMember(const QDBusMessage &msg, std::shared_ptr<AutoObject> impl, const TypeMember &m,
                    const QVariantList &args, bool named);

    TypeLibraryInfo lib_;
    // The interface names of the objects, made once rather than on every call.
    QString iUnknown_, iDispatch_, iServer_, iContainer_, iPoint_, iFactory_;
    AutoObjectFactory factory_;
    QDBusConnection bus_;
    bool started_ = false;
    std::unique_ptr<class ComFactoryNode> factoryNode_;
    std::unique_ptr<class ComObjectNode> objectNode_;
    QDBusServiceWatcher *watcher_ = nullptr;
    std::map<quint32, Object> objects_;
    quint32 next_ = 1;
    quint32 nextCookie_ = 1;
};

} // namespace elv::com
