#include "settings/records/StatusMessages.h"

#include <array>

#include "core/bytes/ValueSerialization.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{
namespace
{
constexpr std::uint8_t kStatusCommandType = 7;
constexpr std::uint8_t kStatusCommandClass = 1;
constexpr std::uint8_t kTextIdParameter = 1;
constexpr std::uint8_t kModeParameter = 2;
constexpr std::uint8_t kFirstTextParameter = 3;
constexpr std::uint8_t kSecondTextParameter = 4;
}  // namespace

klhelper::BCommand BuildStatusCommand(std::int32_t mode, const std::string& textId,
                                      const std::wstring& first, const std::wstring& second)
{
    klhelper::BCommand command(kStatusCommandType, kStatusCommandClass, nullptr);
    command.AddParam(kTextIdParameter, klhelper::Utf8ToWString(textId));
    command.AddParam(kFirstTextParameter, first);
    command.AddParam(kSecondTextParameter, second);
    std::array<std::uint8_t, 4> modeBytes{};
    klhelper::WriteLE32(modeBytes.data(), static_cast<std::uint32_t>(mode));
    command.AddParam(kModeParameter, modeBytes.data(), static_cast<std::int32_t>(modeBytes.size()));
    return command;
}

void PostStatusMessage(std::int32_t mode, const std::string& textId, const std::wstring& first,
                       const std::wstring& second)
{
    const std::shared_ptr<klshared::ISettingsIpcEndpoint> endpoint =
        klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        return;
    }
    endpoint->SendCommand(BuildStatusCommand(mode, textId, first, second),
                          klshared::ISettingsIpcEndpoint::kInterfaceProcessType);
}

void PostStatusInfo(const std::string& textId, const std::wstring& first,
                    const std::wstring& second)
{
    PostStatusMessage(StatusMessageInfo, textId, first, second);
}

void PostStatusProgress(const std::string& textId, const std::wstring& first,
                        const std::wstring& second)
{
    PostStatusMessage(StatusMessageProgress, textId, first, second);
}

void PostStatusError(const std::string& textId, const std::wstring& first,
                     const std::wstring& second)
{
    PostStatusMessage(StatusMessageError, textId, first, second);
}

void PostStatusMode3(const std::string& textId, const std::wstring& first,
                     const std::wstring& second)
{
    PostStatusMessage(StatusMessageMode3, textId, first, second);
}

}  // namespace klshared
