#include "settings/records/StatusMessages.h"

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/StatusTextNotice.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{
klhelper::BCommand BuildStatusCommand(std::int32_t mode, const std::string& textId,
                                      const std::wstring& first, const std::wstring& second)
{
    return klhelper::statustext::MakeCommand(static_cast<std::uint32_t>(mode),
                                             klhelper::Utf8ToWString(textId), first, second);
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
