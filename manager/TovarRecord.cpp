#include "TovarRecord.h"

#include "Cp1251.h"

#include <cstring>

namespace elv {

TTovarRecord TTovarRecord::New()
{
    return TTovarRecord{{"", "0.00", "1", "", "0.000", "1", "0"}};
}

TTovarRecord TTovarRecord::Cleared()
{
    return TTovarRecord{{"", "0.00", "1", "", "0.000", "0", "0"}};
}

void EncodeTovar(const TTovarRecord &rec, char *out)
{
    std::memset(out, 0, kTovarRecordSize);
    char *p = out;
    for (int i = 0; i < kTovarFieldCount; ++i) {
        const int cap = kTovarFieldCapacity[i];
        const QByteArray bytes = ToCp1251(rec.fields[i].left(cap));
        const int n = std::min<int>(bytes.size(), cap);
        p[0] = static_cast<char>(n);
        std::memcpy(p + 1, bytes.constData(), n);
        p += cap + 1;
    }
}

TTovarRecord DecodeTovar(const char *in)
{
    TTovarRecord r;
    const char *p = in;
    for (int i = 0; i < kTovarFieldCount; ++i) {
        const int cap = kTovarFieldCapacity[i];
        const int n = std::min<int>(static_cast<unsigned char>(p[0]), cap);
        r.fields[i] = FromCp1251(p + 1, n);
        p += cap + 1;
    }
    return r;
}

} // namespace elv
