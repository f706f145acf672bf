#pragma once
// What the automation runtime needs to know of a type library: identifiers,
// versions, help strings and the members of the one dual interface with their
// DISPIDs, kinds and parameters. The data of a library are the server's.
#include <QString>
#include <QVariant>
#include <stdexcept>
#include <vector>

namespace elv::com {

enum class VarType { I4, Variant, None };
enum class MemberKind { Method, PropertyGet };

struct TypeParam {
    const char *name;
    VarType type;
};

struct TypeMember {
    int order;
    int dispid;
    const char *name;
    MemberKind kind;
    std::vector<TypeParam> params;
    VarType result; // None: no result; a VARIANT result is always a string
};

struct TypeLibraryInfo {
    QString name;       // "Zvn": also the prefix of the bus names
    QString libid;
    int major = 1, minor = 0;
    QString helpString;
    QString interfaceName, iid, interfaceHelp;
    QString eventsName, eventsIid, eventsHelp;
    QString className, clsid, classHelp;
    std::vector<TypeMember> members;

    QString ProgId() const { return name + '.' + className; }
    // Compared without regard to case, as IDispatch::GetIDsOfNames does.
    const TypeMember *FindByName(const QString &member) const;
    const TypeMember *FindByDispId(int dispid) const;
};

// A failed call with a D-Bus error name of the runtime ("<library>.Error.<kind>").
class ComError : public std::runtime_error {
public:
    ComError(const QString &name, const QString &message)
        : std::runtime_error(message.toStdString()), name_(name), message_(message) {}
    QString Name() const { return name_; }
    QString Message() const { return message_; }

private:
    QString name_;
    QString message_;
};

// The error names.
namespace err {
inline QString Exception() { return QStringLiteral("Zvn.Error.Exception"); }
inline QString UnknownName() { return QStringLiteral("Zvn.Error.UnknownName"); }
inline QString MemberNotFound() { return QStringLiteral("Zvn.Error.MemberNotFound"); }
inline QString BadParamCount() { return QStringLiteral("Zvn.Error.BadParamCount"); }
inline QString TypeMismatch() { return QStringLiteral("Zvn.Error.TypeMismatch"); }
inline QString NoInterface() { return QStringLiteral("Zvn.Error.NoInterface"); }
inline QString AdviseLimit() { return QStringLiteral("Zvn.Error.AdviseLimit"); }
} // namespace err

// The coercion of a VARIANT to a number, as VariantChangeType does it: numbers as
// they are, a boolean true -1 and false 0, a numeric text parsed. NaN, infinities
// and values outside the target's range are an overflow, never converted.
enum class Coercion { Ok, Mismatch, Overflow };
// A decimal number as a text: blanks around it, a sign, digits with "." or ","
// as the point, an exponent; no infinities, no NaN. Too large for a double is an
// overflow; too small to tell from 0 is 0.
Coercion ParseNumberText(const QString &text, double &value);
// To a finite double.
Coercion ToDouble(const QVariant &v, double &value);
// To a 32-bit integer; a fraction rounds half to even (1.5 and 2.5 give 2).
Coercion ToInt32(const QVariant &v, int &value);

// Invoke flags.
constexpr unsigned kDispatchMethod = 1;
constexpr unsigned kDispatchPropertyGet = 2;

// The D-Bus introspection XML of the named interface, from the member table.
QString InterfaceXml(const TypeLibraryInfo &lib);

} // namespace elv::com
