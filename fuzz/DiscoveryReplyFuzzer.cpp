// Arbitrary datagrams as discovery replies, and arbitrary texts as the dialog's
// address and MAC edits. Checks that a decoded reply re-encodes to the same fields,
// that datagrams shorter than the layout are refused, and that every accepted
// address text survives its round trip through the dotted form.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "connect/model/Discovery.h"

using namespace connection::discovery;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto fields = decodePacket({data, size});
    if ((size >= kPacketSize) != fields.has_value())
        __builtin_trap();
    if (fields) {
        if (fields->command.size() > 15 || fields->user.size() > 15 || fields->password.size() > 15)
            __builtin_trap();
        const Packet again = encodePacket(*fields);
        const auto second = decodePacket(again);
        if (!second || encodePacket(*second) != again)
            __builtin_trap();
        (void)deviceTypeName(fields->typeOrStatus);
        if (parseMac(macText(fields->mac)) != fields->mac)
            __builtin_trap();
        if (parseAddress(addressText(fields->address)) != fields->address)
            __builtin_trap();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto address = parseAddress(text); address && parseAddress(addressText(*address)) != address)
        __builtin_trap();
    NetworkRequest request;
    request.mac = std::string(text.substr(0, 17));
    request.address = std::string(text);
    Packet out{};
    (void)buildNetworkRequest(request, size & 1, out);
    return 0;
}
