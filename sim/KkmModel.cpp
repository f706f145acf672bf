// The cash register's commands from its side: its product table, the accounting
// area of each record and reads of its memory. Replies begin with a leading byte
// that the checksum covers. A frame it cannot carry out is not acknowledged.
#include <algorithm>
#include <cstring>

#include "Models.h"

namespace elv::sim {
namespace {

constexpr uint8_t kLeadingByte = 0x01;

Reply Answer(const uint8_t *data, size_t size)
{
    Reply r;
    r.bytes.reserve(size + 2);
    r.bytes.push_back(kLeadingByte);
    r.bytes.insert(r.bytes.end(), data, data + size);
    r.bytes.push_back(Sum8Complement(r.bytes.data(), r.bytes.size()));
    return r;
}

} // namespace

void KkmModel::Scan(const std::string &code)
{
    const std::array<uint8_t, 12> padded = PaddedCode12(code);
    std::copy(padded.begin(), padded.end(), memory.begin() + long(kLastBarcodeAt));
}

Reply KkmModel::Command(const std::vector<uint8_t> &f)
{
    const size_t length = f[0];
    if (length < 3)
        return Unacknowledged();
    const int index = f[2] | (f[3] << 8);
    const size_t count = length >= 4 ? f[4] : 0;
    switch (f[1]) {
    case 1: // write a record
        if (length != 3 + size_t(records.Size()) || !records.Has(index))
            return Unacknowledged();
        std::memcpy(records.At(index), f.data() + 4, size_t(records.Size()));
        return {};
    case 2: // read a record
        if (length != 3 || !records.Has(index))
            return Unacknowledged();
        return Answer(records.At(index), size_t(records.Size()));
    case 3: // write bytes of the accounting area
        if (count < 1 || count > size_t(uchet.Size()) || length != 4 + count || !uchet.Has(index))
            return Unacknowledged();
        std::memcpy(uchet.At(index), f.data() + 5, count);
        return {};
    case 4: // read bytes of the accounting area
        if (length != 4 || count < 1 || count > size_t(uchet.Size()) || !uchet.Has(index))
            return Unacknowledged();
        return Answer(uchet.At(index), count);
    case 6: // read memory from an address, low byte first
        if (length != 4 || count < 1 || size_t(index) + count > memory.size())
            return Unacknowledged();
        return Answer(memory.data() + index, count);
    default:
        return Unacknowledged();
    }
}

} // namespace elv::sim
