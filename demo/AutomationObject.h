#pragma once
// The demo's one automation object, seen only through late-bound calls: every
// call asks for the member's dispatch identifier by name and then invokes it.
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace demo {

// Invoke flags, as IDispatch counts them.
enum InvokeKind { InvokeMethod = 1, InvokePropertyGet = 2 };

class AutomationObject {
public:
    virtual ~AutomationObject() = default;
    // Raises elv::ElvError with the server's message when the call fails.
    virtual QVariant Call(const QString &member, const QVariantList &args, int flags) = 0;
};

} // namespace demo
