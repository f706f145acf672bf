#pragma once
// The client half of the automation runtime: an automation object created by
// its ProgID (through the registry, then CreateInstance on the class's bus
// name, which the bus starts on demand), and late-bound calls by member name
// (GetIDsOfNames, then Invoke with the arguments as variants). A failed call
// raises ComError carrying the D-Bus error name and its message.
#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <QVariant>

#include "ComTypes.h"

namespace elv::com {

class OleObject {
public:
    // Creates the object: "Invalid class string" when the registry does not know
    // the ProgID. BlockWithGui keeps the caller's event loop running while it
    // waits (a window, or a server in the same process).
    static OleObject Create(const QString &progId, const QDBusConnection &bus = QDBusConnection::sessionBus(),
                            QDBus::CallMode mode = QDBus::Block);
    OleObject() = default;
    OleObject(OleObject &&other) noexcept;
    OleObject &operator=(OleObject &&other) noexcept;
    OleObject(const OleObject &) = delete;
    OleObject &operator=(const OleObject &) = delete;
    // Releases the object.
    ~OleObject();

    bool IsNull() const { return path_.isEmpty(); }
    QString Path() const { return path_; }
    QString Service() const { return service_; }

    // A method call by name; a member without a result gives 0.
    QVariant Call(const QString &member, const QVariantList &args = {});
    // A property read by name.
    QVariant Get(const QString &member);
    // The DISPID of a member; looked up once per object and name.
    int DispId(const QString &member);
    // The DISPID of a member, asked of the object every time.
    int LookUpDispId(const QString &member);
    // Invoke with a DISPID and flags (kDispatchMethod, kDispatchPropertyGet).
    QVariant Invoke(int dispid, unsigned flags, const QVariantList &args = {});
    // IUnknown; Release of the last reference leaves this object null.
    quint32 AddRef();
    quint32 Release();

    // How long a call may wait; creation waits longer, for the bus to start a server.
    static constexpr int kCallTimeoutMs = 25000;

private:
    OleObject(QDBusConnection bus, QString service, QString path, QDBus::CallMode mode);
    QList<QVariant> Send(const QString &iface, const QString &member, const QVariantList &args);

    QDBusConnection bus_{QString()};
    QString service_;
    QString path_;
    QDBus::CallMode mode_ = QDBus::Block;
    QHash<QString, int> ids_;
};

// A call that waits for its reply; with BlockWithGui the caller's event loop runs
// meanwhile. Qt's own BlockWithGui can miss a reply that arrives while it sets up
// its wait and then waits for ever; this one cannot.
QDBusMessage CallAndWait(const QDBusConnection &bus, const QDBusMessage &call, QDBus::CallMode mode,
                         int timeoutMs);

// The class identifier that the registry gives for a ProgID; empty when unknown.
QString ClassIdOfProgId(const QString &progId);

} // namespace elv::com
