#pragma once
// Reply builders shared by the ЗВН 1.5 and ЗВН 2.0 models, and the form in
// which every model keeps the bar code scanned last.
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
// The last 12 characters of code, right-aligned, "0" in front.
std::array<uint8_t, 12> PaddedCode12(const std::string &code);
// A TShkReply16 of code: PaddedCode12, byte 13 the index of the first character
// of the code, its Checksum16 in bytes 14-15; an empty code has index 12 (no code).
std::array<uint8_t, 16> ShkReply16(const std::string &code);

} // namespace elv::sim
