#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace klshared
{

// The one interface through which the system builds and shows a message
// box: title, message with placeholders, up to four buttons with their own
// callbacks, a count-down that answers on the user's behalf, a suppression
// check box kept under a settings key, a sound, and blocking of the
// partner's input while the box is open. The interface process shows boxes
// in its windows; code outside it uses the proxy that asks the interface
// over the IPC link.
//
// The settings are not locked: set them before the box is shown. Which
// thread shows and answers is the implementation's (see each class).
class IMessageBox
{
public:
    // The answer of a box: 0 to 3 the first to fourth button, -1 no answer
    // (not shown, timed out or cancelled).
    using MessageBoxButton = int;
    static constexpr MessageBoxButton kNoAnswer = -1;

    // Standard button kinds, for boxes built from kinds rather than texts.
    enum MBBtn : int
    {
        MBBtnNone = 0,
        MBBtnOK = 1,
        MBBtnCancel = 2,
        MBBtnAllow = 3,
        MBBtnDeny = 4
    };

    // Who owns a box; 1 marks a box that exists because of an IPC request.
    enum Category : int
    {
        CategoryOther = 0,
        CategoryShownByOtherProcess = 1,
        CategorySessionList = 2,
        CategoryInvitation = 3
    };

    using ButtonCallback = std::function<void()>;
    // The answer and whether the request timed out.
    using ResultCallback = std::function<void(MessageBoxButton, bool)>;

    IMessageBox() = default;
    virtual ~IMessageBox() = default;
    IMessageBox(const IMessageBox&) = delete;
    IMessageBox& operator=(const IMessageBox&) = delete;

    virtual void SetTitle(const std::wstring& title) = 0;
    virtual void SetTitleID(const std::wstring& stringId) = 0;
    virtual void SetMessage(const std::wstring& message) = 0;
    virtual void SetMessageID(const std::wstring& stringId) = 0;
    virtual void SetReplacements(const std::vector<std::wstring>& replacements) = 0;
    virtual void AddReplacement(const std::wstring& replacement) = 0;
    // 4: the picture of the account given by SetAccountID.
    virtual void SetIcon(int icon) = 0;
    virtual void SetAccountID(int accountID) { m_accountID = accountID; }
    virtual void SetImageURL(const std::string& url) { m_imageURL = url; }
    // Index 0 to 3; other indexes are ignored.
    virtual void SetButton(int index, const std::wstring& text, ButtonCallback callback);
    virtual void SetButton1(const std::wstring& text, ButtonCallback callback) = 0;
    virtual void SetButton1ID(const std::wstring& stringId, ButtonCallback callback) = 0;
    virtual void SetButton2(const std::wstring& text, ButtonCallback callback) = 0;
    virtual void SetButton2ID(const std::wstring& stringId, ButtonCallback callback) = 0;
    virtual void SetButton3(const std::wstring& text, ButtonCallback callback) = 0;
    virtual void SetButton3ID(const std::wstring& stringId, ButtonCallback callback) = 0;
    virtual void SetButton4(const std::wstring& text, ButtonCallback callback) = 0;
    virtual void SetButton4ID(const std::wstring& stringId, ButtonCallback callback) = 0;
    virtual void SetFocusButton(int button) = 0;
    virtual void SetExtraValue(int value) = 0;
    virtual void SetSuppressionKey(const std::wstring& settingsKey) = 0;
    virtual void SetSuppressionButton(const std::wstring& title, bool initialState) = 0;
    // The count-down of the setting "MsgBoxDefaultTimeout" for the button.
    virtual void SetDefaultTimer(MessageBoxButton button) = 0;
    virtual void SetTimer(int seconds, MessageBoxButton button) = 0;
    virtual void SetBlockRemoteInput(bool block) = 0;
    virtual void SetSound(int sound) = 0;
    virtual void Show() = 0;
    virtual void ShowWithCallback(ResultCallback /*callback*/) {}
    virtual MessageBoxButton ShowModal() = 0;
    virtual void ShowModalAsync(ResultCallback callback) = 0;
    virtual void Close() = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetID(int id) { m_id = id; }
    virtual std::wstring GetText() const { return std::wstring(); }
    virtual void SetCheckButtonTitle(const std::wstring& /*title*/) {}
    virtual bool GetCheckButtonState() const { return false; }
    virtual void SetCheckButtonState(bool /*state*/) {}

    int GetID() const { return m_id; }
    int GetCategory() const { return m_category; }
    void SetCategory(int category) { m_category = category; }
    // False while a shown box waits for its answer; a done box that is no
    // longer visible may be dropped by its handler.
    bool IsDone() const { return m_done; }
    int GetAccountID() const { return m_accountID; }
    const std::string& GetImageURL() const { return m_imageURL; }

protected:
    void SetDone(bool done) { m_done = done; }

private:
    int m_id = 0;
    int m_category = CategoryOther;
    std::atomic<bool> m_done{true};
    int m_accountID = 0;
    std::string m_imageURL;
};

// The localised text of a button kind; "Undefined" for another value.
// `translate` looks a string ID up (the ID itself when it has no text).
std::wstring GetMessageBoxButtonText(
    int kind, const std::function<std::wstring(const std::wstring&)>& translate);

}  // namespace klshared
