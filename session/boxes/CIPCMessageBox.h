#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "core/threads/CEvent.h"
#include "settings/records/IMessageBox.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// A message box that the interface process shows on behalf of code that may
// run outside it: every setting is only recorded, and showing sends one
// request (type 4, class 1) over the IPC link to the interface, which shows
// a real box and answers (type 10) with the pressed button. The proxy then
// runs that button's callback and hands the answer to a waiting ShowModal or
// to the result callback; it can be shown again afterwards.
//
// Threads: Show, ShowModal, ShowModalAsync and Close run on the caller's
// thread; ShowModal blocks until the answer, so never call it on the
// interface's main thread. The answer, the button callbacks and the result
// callback run on the thread on which the link delivers responses (the
// sending thread itself when the interface is this process). Each request
// keeps the box alive until its answer. Always owned by a shared pointer.
class CIPCMessageBox : public IMessageBox, public std::enable_shared_from_this<CIPCMessageBox>
{
public:
    // A box of category 1 with the next process-wide box ID, the title and
    // message identifiers, the buttons of the four kinds (0: none) and the
    // count-down.
    static std::shared_ptr<CIPCMessageBox> Create(const std::wstring& titleId,
                                                  const std::wstring& messageId, int kind1,
                                                  int kind2, int kind3, int kind4, int timerSeconds,
                                                  MessageBoxButton timerButton);
    CIPCMessageBox();
    ~CIPCMessageBox() override;

    void SetTitle(const std::wstring& title) override;
    void SetTitleID(const std::wstring& stringId) override;
    void SetMessage(const std::wstring& message) override;
    void SetMessageID(const std::wstring& stringId) override;
    void SetReplacements(const std::vector<std::wstring>& replacements) override;
    void AddReplacement(const std::wstring& replacement) override;
    void SetIcon(int icon) override { m_icon = icon; }
    void SetButton1(const std::wstring& text, ButtonCallback callback) override;
    void SetButton1ID(const std::wstring& stringId, ButtonCallback callback) override;
    void SetButton2(const std::wstring& text, ButtonCallback callback) override;
    void SetButton2ID(const std::wstring& stringId, ButtonCallback callback) override;
    void SetButton3(const std::wstring& text, ButtonCallback callback) override;
    void SetButton3ID(const std::wstring& stringId, ButtonCallback callback) override;
    void SetButton4(const std::wstring& text, ButtonCallback callback) override;
    void SetButton4ID(const std::wstring& stringId, ButtonCallback callback) override;
    void SetFocusButton(int button) override { m_focusButton = button; }
    void SetExtraValue(int value) override { m_extraValue = value; }
    void SetSuppressionKey(const std::wstring& settingsKey) override;
    void SetSuppressionButton(const std::wstring& title, bool initialState) override;
    void SetDefaultTimer(MessageBoxButton button) override;
    void SetTimer(int seconds, MessageBoxButton button) override;
    void SetBlockRemoteInput(bool block) override { m_blockRemoteInput = block; }
    void SetSound(int sound) override { m_sound = sound; }
    // Sends without blocking the interface's window, only when an interface
    // process is among the connected peers.
    void Show() override;
    // The count-down button (else -1) at once when no interface can be
    // reached; otherwise the answer, -1 when the link timed the request out
    // or cancelled it.
    MessageBoxButton ShowModal() override;
    void ShowModalAsync(ResultCallback callback) override;
    // Asks the interface to close the box; the request itself ends only with
    // its answer or the link's cancellation.
    void Close() override;
    // Whether a request waits for its answer.
    bool IsVisible() const override { return m_waiting; }

    // The show request as it goes to the interface (without the link's own
    // parameters); `modal` is parameter 1.
    klhelper::BCommand BuildShowRequest(bool modal) const;
    // The response callback of every show request.
    void MessageboxResponse(const klhelper::BCommand& answer,
                            ISettingsIpcEndpoint::ResponseResult result);

private:
    struct Button
    {
        std::wstring text;
        std::wstring stringId;
        ButtonCallback callback;
    };

    // The interface is this process or among the connected peers.
    static bool CanReachInterface(const std::shared_ptr<ISettingsIpcEndpoint>& endpoint);
    void SetButtonText(int index, const std::wstring& text, ButtonCallback callback);
    void SetButtonID(int index, const std::wstring& stringId, ButtonCallback callback);
    void SendShowRequest(const std::shared_ptr<ISettingsIpcEndpoint>& endpoint, bool modal);

    std::wstring m_title;
    std::wstring m_titleId;
    std::wstring m_message;
    std::wstring m_messageId;
    int m_sound = 0;
    std::vector<std::wstring> m_replacements;
    int m_icon = 0;
    std::array<Button, 4> m_buttons;
    int m_timerSeconds = 0;
    MessageBoxButton m_timerButton = kNoAnswer;
    int m_focusButton = -1;
    int m_extraValue = -1;
    std::wstring m_suppressionKey;
    std::wstring m_suppressionTitle;
    bool m_suppressionState = false;
    bool m_blockRemoteInput = false;

    klhelper::CEvent m_answered{true};
    std::atomic<MessageBoxButton> m_answer{kNoAnswer};
    std::mutex m_callbackMutex;
    ResultCallback m_resultCallback;
    std::atomic<bool> m_waiting{false};
};

}  // namespace klshared
