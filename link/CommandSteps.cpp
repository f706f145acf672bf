/*
 * Helpers the record commands share: a 16-bit index put on the wire with a range check, a reply
 * read followed by its Checksum8 check, a request frame built on the stack and sent through
 * AddressParityExchange, and ExchangeRules filled in from three values.
 */
#include "CommandSteps.h"

namespace elv {

bool WireIndex(long long index, uint8_t out[2])
{
    // The index must be 0 to 65535. For example, 300 (012Ch) goes out as 2Ch, 01h.
    if (index < 0 || index > 0xFFFF)
        return false;
    out[0] = uint8_t(index & 0xFF);
    out[1] = uint8_t(index >> 8);
    return true;
}

bool ReadCheckedReply(uint8_t *buffer, size_t bufferSize, size_t offset, int count, WaitRule rule)
{
    // A count below 1 fails before anything is read, so count - 1 and reply[count - 1] always fall
    // inside the reply.
    if (count < 1 || !ReadReply(buffer, bufferSize, offset, count, rule))
        return false;
    const uint8_t *reply = buffer + offset;
    return Checksum8(reply, size_t(count) - 1) == reply[count - 1];
}

bool SendRequest(uint8_t address, uint8_t cmd, const uint8_t *params, size_t count,
                 const ExchangeRules &rules)
{
    // These 13 bytes hold the length, the command, at most 10 parameters and the checksum.
    // BuildFrame returns 0 for a longer frame, and the && then skips the exchange.
    uint8_t frame[13];
    const size_t size = BuildFrame(cmd, params, count, frame, sizeof frame);
    return size && AddressParityExchange(address, frame, size, rules);
}

ExchangeRules MakeRules(EchoKind echo, WaitRule echoWait, WaitRule ackWait)
{
    ExchangeRules rules;
    rules.echo = echo;
    rules.echoWait = echoWait;
    rules.ackWait = ackWait;
    return rules;
}

} // namespace elv
