// The commands of ЗВН 3, ЗВН 3+ and ЗВН 200 from the device's side: product
// records in the device's layout, accounting, the last scanned bar code and the
// control tape. A frame the device cannot carry out (wrong length, index out of
// range, no such block or sale) is not acknowledged.
#include <cstring>

#include "Models.h"

namespace elv::sim {
namespace {

using Sales = std::vector<std::vector<std::array<uint8_t, 5>>>;

struct ZvnMemory {
    RecordStore &records;
    RecordStore &uchet;
    RecordStore &klBlocks;
    Sales &klSales;
    bool klMemory;
    const std::array<uint8_t, 12> &lastBarcode;
};

// Data followed by their Checksum8.
Reply Answer(const uint8_t *data, size_t size)
{
    Reply r;
    r.bytes.assign(data, data + size);
    r.bytes.push_back(Sum8Complement(data, size));
    return r;
}

void ClearTape(RecordStore &blocks, Sales &sales)
{
    for (int k = 0; k < blocks.Count(); ++k)
        std::memset(blocks.At(k), 0xFF, size_t(blocks.Size()));
    uint8_t *open = blocks.At(0);
    std::memset(open, 0, size_t(blocks.Size()));
    open[0] = 0xFF; // tape 00FFh: the open tape
    sales.assign(size_t(blocks.Count()), {});
}

Reply ZvnCommand(const std::vector<uint8_t> &f, ZvnMemory m)
{
    const size_t length = f[0];
    const int index = f.size() >= 4 ? f[2] | (f[3] << 8) : -1;
    switch (f[1]) {
    case 1: // read accounting, one record
        if (length != 4 || f[4] != 1 || !m.uchet.Has(index))
            return Unacknowledged();
        return Answer(m.uchet.At(index), size_t(m.uchet.Size()));
    case 2: // reset accounting
        if (length != 4 || f[4] != 1 || !m.uchet.Has(index))
            return Unacknowledged();
        std::memset(m.uchet.At(index), 0, size_t(m.uchet.Size()));
        return {};
    case 3: // read record
        if (length != 3 || !m.records.Has(index))
            return Unacknowledged();
        return Answer(m.records.At(index), size_t(m.records.Size()));
    case 4: // write record
        if (length != 3 + size_t(m.records.Size()) || !m.records.Has(index))
            return Unacknowledged();
        std::memcpy(m.records.At(index), f.data() + 4, size_t(m.records.Size()));
        return {};
    case 5: { // control-tape block description
        const int block = length == 2 ? f[2] - 1 : -1;
        if (!m.klMemory || !m.klBlocks.Has(block))
            return Unacknowledged();
        return Answer(m.klBlocks.At(block), size_t(m.klBlocks.Size()));
    }
    case 6: { // one sale of a block
        if (!m.klMemory || length != 5 || f[5] != 1)
            return Unacknowledged();
        const size_t block = size_t(f[2]) - 1;
        const size_t sale = size_t(f[3] | (f[4] << 8)) - 1;
        if (block >= m.klSales.size() || sale >= m.klSales[block].size())
            return Unacknowledged();
        return Answer(m.klSales[block][sale].data(), 5);
    }
    case 7: // clear the control tape
        if (length != 1 || !m.klMemory)
            return Unacknowledged();
        ClearTape(m.klBlocks, m.klSales);
        return {};
    case 8: // last scanned bar code: twelve characters and their checksum
        if (length != 1)
            return Unacknowledged();
        return Answer(m.lastBarcode.data(), 12);
    default:
        return Unacknowledged();
    }
}

} // namespace

void Zvn3Model::ClearKL() { ClearTape(klBlocks, klSales); }

Reply Zvn3Model::Command(const std::vector<uint8_t> &frame)
{
    return ZvnCommand(frame, {records, uchet, klBlocks, klSales, klMemory, lastBarcode});
}

void Zvn200Model::ClearKL() { ClearTape(klBlocks, klSales); }

Reply Zvn200Model::Command(const std::vector<uint8_t> &frame)
{
    return ZvnCommand(frame, {records, uchet, klBlocks, klSales, true, lastBarcode});
}

} // namespace elv::sim
