#include "gui/preferences/MailThreadInterface.h"

#include "core/logging/Logging.h"

bool MailThreadInterface::ComposeRemoteControlInvitation()
{
    klhelper::Log(L"MailThreadInterface: no mail program; invitation not composed",
                  klhelper::LogLevelWarning);
    return false;
}

bool MailThreadInterface::ComposeMessage(const std::wstring& subject, const std::wstring&,
                                         const std::wstring&, const std::wstring&)
{
    klhelper::Log(
        klhelper::LogFormat(L"MailThreadInterface: no mail program; %1% not composed") % subject,
        klhelper::LogLevelWarning);
    return false;
}
