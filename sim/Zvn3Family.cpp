// The commands of ЗВН 3, ЗВН 3+ and ЗВН 200 from the device's side: product
// records in the device's layout, accounting, the last scanned bar code and the
// control tape. A frame the device cannot carry out (wrong length, index out of
// range, no such block or sale) is not acknowledged.
#include <cstring>

#include "Models.h"

namespace elv::sim {
namespace {

struct ZvnMemory {
    RecordStore &records;
    RecordStore &uchet;
    RecordStore &klBlocks;
    RecordStore &klSales;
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

int Purchases(const RecordStore &blocks, int k) { return blocks.At(k)[5] | (blocks.At(k)[6] << 8); }
bool EndMarker(const RecordStore &blocks, int k) { return blocks.At(k)[0] == 0xFF && blocks.At(k)[1] == 0xFF; }

void ClearTape(RecordStore &blocks, RecordStore &sales)
{
    for (int k = 0; k < blocks.Count(); ++k)
        std::memset(blocks.At(k), 0xFF, size_t(blocks.Size()));
    uint8_t *open = blocks.At(0);
    std::memset(open, 0, size_t(blocks.Size()));
    open[0] = 0xFF; // tape 00FFh: the open tape
    std::memset(sales.At(0), 0, size_t(sales.Count()) * size_t(sales.Size()));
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
        const int block = int(f[2]) - 1;
        const int sale = int(f[3] | (f[4] << 8)) - 1;
        const int first = m.klBlocks.Has(block) ? KLFirstSale(m.klBlocks, block) : -1;
        if (first < 0 || sale < 0 || sale >= Purchases(m.klBlocks, block) || !m.klSales.Has(first + sale))
            return Unacknowledged();
        return Answer(m.klSales.At(first + sale), 5);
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

int KLFirstSale(const RecordStore &blocks, int k)
{
    int first = 0;
    for (int b = 0; b < k; ++b) {
        if (EndMarker(blocks, b))
            return -1;
        first += Purchases(blocks, b);
    }
    return EndMarker(blocks, k) ? -1 : first;
}

void SetKLBlock(RecordStore &blocks, RecordStore &sales, int k, uint16_t tape, uint8_t day,
                uint8_t month, uint8_t year, const std::vector<std::array<uint8_t, 5>> &blockSales)
{
    const uint16_t n = uint16_t(blockSales.size());
    const uint8_t info[7] = {uint8_t(tape), uint8_t(tape >> 8), day, month, year, uint8_t(n), uint8_t(n >> 8)};
    std::memcpy(blocks.At(k), info, 7);
    const int first = KLFirstSale(blocks, k);
    for (int i = 0; first >= 0 && i < n && sales.Has(first + i); ++i)
        std::memcpy(sales.At(first + i), blockSales[size_t(i)].data(), 5);
}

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
