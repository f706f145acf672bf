// A base file or an ELV_Base file of any size: only whole records are read, each
// field keeps its text bytes (the length taken at most as the capacity), and a
// record written from the decoded fields decodes to the same fields.
#include <vector>

#include "BaseFile.h"
#include "FuzzSupport.h"
#include "ImportExport.h"
#include "TovarRecord.h"

using namespace elv;

namespace {
constexpr int kSectionIndex = 2; // Name, Price, Section, ...
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const int whole = int(size / kTovarRecordSize);
    QByteArray raw;
    {
        RecordFile f(fuzz::ScratchFile(bytes), RecordFile::ReadOnly);
        // One record more than there is, as a range past the file's end asks.
        FUZZ_ASSERT(f.ReadRaw(raw, whole + 1) == whole);
        f.Close();
    }
    FUZZ_ASSERT(raw == bytes);

    std::vector<ProductRow> rows;
    for (int r = 0; r < whole; ++r) {
        const char *in = raw.constData() + qsizetype(r) * kTovarRecordSize;
        const TTovarRecord rec = DecodeTovar(in);
        char out[kTovarRecordSize];
        EncodeTovar(rec, out);
        const char *p = in, *q = out;
        for (int i = 0; i < kTovarFieldCount; ++i) {
            const int cap = kTovarFieldCapacity[i];
            const int n = std::min<int>(uchar(p[0]), cap);
            // A one-letter department "A".."G" is the cash register's 10..16.
            if (i == kSectionIndex && n == 1 && p[1] >= 'A' && p[1] <= 'G')
                FUZZ_ASSERT(rec.fields[i] == QString::number(10 + p[1] - 'A'));
            else
                FUZZ_ASSERT(rec.fields[i].size() == n);
            FUZZ_ASSERT(uchar(q[0]) == n);
            FUZZ_ASSERT(QByteArray(p + 1, n) == QByteArray(q + 1, n));
            for (int k = n; k < cap; ++k)
                FUZZ_ASSERT(q[1 + k] == 0);
            p += cap + 1;
            q += cap + 1;
        }
        FUZZ_ASSERT(DecodeTovar(out).fields == rec.fields);
        ProductRow row;
        row[0] = QString::number(r + 1);
        for (int i = 0; i < kTovarFieldCount; ++i)
            row[i + 1] = rec.fields[i];
        rows.push_back(row);
    }

    // Exported as ELV_Base and imported again: the first five fields and, for the
    // cash register, the product group come back; other types write group "0".
    for (bool cashRegister : {false, true}) {
        const QByteArray evb = ElvBaseLayout(rows, cashRegister);
        FUZZ_ASSERT(evb.size() == qsizetype(whole) * kTovarRecordSize);
        for (int r = 0; r < whole; ++r) {
            const TTovarRecord back = DecodeTovar(evb.constData() + qsizetype(r) * kTovarRecordSize);
            for (int i = 0; i < 5; ++i)
                FUZZ_ASSERT(back.fields[i] == rows[size_t(r)][size_t(i + 1)]);
            FUZZ_ASSERT(back.fields[5] == (cashRegister ? rows[size_t(r)][6] : QStringLiteral("0")));
            FUZZ_ASSERT(back.fields[6].isEmpty());
        }
    }
    return 0;
}
