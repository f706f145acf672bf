/*
 * Defines the shared address globals and packs digit text into BCD.
 */
#include "Addresses.h"

namespace elv {

int ZvnAddress = 0;
uint16_t KkmAddress16 = 0;
uint8_t KkmAddress8 = 1;

uint16_t NumberToBcd(const QString &text)
{
    uint16_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // Short text pads with zeros: "12" gives 1200h.
        const int d = i < text.size() ? text[i].unicode() - '0' : 0;
        v = uint16_t(v << 4 | (d & 0xF));
    }
    return v;
}

} // namespace elv
