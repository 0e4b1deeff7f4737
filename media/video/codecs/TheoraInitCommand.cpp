/*
 * Packs the size and the three header packets of a Theora stream into an init command and unpacks
 * them again. Write and Read share the parameter numbers, and a header's position in the array
 * sets its number, so the array's order is part of the wire format. Read compares neither the
 * routing, the version nor the codec type with what Write puts there.
 */
#include "media/video/codecs/TheoraInitCommand.h"

#include "core/wire/BCommand.h"
#include "media/video/codecs/IVideoCodec.h"

namespace klmultimedia
{

std::shared_ptr<klhelper::BCommand> TheoraInitParameters::Write() const
{
    auto command = std::make_shared<klhelper::BCommand>(IVideoCodec::kInitCommandType,
                                                        kSessionCommandClass, nullptr);
    command->AddParamUInt(kParamRouting, kRoutingValue);
    // Low byte first whatever the host's byte order: version 1 travels as the bytes 1, 0.
    const std::uint8_t version[2] = {static_cast<std::uint8_t>(kVersionValue & 0xff),
                                     static_cast<std::uint8_t>(kVersionValue >> 8)};
    command->AddParam(kParamVersion, version, 2);
    command->AddParamUInt(IVideoCodec::kParamCodecType,
                          static_cast<std::uint32_t>(IVideoCodec::kCodecTypeTheora));
    command->AddParamUInt(kParamWidth, static_cast<std::uint32_t>(width));
    command->AddParamUInt(kParamHeight, static_cast<std::uint32_t>(height));
    for (std::size_t index = 0; index < headers.size(); ++index)
    {
        // A left-out header does not shift the others: with headers[1] empty, 10 and 12 are
        // written.
        if (!headers[index].Empty())
        {
            command->AddParam(static_cast<std::uint8_t>(kParamFirstHeader + index), headers[index]);
        }
    }
    return command;
}

TheoraInitParameters TheoraInitParameters::Read(const klhelper::BCommand& command)
{
    TheoraInitParameters parameters;
    parameters.width = command.GetParamInt(kParamWidth).second;
    parameters.height = command.GetParamInt(kParamHeight).second;
    for (std::size_t index = 0; index < parameters.headers.size(); ++index)
    {
        parameters.headers[index] =
            command.GetParam(static_cast<std::uint8_t>(kParamFirstHeader + index));
    }
    return parameters;
}

}  // namespace klmultimedia
