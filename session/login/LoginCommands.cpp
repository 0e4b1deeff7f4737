/*
 * Builds and reads the login commands both ends exchange. Builders start from CreateLoginCommand,
 * which stamps the type and the login class, and then add numbered parameters. Readers check a
 * parameter's length before touching its bytes, because that length comes from the partner, and
 * report a misfit through their result.
 */
#include "session/login/LoginCommands.h"

#include <cstdio>
#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"

namespace klshared
{
namespace login
{

klhelper::BCommand CreateLoginCommand(LoginCommandType type)
{
    return klhelper::BCommand(type, kLoginCommandClass, nullptr);
}

bool IsLoginCommand(const klhelper::BCommand& command, LoginCommandType type)
{
    // Both halves of the returned pair must match, so the class value alone is not enough.
    return command.GetCommandType() == type &&
           command.GetParamUChar(klhelper::BCommand::kParamCommandClass) ==
               std::make_pair(1u, kLoginCommandClass);
}

bool IsCancel(const klhelper::BCommand& command)
{
    return IsLoginCommand(command, KLCmdAuthenticate) && command.GetParamBool(auth::kCancel).second;
}

std::string FormatVersionText(int major, int minor)
{
    char text[32] = {};
    // Three digits are a minimum: 10 and 0 give the ten characters "KL 010.000". The resize below
    // then pads with zero bytes, or cuts a longer text, to exactly twelve.
    std::snprintf(text, sizeof(text), "KL %03d.%03d", major, minor);
    std::string padded(text);
    padded.resize(version::kTextLength, '\0');
    return padded;
}

klhelper::BCommand CreateVersionCommand()
{
    klhelper::BCommand command = CreateLoginCommand(KLCmdNegotiateVersion);
    const std::string text = FormatVersionText(version::kOwnMajor, version::kOwnMinor);
    // The explicit size sends the zero padding too; without it ParseVersionCommand would report
    // WrongLength.
    command.AddParam(version::kText, text.data(), static_cast<std::int32_t>(text.size()));
    return command;
}

PartnerVersion ParseVersionCommand(const klhelper::BCommand& command)
{
    PartnerVersion parsed;
    const klhelper::ByteArrayTuple bytes = command.GetParam(version::kText);
    if (bytes.Length() != version::kTextLength)
    {
        parsed.result = VersionParse::WrongLength;
        return parsed;
    }
    // Zero after the twelve bytes, so the scan cannot run past them.
    char text[16] = {};
    std::memcpy(text, bytes.Data(), version::kTextLength);
    parsed.text = text;
    int major = 0;
    int minor = 0;
    // Both numbers must convert, so "KL 10" fails. Leading zeros are harmless because %d reads
    // decimal: "010" is 10. On failure the result keeps its zero numbers.
    if (std::sscanf(text, "KL %3d.%3d", &major, &minor) == 2)
    {
        parsed.result = VersionParse::Parsed;
        parsed.major = major;
        parsed.minor = minor;
    }
    else if (std::strncmp(text, "RFB", 3) == 0)
    {
        parsed.result = VersionParse::OldPartner;
    }
    else
    {
        parsed.result = VersionParse::Unknown;
    }
    return parsed;
}

void SetAcceptedTypes(klhelper::BCommand& command, const std::vector<std::uint32_t>& types)
{
    if (types.empty())
    {
        return;
    }
    std::vector<std::uint8_t> bytes(types.size() * 4);
    for (std::size_t index = 0; index < types.size(); ++index)
    {
        // The types 1 and 5 become 01 00 00 00 05 00 00 00, whatever the byte order of the
        // machine.
        klhelper::WriteLE32(bytes.data() + index * 4, types[index]);
    }
    command.AddParam(auth::kAcceptedTypes, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

std::vector<std::uint32_t> GetAcceptedTypes(const klhelper::BCommand& command)
{
    const klhelper::ByteArrayTuple bytes = command.GetParam(auth::kAcceptedTypes);
    std::vector<std::uint32_t> types;
    // Six bytes give an empty list, not one type and a remainder. The loop depends on this check
    // to read four whole bytes at each offset.
    if (bytes.Length() % 4 != 0)
    {
        return types;
    }
    for (std::uint32_t offset = 0; offset < bytes.Length(); offset += 4)
    {
        types.push_back(klhelper::ReadLE32(bytes.Data() + offset));
    }
    return types;
}

void AddBool(klhelper::BCommand& command, std::uint8_t number, bool value)
{
    // Converted by hand so that the parameter is one byte of exactly 0 or 1.
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(number, &byte, 1);
}

}  // namespace login
}  // namespace klshared
