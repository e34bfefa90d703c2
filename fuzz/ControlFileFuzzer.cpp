// Arbitrary bytes as a camera control file, and arbitrary command templates, through
// the file reader and the RS-485 body builder. Checks that every body fits the 64-byte
// frame and is exactly its count + 3 bytes long, and that the reader's records keep
// their templates within the format (placeholders only in the first 32 bytes).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "viewer/model/ControlFile.h"
#include "viewer/model/Rs485Command.h"

namespace {

void checkBody(const viewer::ControlCommand& command, uint8_t repeat, const viewer::Rs485FrameContext& context)
{
    const auto body = viewer::BuildRs485Frame(command, repeat, context);
    if (!body)
        return;
    if (body->empty() || body->size() > size_t(viewer::kRs485FrameSize))
        __builtin_trap();
    if (body->size() != size_t((*body)[0]) + 3)
        __builtin_trap();
    if ((*body)[0] > viewer::kRs485MaxCommandBytes)
        __builtin_trap();
}

void checkAll(const viewer::ControlCommand& command, uint8_t seed)
{
    viewer::Rs485FrameContext context;
    context.masterId = seed;
    context.slaveId = uint8_t(seed * 7);
    context.privilege = 60;
    for (int variant = 0; variant < 4; ++variant) {
        context.presetMode = (variant & 1) != 0;
        context.framingSelector = uint32_t(variant >> 1);
        context.model467Family = (seed & 1) != 0;
        context.multiChannel = (seed & 2) != 0;
        checkBody(command, uint8_t(variant + 1), context);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t seed = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    if (seed & 0x80) {
        // A raw template: 4 bytes of mask, then the bytes (at most 255).
        if (rest.size() < 4)
            return 0;
        viewer::ControlDevice owner;
        for (size_t i = 0; i < owner.parameters.size(); ++i)
            owner.parameters[i] = uint8_t(seed + i);
        viewer::ControlCommand command;
        command.owner = &owner;
        command.placeholderMask = uint32_t(uint8_t(rest[0])) | uint32_t(uint8_t(rest[1])) << 8
            | uint32_t(uint8_t(rest[2])) << 16 | uint32_t(uint8_t(rest[3])) << 24;
        const std::string_view bytes = rest.substr(4, 255);
        command.bytes.assign(bytes.begin(), bytes.end());
        checkAll(command, seed);
        return 0;
    }

    viewer::ControlFile file;
    file.parse(rest);
    for (int d = 0; d < file.count(); ++d) {
        const viewer::ControlDevice& device = file.device(d);
        if (device.name.size() > size_t(viewer::kMaxDeviceName))
            __builtin_trap();
        checkAll(device.power, seed);
        for (const viewer::ControlCommand& command : device.commands) {
            if (command.count() > 255)
                __builtin_trap();
            checkAll(command, seed);
        }
    }
    return 0;
}
