// The device commands of the ЗВН 1.5 model: pages of four records, accounting,
// the last bar code. Frames that ask for records outside the memory are
// acknowledged (their checksum is right) but get no data.
#include <cstring>

#include "Models.h"
#include "ZvnReplies.h"

namespace elv::sim {

namespace {
constexpr int kPage = 4;
constexpr size_t kPageBytes = 128;
} // namespace

void Zvn15Model::Scan(const std::string &code) { lastBarcode = ShkReply16(code); }

Reply Zvn15Model::Command(uint8_t cmd, uint16_t b, uint16_t c)
{
    Reply r;
    const bool pageOk = b % kPage == 0 && records.Has(b + kPage - 1);
    const bool rangeOk = c >= 1 && records.Has(b) && uchet.Has(b + c - 1);
    switch (cmd) {
    case 1: // accounting of c records from b
        if (!rangeOk)
            return r;
        return DataReply(1, uchet.At(b), size_t(c) * size_t(uchet.Size()));
    case 2:
        if (!rangeOk)
            return StatusReply(0);
        std::memset(uchet.At(b), 0, size_t(c) * size_t(uchet.Size()));
        return StatusReply(1);
    case 3:
        if (!pageOk)
            return r;
        return DataReply(1, records.At(b), kPageBytes);
    case 4: // the page and its checksum follow byte by byte
        writeIndex_ = pageOk ? b : -1;
        r.expectData = kPageBytes + 2;
        return r;
    case 5:
        r.bytes.assign(lastBarcode.begin(), lastBarcode.end());
        return r;
    default:
        return r;
    }
}

Reply Zvn15Model::OnData(const std::vector<uint8_t> &data)
{
    const int index = writeIndex_;
    writeIndex_ = -1;
    if (index < 0 || data.size() != kPageBytes + 2)
        return StatusReply(0);
    const uint16_t cs = uint16_t(data[kPageBytes] | (data[kPageBytes + 1] << 8));
    if (cs != Sum16Complement(data.data(), kPageBytes))
        return StatusReply(0);
    std::memcpy(records.At(index), data.data(), kPageBytes);
    return StatusReply(1);
}

} // namespace elv::sim
