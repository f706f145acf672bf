/*
 * Wraps a bus-created object as an AutomationObject. Each Call looks up the member's dispatch
 * identifier by name and then invokes it with the given flags and arguments. Both creation and
 * calls turn ComError into ElvError carrying the server's message.
 */
#include "BusServer.h"

#include <QDBusConnection>

#include "ComClient.h"
#include "Errors.h"

namespace demo {

namespace {

class BusServer : public AutomationObject {
public:
    explicit BusServer(elv::com::OleObject object) : object_(std::move(object)) {}

    QVariant Call(const QString &member, const QVariantList &args, int flags) override
    {
        try {
            // The identifier is looked up again on every call and is never cached.
            return object_.Invoke(object_.LookUpDispId(member), unsigned(flags), args);
        } catch (const elv::com::ComError &e) {
            throw elv::ElvError(e.Message());
        }
    }

private:
    elv::com::OleObject object_;
};

} // namespace

std::unique_ptr<AutomationObject> CreateBaseServer()
{
    try {
        // The window keeps being served while the bus starts a server.
        return std::make_unique<BusServer>(elv::com::OleObject::Create(
            QStringLiteral("Zvn.Server"), QDBusConnection::sessionBus(), QDBus::BlockWithGui));
    } catch (const elv::com::ComError &e) {
        throw elv::ElvError(e.Message());
    }
}

} // namespace demo
