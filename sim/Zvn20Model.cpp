// The device commands of the ЗВН 2.0 model. A frame of the wrong length for its
// command, or for a record outside the memory, is acknowledged (its checksum is
// right) but gets no reply.
#include <cstring>

#include "Models.h"
#include "ZvnReplies.h"

namespace elv::sim {

void Zvn20Model::Scan(const std::string &code) { lastBarcode = ShkReply16(code); }

Reply Zvn20Model::Command(const std::vector<uint8_t> &frame)
{
    Reply r;
    // L, command, index low and high, data, checksum.
    if (frame.size() < 5)
        return r;
    const uint8_t cmd = frame[1];
    const int index = frame[2] | (frame[3] << 8);
    const size_t dataSize = frame.size() - 5;
    const size_t expected = cmd == 4 ? size_t(records.Size()) : 0;
    if (dataSize != expected)
        return r;
    switch (cmd) {
    case 1:
        if (!uchet.Has(index))
            return r;
        return DataReply(1, uchet.At(index), size_t(uchet.Size()));
    case 2:
        if (!uchet.Has(index))
            return StatusReply(0);
        std::memset(uchet.At(index), 0, size_t(uchet.Size()));
        return StatusReply(1);
    case 3:
        if (!records.Has(index))
            return r;
        return DataReply(damaged ? 2 : 1, records.At(index), size_t(records.Size()));
    case 4:
        if (!records.Has(index))
            return StatusReply(0);
        std::memcpy(records.At(index), frame.data() + 4, size_t(records.Size()));
        return StatusReply(1);
    case 5:
        r.bytes.assign(lastBarcode.begin(), lastBarcode.end());
        return r;
    case 6:
    case 7:
        kkmLocked = cmd == 6;
        return r;
    default:
        return r;
    }
}

} // namespace elv::sim
