#include "gui/contacts/send/BuddyCommandValues.h"

#include "core/errors/CException.h"
#include "core/wire/BCommandValues.h"
#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/account/requests/ServerErrorTexts.h"

namespace klgui
{
namespace BuddyValues
{

namespace
{

klhelper::ByteArrayTuple UInt32Bytes(std::uint32_t value)
{
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return klhelper::ByteArrayTuple::Copy(bytes, sizeof bytes);
}

std::uint32_t UInt32Of(const klhelper::ByteArrayTuple& element)
{
    if (element.length != 4 || !element.data)
    {
        throw klhelper::CException("BuddyValues: a number list element is not 4 bytes");
    }
    const std::uint8_t* bytes = element.Data();
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A list of a kind; a malformed list (or element) reads as empty.
template <typename Converter>
auto ReadList(const klhelper::BCommand& command, std::uint8_t number, Converter convert)
    -> decltype(command.GetParamVector(number, convert).second)
{
    try
    {
        return command.GetParamVector(number, convert).second;
    }
    catch (const klhelper::CException&)
    {
        return {};
    }
}

}  // namespace

std::uint32_t ReadUInt(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamUInt(number);
    return value.first == 4 ? value.second : 0;
}

void AddUInt(klhelper::BCommand& command, std::uint8_t number, std::uint32_t value)
{
    command.AddParamUInt(number, value);
}

bool ReadFlag(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamBool(number);
    return value.first == 1 && value.second;
}

void AddFlag(klhelper::BCommand& command, std::uint8_t number, bool value)
{
    klhelper::AddParamUInt8(command, number, value ? 1 : 0);
}

std::wstring ReadText(const klhelper::BCommand& command, std::uint8_t number)
{
    return command.GetParamString(number).second;
}

void AddText(klhelper::BCommand& command, std::uint8_t number, const std::wstring& text)
{
    command.AddParam(number, text);
}

std::string ReadNarrowText(const klhelper::BCommand& command, std::uint8_t number)
{
    return command.GetParamStringA(number).second;
}

void AddNarrowText(klhelper::BCommand& command, std::uint8_t number, const std::string& text)
{
    command.AddParam(number, text);
}

klhelper::ByteArrayTuple ReadBlock(const klhelper::BCommand& command, std::uint8_t number)
{
    return command.GetParam(number);
}

void AddBlock(klhelper::BCommand& command, std::uint8_t number,
              const klhelper::ByteArrayTuple& block)
{
    if (!block.Empty())
    {
        command.AddParam(number, block);
    }
}

std::vector<std::uint32_t> ReadNumberList(const klhelper::BCommand& command, std::uint8_t number)
{
    return ReadList(command, number, UInt32Of);
}

void AddNumberList(klhelper::BCommand& command, std::uint8_t number,
                   const std::vector<std::uint32_t>& values)
{
    command.SetParamVector(number, values, UInt32Bytes);
}

std::vector<std::wstring> ReadTextList(const klhelper::BCommand& command, std::uint8_t number)
{
    return command.GetParamVectorOfString(number).second;
}

void AddTextList(klhelper::BCommand& command, std::uint8_t number,
                 const std::vector<std::wstring>& texts)
{
    command.SetParamVectorOfString(number, texts);
}

std::vector<klhelper::ByteArrayTuple> ReadBlockList(const klhelper::BCommand& command,
                                                    std::uint8_t number)
{
    return ReadList(command, number,
                    [](const klhelper::ByteArrayTuple& element) { return element; });
}

void AddBlockList(klhelper::BCommand& command, std::uint8_t number,
                  const std::vector<klhelper::ByteArrayTuple>& blocks)
{
    command.SetParamVector(number, blocks,
                           [](const klhelper::ByteArrayTuple& element) { return element; });
}

std::vector<bool> ReadFlagList(const klhelper::BCommand& command, std::uint8_t number)
{
    return ReadList(command, number, klhelper::BCommand::DeserializeBool);
}

void AddFlagList(klhelper::BCommand& command, std::uint8_t number, const std::vector<bool>& flags)
{
    command.SetParamVector(number, flags,
                           [](bool flag)
                           {
                               const std::uint8_t byte = flag ? 1 : 0;
                               return klhelper::ByteArrayTuple::Copy(&byte, 1);
                           });
}

void AddConnectionProperties(klhelper::BCommand& command,
                             const klbuddytypes::ConnectionProperties& properties)
{
    for (const std::uint8_t number : kConnectionPropertyOrder)
    {
        const std::uint32_t value = properties.Get(number);
        if (value != 0)
        {
            command.AddParamUInt(number, value);
        }
    }
}

klbuddytypes::ConnectionProperties ReadConnectionProperties(const klhelper::BCommand& command)
{
    klbuddytypes::ConnectionProperties properties;
    for (const std::uint8_t number : kConnectionPropertyOrder)
    {
        properties.Set(number, ReadUInt(command, number));
    }
    return properties;
}

std::wstring ReadResponseText(const klhelper::BCommand& response)
{
    const std::uint32_t message = ReadUInt(response, BuddyCommand::Param::kServerMessage);
    if (message >= static_cast<std::uint32_t>(klguibackend::Detail::kFirstServerErrorWithText) &&
        message <= static_cast<std::uint32_t>(klguibackend::Detail::kLastServerErrorWithText))
    {
        return klguibackend::Detail::ServerErrorText(static_cast<int>(message));
    }
    return ReadText(response, BuddyCommand::Param::kErrorText);
}

}  // namespace BuddyValues
}  // namespace klgui
