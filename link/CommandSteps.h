#pragma once
// Steps shared by the record commands of the ЗВН 3 family and the cash register.
#include <cstddef>
#include <cstdint>

#include "Frames.h"

namespace elv {

// A record index as it goes on the wire, low byte first; false when it does not
// fit 16 bits (a record number 0 would otherwise become index FFFFh).
bool WireIndex(long long index, uint8_t out[2]);

// Reads a reply of count bytes into buffer + offset by the rule; true when all
// came and the last one equals the Checksum8 of those before it.
bool ReadCheckedReply(uint8_t *buffer, size_t bufferSize, size_t offset, int count, WaitRule rule);

// A short request frame (cmd and up to 10 parameter bytes) built outside the
// exchange buffers, then the address-parity exchange up to the acknowledgement.
bool SendRequest(uint8_t address, uint8_t cmd, const uint8_t *params, size_t count,
                 const ExchangeRules &rules);

// Rules of one address-parity exchange.
ExchangeRules MakeRules(EchoKind echo, WaitRule echoWait, WaitRule ackWait);

} // namespace elv
