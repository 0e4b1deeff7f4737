#include "settings/records/StatusMessages.h"

#include <array>

#include "core/bytes/ValueSerialization.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/StatusTextNotice.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{
klhelper::BCommand BuildStatusCommand(std::int32_t mode, const std::string& textId,
                                      const std::wstring& first, const std::wstring& second)
{
    klhelper::BCommand command(klhelper::statustext::kType, klhelper::statustext::kClass, nullptr);
    command.AddParam(klhelper::statustext::kParamTextId, klhelper::Utf8ToWString(textId));
    command.AddParam(klhelper::statustext::kParamFirst, first);
    command.AddParam(klhelper::statustext::kParamSecond, second);
    std::array<std::uint8_t, 4> modeBytes{};
    klhelper::WriteLE32(modeBytes.data(), static_cast<std::uint32_t>(mode));
    command.AddParam(klhelper::statustext::kParamKind, modeBytes.data(),
                     static_cast<std::int32_t>(modeBytes.size()));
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
