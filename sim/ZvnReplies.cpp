/*
 * Builds the byte strings the ЗВН 1.5 and 2.0 models answer with: a status byte, optional data and
 * a 16-bit checksum appended low byte first. It also builds the 16-byte form in which a scanned
 * bar code is kept.
 */
#include "ZvnReplies.h"

#include <algorithm>

namespace elv::sim {

void AppendChecksum16(std::vector<uint8_t> &bytes)
{
    const uint16_t cs = Sum16Complement(bytes.data(), bytes.size());
    bytes.push_back(uint8_t(cs));
    bytes.push_back(uint8_t(cs >> 8));
}

Reply DataReply(uint8_t status, const uint8_t *data, size_t size)
{
    Reply r;
    r.bytes.reserve(size + 3);
    r.bytes.push_back(status);
    r.bytes.insert(r.bytes.end(), data, data + size);
    AppendChecksum16(r.bytes);
    return r;
}

Reply StatusReply(uint8_t status)
{
    Reply r;
    r.bytes = {status};
    AppendChecksum16(r.bytes);
    return r;
}

std::array<uint8_t, 12> PaddedCode12(const std::string &code)
{
    std::array<uint8_t, 12> padded;
    // A 13-digit code loses its first digit, and "123" becomes nine '0' followed by "123".
    const std::string c = code.size() > 12 ? code.substr(code.size() - 12) : code;
    std::fill(padded.begin(), padded.end(), uint8_t('0'));
    std::copy(c.begin(), c.end(), padded.begin() + long(12 - c.size()));
    return padded;
}

std::array<uint8_t, 16> ShkReply16(const std::string &code)
{
    std::array<uint8_t, 16> reply{};
    const std::array<uint8_t, 12> padded = PaddedCode12(code);
    std::copy(padded.begin(), padded.end(), reply.begin());
    // Byte 12 stays 0. A 5-character code gives 7, its position among the padded twelve.
    reply[13] = uint8_t(12 - std::min<size_t>(code.size(), 12));
    const uint16_t cs = Sum16Complement(reply.data(), 14);
    reply[14] = uint8_t(cs);
    reply[15] = uint8_t(cs >> 8);
    return reply;
}

} // namespace elv::sim
