#include "ComTypes.h"

namespace elv::com {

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

QString InterfaceXml(const TypeLibraryInfo &lib)
{
    QString x = QStringLiteral("  <interface name=\"%1.%2\">\n").arg(lib.name, lib.interfaceName);
    for (const TypeMember &m : lib.members) {
        x += QStringLiteral("    <method name=\"%1\">\n").arg(QLatin1String(m.name));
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
