#include "session/boxes/CIPCMessageBox.h"

#include "core/logging/Logging.h"
#include "core/text/LocalisedText.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klshared
{
namespace
{
namespace boxfields = klhelper::ipccontrol::messagebox;
constexpr std::uint8_t kBoxCommandType = klhelper::ipclink::Control_MessageBox;
constexpr std::uint8_t kControlClass = klhelper::ipclink::ClassControl;
constexpr std::uint32_t kInterfaceMask = ISettingsIpcEndpoint::kInterfaceProcessType;

std::atomic<int> g_boxCounter{0};

void AddText(klhelper::BCommand& command, std::uint8_t number, const std::wstring& text)
{
    command.AddParam(number, text);
}

void AddFlag(klhelper::BCommand& command, std::uint8_t number, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(number, &byte, 1);
}
}  // namespace

std::shared_ptr<CIPCMessageBox> CIPCMessageBox::Create(const std::wstring& titleId,
                                                       const std::wstring& messageId, int kind1,
                                                       int kind2, int kind3, int kind4,
                                                       int timerSeconds,
                                                       MessageBoxButton timerButton)
{
    auto box = std::make_shared<CIPCMessageBox>();
    box->SetTitleID(titleId);
    box->SetMessageID(messageId);
    box->SetCategory(CategoryShownByOtherProcess);
    box->SetID(++g_boxCounter);
    const int kinds[] = {kind1, kind2, kind3, kind4};
    for (int index = 0; index < 4; ++index)
    {
        if (kinds[index] != MBBtnNone)
        {
            box->SetButton(index, GetMessageBoxButtonText(kinds[index], klhelper::LocalisedText),
                           nullptr);
        }
    }
    box->SetTimer(timerSeconds, timerButton);
    return box;
}

CIPCMessageBox::CIPCMessageBox() = default;
CIPCMessageBox::~CIPCMessageBox() = default;

void CIPCMessageBox::SetTitle(const std::wstring& title)
{
    m_title = title;
    m_titleId.clear();
}

void CIPCMessageBox::SetTitleID(const std::wstring& stringId)
{
    m_titleId = stringId;
    m_title.clear();
}

void CIPCMessageBox::SetMessage(const std::wstring& message)
{
    m_message = message;
    m_messageId.clear();
}

void CIPCMessageBox::SetMessageID(const std::wstring& stringId)
{
    m_messageId = stringId;
    m_message.clear();
}

void CIPCMessageBox::SetReplacements(const std::vector<std::wstring>& replacements)
{
    m_replacements = replacements;
}

void CIPCMessageBox::AddReplacement(const std::wstring& replacement)
{
    m_replacements.push_back(replacement);
}

void CIPCMessageBox::SetButtonText(int index, const std::wstring& text, ButtonCallback callback)
{
    Button& button = m_buttons[static_cast<std::size_t>(index)];
    button.text = text;
    button.stringId.clear();
    button.callback = std::move(callback);
}

void CIPCMessageBox::SetButtonID(int index, const std::wstring& stringId, ButtonCallback callback)
{
    Button& button = m_buttons[static_cast<std::size_t>(index)];
    button.stringId = stringId;
    button.text.clear();
    button.callback = std::move(callback);
}

void CIPCMessageBox::SetButton1(const std::wstring& text, ButtonCallback callback)
{
    SetButtonText(0, text, std::move(callback));
}
void CIPCMessageBox::SetButton1ID(const std::wstring& stringId, ButtonCallback callback)
{
    SetButtonID(0, stringId, std::move(callback));
}
void CIPCMessageBox::SetButton2(const std::wstring& text, ButtonCallback callback)
{
    SetButtonText(1, text, std::move(callback));
}
void CIPCMessageBox::SetButton2ID(const std::wstring& stringId, ButtonCallback callback)
{
    SetButtonID(1, stringId, std::move(callback));
}
void CIPCMessageBox::SetButton3(const std::wstring& text, ButtonCallback callback)
{
    SetButtonText(2, text, std::move(callback));
}
void CIPCMessageBox::SetButton3ID(const std::wstring& stringId, ButtonCallback callback)
{
    SetButtonID(2, stringId, std::move(callback));
}
void CIPCMessageBox::SetButton4(const std::wstring& text, ButtonCallback callback)
{
    SetButtonText(3, text, std::move(callback));
}
void CIPCMessageBox::SetButton4ID(const std::wstring& stringId, ButtonCallback callback)
{
    SetButtonID(3, stringId, std::move(callback));
}

void CIPCMessageBox::SetSuppressionKey(const std::wstring& settingsKey)
{
    m_suppressionKey = settingsKey;
}

void CIPCMessageBox::SetSuppressionButton(const std::wstring& title, bool initialState)
{
    m_suppressionTitle = title;
    m_suppressionState = initialState;
}

void CIPCMessageBox::SetDefaultTimer(MessageBoxButton button)
{
    const std::shared_ptr<UserSettings> settings = GetUserSettings();
    SetTimer(settings ? settings->GetInt(L"MsgBoxDefaultTimeout") : 0, button);
}

void CIPCMessageBox::SetTimer(int seconds, MessageBoxButton button)
{
    m_timerSeconds = seconds;
    m_timerButton = button;
}

klhelper::BCommand CIPCMessageBox::BuildShowRequest(bool modal) const
{
    klhelper::BCommand command(kBoxCommandType, kControlClass, nullptr);
    command.AddParamUInt(boxfields::kBoxId, static_cast<std::uint32_t>(GetID()));
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    command.AddParamUInt(boxfields::kAnswerMask, endpoint ? endpoint->GetOwnProcessType() : 0);
    AddFlag(command, boxfields::kModal, modal);
    if (!m_titleId.empty())
    {
        AddText(command, boxfields::kTitleId, m_titleId);
    }
    else
    {
        AddText(command, boxfields::kTitle, m_title);
    }
    if (!m_messageId.empty())
    {
        AddText(command, boxfields::kMessageId, m_messageId);
    }
    else
    {
        AddText(command, boxfields::kMessage, m_message);
    }
    command.AddParamUInt(boxfields::kSound, static_cast<std::uint32_t>(m_sound));
    if (!m_replacements.empty())
    {
        command.SetParamVectorOfString(boxfields::kReplacements, m_replacements);
    }
    command.AddParamUInt(boxfields::kIcon, static_cast<std::uint32_t>(m_icon));
    command.AddParamUInt(boxfields::kAccountId, static_cast<std::uint32_t>(GetAccountID()));
    command.AddParam(boxfields::kImageAddress, GetImageURL());
    for (std::size_t index = 0; index < m_buttons.size(); ++index)
    {
        const Button& button = m_buttons[index];
        if (!button.text.empty())
        {
            AddText(command, static_cast<std::uint8_t>(boxfields::kFirstButtonText + index),
                    button.text);
        }
        else if (!button.stringId.empty())
        {
            AddText(command, static_cast<std::uint8_t>(boxfields::kFirstButtonId + index),
                    button.stringId);
        }
    }
    if (m_focusButton != -1)
    {
        command.AddParamUInt(boxfields::kFocusButton, static_cast<std::uint32_t>(m_focusButton));
    }
    if (m_extraValue != -1)
    {
        command.AddParamUInt(boxfields::kExtraValue, static_cast<std::uint32_t>(m_extraValue));
    }
    if (m_timerSeconds != 0)
    {
        command.AddParamUInt(boxfields::kCountdown, static_cast<std::uint32_t>(m_timerSeconds));
        command.AddParamUInt(boxfields::kCountdownButton,
                             static_cast<std::uint32_t>(m_timerButton));
    }
    if (m_blockRemoteInput)
    {
        AddFlag(command, boxfields::kBlockRemoteInput, true);
    }
    if (!m_suppressionKey.empty())
    {
        AddText(command, boxfields::kSuppressionKey, m_suppressionKey);
    }
    if (!m_suppressionTitle.empty())
    {
        AddText(command, boxfields::kSuppressionTitle, m_suppressionTitle);
    }
    if (m_suppressionState)
    {
        AddFlag(command, boxfields::kSuppressionChecked, true);
    }
    return command;
}

bool CIPCMessageBox::CanReachInterface(const std::shared_ptr<ISettingsIpcEndpoint>& endpoint)
{
    return endpoint && (endpoint->GetOwnProcessType() == kInterfaceMask ||
                        (endpoint->GetConnectedPeerTypes() & kInterfaceMask) != 0);
}

void CIPCMessageBox::SendShowRequest(const std::shared_ptr<ISettingsIpcEndpoint>& endpoint,
                                     bool modal)
{
    // Throws the bad weak pointer exception, before anything is sent, for a
    // box that no shared pointer owns: the request must keep it alive.
    const std::shared_ptr<CIPCMessageBox> self = shared_from_this();
    const klhelper::BCommand request = BuildShowRequest(modal);
    // Waiting is marked before the request leaves: the interface of this
    // same process may answer before the send returns.
    SetDone(false);
    m_waiting = true;
    // Registered under the interface's type, so that the link releases the
    // request when that interface disconnects or the link shuts down.
    endpoint->SendCommandWithResponse(
        request, kInterfaceMask,
        [self](const klhelper::BCommand& answer, ISettingsIpcEndpoint::ResponseResult result)
        { self->MessageboxResponse(answer, result); },
        0);
}

void CIPCMessageBox::Show()
{
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    // As for a modal box: the interface itself shows the boxes of its own
    // logins (a partner's message, a refusal).
    if (CanReachInterface(endpoint))
    {
        SendShowRequest(endpoint, false);
        return;
    }
    // Nobody can answer: the box is not shown, which the log must tell.
    klhelper::Log(L"CIPCMessageBox::Show(): no interface process connected, box not shown",
                  klhelper::LogLevelWarning);
}

IMessageBox::MessageBoxButton CIPCMessageBox::ShowModal()
{
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    if (!CanReachInterface(endpoint))
    {
        return m_timerSeconds != 0 ? m_timerButton : kNoAnswer;
    }
    // Before the send: an answer delivered during it must not be overwritten.
    m_answer = kNoAnswer;
    m_answered.Reset();
    SendShowRequest(endpoint, true);
    m_answered.Wait();
    return m_answer;
}

void CIPCMessageBox::ShowModalAsync(ResultCallback callback)
{
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        m_resultCallback = callback;
    }
    const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint();
    if (CanReachInterface(endpoint))
    {
        SendShowRequest(endpoint, true);
        return;
    }
    if (callback)
    {
        if (m_timerSeconds != 0)
        {
            callback(m_timerButton, true);
        }
        else
        {
            callback(kNoAnswer, false);
        }
    }
}

void CIPCMessageBox::Close()
{
    klhelper::BCommand command(kBoxCommandType, kControlClass, nullptr);
    command.AddParamUInt(boxfields::kBoxId, static_cast<std::uint32_t>(GetID()));
    AddFlag(command, boxfields::kClose, true);
    if (const std::shared_ptr<ISettingsIpcEndpoint> endpoint = GetSettingsIpcEndpoint())
    {
        endpoint->SendCommand(command, kInterfaceMask);
    }
}

void CIPCMessageBox::MessageboxResponse(const klhelper::BCommand& answer,
                                        ISettingsIpcEndpoint::ResponseResult result)
{
    MessageBoxButton button = kNoAnswer;
    bool timedOut = false;
    if (result == ISettingsIpcEndpoint::ResponseCancelled)
    {
        klhelper::Log(L"CIPCMessageBox::MessageboxResponse() canceled", klhelper::LogLevelInfo);
    }
    else if (result == ISettingsIpcEndpoint::ResponseTimedOut)
    {
        klhelper::Log(L"CIPCMessageBox::MessageboxResponse() timeout", klhelper::LogLevelInfo);
        timedOut = true;
    }
    else
    {
        button = answer.GetParamInt(boxfields::kAnswerButton).second;
        if (button >= 0 && button <= 3)
        {
            const ButtonCallback& callback = m_buttons[static_cast<std::size_t>(button)].callback;
            if (callback)
            {
                callback();
            }
        }
    }
    m_answer = button;
    ResultCallback resultCallback;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        resultCallback = m_resultCallback;
    }
    // The box is idle again before anyone hears the answer, so that a
    // listener may show it once more.
    m_waiting = false;
    SetDone(true);
    if (resultCallback)
    {
        resultCallback(button, timedOut);
    }
    // Also after a result callback: a ShowModal that follows an earlier
    // ShowModalAsync waits here too and would never be released otherwise.
    m_answered.Set(1);
}

}  // namespace klshared
