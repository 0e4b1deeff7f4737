#include "gui/widgets/audioconference/ConferenceCallCommand.h"

#include <exception>

#include "core/wire/BCommand.h"
#include "session/connect/ConferencePhoneNumberWire.h"

namespace klgui
{

namespace
{

std::optional<std::uint32_t> ReadUInt(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto value = command.GetParamUInt(number);
    return value.first != 0 ? std::optional<std::uint32_t>(value.second) : std::nullopt;
}

// A text parameter; none when absent or not a terminated UTF-16 text.
std::optional<std::wstring> ReadText(const klhelper::BCommand& command, std::uint8_t number)
{
    if (!command.HasParam(number))
    {
        return std::nullopt;
    }
    const auto value = command.GetParamString(number, true);
    return value.first != 0 ? std::optional<std::wstring>(value.second) : std::nullopt;
}

}  // namespace

klhelper::BCommand conference_command::Make()
{
    return klhelper::BCommand(kType, kRouting);
}

ConferenceCallCommand ReadConferenceCallCommand(const klhelper::BCommand& command)
{
    using namespace conference_command;
    ConferenceCallCommand read;
    const auto askNumber = command.GetParamBool(kParamAskSessionNumber);
    read.askSessionNumber = askNumber.first != 0 && askNumber.second;
    const auto askList = command.GetParamBool(kParamAskTelephoneList);
    read.askTelephoneList = askList.first != 0 && askList.second;
    read.status = ReadUInt(command, kParamStatus);
    read.sessionNumber = ReadText(command, kParamSessionNumber);
    read.customText = ReadText(command, kParamCustomText);
    read.selection = ReadUInt(command, kParamSelection);
    read.mainMode = ReadUInt(command, kParamMainMode);
    try
    {
        klshared::ReadConferencePhoneListParam(command, kParamTelephoneList, read.telephoneList);
    }
    catch (const std::exception&)
    {
        read.telephoneList.clear();
        read.telephoneListMalformed = true;
    }
    return read;
}

}  // namespace klgui
