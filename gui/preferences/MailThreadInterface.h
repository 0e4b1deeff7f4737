#pragma once

#include <string>

#include "app/boxes/KLSingleton.h"

// Composes e-mail messages in the user's mail program.
class MailThreadInterface : public KLSingleton<MailThreadInterface>
{
public:
    // This platform has no mail program to hand a message to: each call logs
    // that nothing was composed and answers false.
    bool ComposeRemoteControlInvitation();
    bool ComposeMessage(const std::wstring& subject, const std::wstring& content,
                        const std::wstring& caption, const std::wstring& recipient = L"");
};
