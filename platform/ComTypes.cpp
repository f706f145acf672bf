#include "ComTypes.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace elv::com {

// Searches in table order, so if two names differ only in case, the first one listed wins.
const TypeMember *TypeLibraryInfo::FindByName(const QString &member) const
{
    for (const TypeMember &m : members)
        if (member.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

const TypeMember *TypeLibraryInfo::FindByDispId(int dispid) const
{
    for (const TypeMember &m : members)
        if (m.dispid == dispid)
            return &m;
    return nullptr;
}

Coercion ParseNumberText(const QString &text, double &value)
{
    QString t = text.trimmed();
    // A comma counts as the point, so "2,5" reads as 2.5.
    t.replace(',', '.');
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(t).hasMatch())
        return Coercion::Mismatch;
    bool ok = false;
    const double d = t.toDouble(&ok);
    // A text that matches but is too large for a double comes back as infinity with ok false.
    if (!ok && std::isinf(d))
        return Coercion::Overflow;
    value = ok ? d : 0.0; // not ok and finite: an underflow
    return Coercion::Ok;
}

Coercion ToDouble(const QVariant &v, double &value)
{
    double d = 0;
    switch (v.userType()) {
    case QMetaType::Bool:
        d = v.toBool() ? -1 : 0;
        break;
    case QMetaType::QString: {
        const Coercion c = ParseNumberText(v.toString(), d);
        if (c != Coercion::Ok)
            return c;
        break;
    }
    case QMetaType::Double:
        d = v.toDouble();
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
        d = double(v.toLongLong());
        break;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
        d = double(v.toULongLong());
        break;
    default:
        return Coercion::Mismatch;
    }
    // Catches NaN and infinities held in a Double variant.
    if (!std::isfinite(d))
        return Coercion::Overflow;
    value = d;
    return Coercion::Ok;
}

Coercion ToInt32(const QVariant &v, int &value)
{
    constexpr qint64 lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
    // Whole numbers are compared as they are: a 64-bit one is not exact as a double.
    switch (v.userType()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong: {
        const qint64 i = v.toLongLong();
        if (i < lo || i > hi)
            return Coercion::Overflow;
        value = int(i);
        return Coercion::Ok;
    }
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong: {
        const quint64 u = v.toULongLong();
        // Unsigned values above the int range, such as 2147483648, overflow instead of wrapping to
        // a negative number.
        if (u > quint64(hi))
            return Coercion::Overflow;
        value = int(u);
        return Coercion::Ok;
    }
    default:
        break;
    }
    double d = 0;
    const Coercion c = ToDouble(v, d);
    if (c != Coercion::Ok)
        return c;
    // Half to even whatever the rounding mode of the moment.
    double r = std::floor(d);
    const double frac = d - r;
    // For example, 2.5 has floor 2, which is even, so it stays 2; 3.5 has floor 3, which is odd,
    // so it becomes 4; -2.5 has floor -3, fmod gives -1, so it becomes -2.
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0))
        r += 1;
    // The range is checked after rounding: 2147483647.5 rounds up to 2147483648 and overflows.
    if (r < double(lo) || r > double(hi))
        return Coercion::Overflow;
    value = int(r);
    return Coercion::Ok;
}

QString InterfaceXml(const TypeLibraryInfo &lib)
{
    QString x = QStringLiteral("  <interface name=\"%1.%2\">\n").arg(lib.name, lib.interfaceName);
    for (const TypeMember &m : lib.members) {
        x += QStringLiteral("    <method name=\"%1\">\n").arg(QLatin1String(m.name));
        // An I4 parameter is typed "i" and any other "v"; an I4 result is "i" and any other "s",
        // and a result of None adds no out argument.
        for (const TypeParam &p : m.params)
            x += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n")
                     .arg(QLatin1String(p.name), p.type == VarType::I4 ? "i" : "v");
        if (m.result != VarType::None)
            x += QStringLiteral("      <arg name=\"Value\" type=\"%1\" direction=\"out\"/>\n")
                     .arg(m.result == VarType::I4 ? "i" : "s");
        x += QStringLiteral("    </method>\n");
    }
    x += QStringLiteral("  </interface>\n");
    return x;
}

} // namespace elv::com
