#pragma once
// Reply builders shared by the ЗВН 1.5 and ЗВН 2.0 models.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "DeviceModel.h"

namespace elv::sim {

// Appends the 16-bit checksum of everything so far, low byte first.
void AppendChecksum16(std::vector<uint8_t> &bytes);
// A read answer: status, size bytes of data, Checksum16 of both.
Reply DataReply(uint8_t status, const uint8_t *data, size_t size);
// The 3-byte answer of a write or reset: status and its 16-bit checksum.
Reply StatusReply(uint8_t status);
// A TShkReply16 of code: its last 12 characters right-aligned, "0" in front,
// byte 13 the index of the first; an empty code has index 12 (no code).
std::array<uint8_t, 16> ShkReply16(const std::string &code);

} // namespace elv::sim
