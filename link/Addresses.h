#pragma once
// The device addresses of the active base: set by the main window's number check
// before every device exchange, read by the frames.
#include <QString>
#include <cstdint>

namespace elv {

extern int ZvnAddress;        // BCD of the four-digit device number
extern uint16_t KkmAddress16; // BCD of digits 5 to 8 of the cash-register number
extern uint8_t KkmAddress8;   // BCD of digits 7 and 8 of the cash-register number

// BCD word of the first four characters of a number text of digits: "0012" gives 0012h.
uint16_t NumberToBcd(const QString &text);

} // namespace elv
