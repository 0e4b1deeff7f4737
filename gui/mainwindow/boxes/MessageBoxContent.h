#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/application/windows/views/PicturePixels.h"

namespace klgui
{

class CMessageBoxController;

// Everything one message box shows and decides: texts, up to four buttons
// (0 default, 1 alternate, 2 other, 3 miscellaneous) with their callbacks,
// the result callback, the do-not-show-again check box tied to a user-
// defaults key, an additional check box, the count-down, the picture, the
// sound and whether remote input is blocked over the window. Showing makes
// the window (CMessageBoxController); a non-modal box keeps itself alive
// until its window closes.
//
// Threads: built and configured on any thread before it is shown; showing
// and closing run on the main thread while the caller waits (a modal show
// until the box closes); callbacks run on the main thread, each at most
// once. Always owned by a shared pointer (Create).
class MessageBoxContent : public std::enable_shared_from_this<MessageBoxContent>
{
public:
    using ButtonCallback = std::function<void()>;
    using ResultCallback = std::function<void(int button, bool timedOut)>;
    static constexpr int kButtonCount = 4;

    static std::shared_ptr<MessageBoxContent> Create();
    MessageBoxContent();
    ~MessageBoxContent();
    MessageBoxContent(const MessageBoxContent&) = delete;
    MessageBoxContent& operator=(const MessageBoxContent&) = delete;

    void SetTitle(const std::wstring& title);
    void SetTitleId(const std::wstring& stringId);
    std::wstring GetTitle() const;
    void SetMessage(const std::wstring& message);
    void SetMessageId(const std::wstring& stringId);
    std::wstring GetMessage() const;
    void SetSoundName(const std::string& name);
    std::string GetSoundName() const;

    // Buttons 0 to 3; other numbers do nothing and answer none. A title
    // equal to the translation of "IDS_CANCEL" makes its button the cancel
    // button (the Escape key).
    void SetButtonTitle(int button, const std::optional<std::wstring>& title);
    void SetButtonTitleId(int button, const std::wstring& stringId);
    void SetButtonTitleType(int button, int type);
    std::optional<std::wstring> GetButtonTitle(int button) const;
    void SetButtonCallback(int button, ButtonCallback callback);
    void SetResultCallback(ResultCallback callback);
    // Each runs its callback at most once; a second call does nothing.
    void RunButtonCallback(int button);
    void RunResultCallback(int button, bool timedOut);
    void CleanUpCallbacks();

    // The do-not-show-again check box: hidden without a key; with one, its
    // state comes from and goes to the boolean stored under the key.
    void SetSuppressionSettingsKey(const std::wstring& key);
    std::wstring GetSuppressionSettingsKey() const;
    void SetSuppressionButtonTitle(const std::wstring& title);
    std::wstring GetSuppressionButtonTitle() const;
    void SetSuppressionState(int state);
    int GetSuppressionState() const;
    bool IsSuppressionHidden() const;

    void SetAdditionalCheckButtonTitle(const std::wstring& title);
    std::wstring GetAdditionalCheckButtonTitle() const;
    void SetAdditionalCheckButtonState(int state);
    int GetAdditionalCheckButtonState() const;

    void SetBlockedForRemoteInput(bool blocked);
    bool IsBlockedForRemoteInput() const;
    void SetWantsModal(bool modal);
    bool WantsModal() const;
    bool IsClosing() const;
    // True when this call set the flag (the first close).
    bool MarkClosing();

    void SetFocusButton(int button);
    int GetFocusButton() const;
    int GetCancelButton() const;
    void SetTimerButton(int button);
    int GetTimerButton() const;
    void SetTimerSeconds(unsigned seconds);
    unsigned GetTimerSeconds() const;
    // The timer button reads its title from before the count-down, a blank
    // and the remaining seconds in parentheses.
    void SetTitleOfTimerButtonWithRemainingSeconds(long seconds);

    // The picture: the application icon, or the account's picture once
    // loading is asked for (again when the account or its address changes
    // afterwards, as the box's senders set them in any order).
    void SetImageURL(const std::string& url);
    void SetAccountId(unsigned accountId);
    void SetShouldLoadAccountImage(bool load);
    std::string GetImage() const;
    void LoadImage();
    // An account's picture as its loader hands it in: the account's name in
    // the window, its pixels (shared, never changed), or while it has none
    // the placeholder picture of the catalogue by name.
    struct AccountPicture
    {
        std::string account;
        std::string placeholder;
        std::shared_ptr<const klplatform::PicturePixels> pixels;
    };
    // The account pictures' loader of every box, installed by the
    // application: `shown` hears the picture at once and again whenever it
    // changes (on the main thread) while the returned load is held. Without
    // one the boxes keep their icon. Any thread.
    using PictureLoad = std::function<std::shared_ptr<void>(
        unsigned accountId, const std::string& baseURL, int size, bool bordered,
        std::function<void(const AccountPicture& picture)> shown)>;
    static void SetPictureLoad(PictureLoad load);
    // The side of a box's account picture, with its border.
    static constexpr int kAccountPictureSize = 64;
    // The picture takes the icon's place beside the text; an open window
    // shows it at once (then on the main thread). None: the icon again.
    void SetAccountPicture(std::optional<AccountPicture> picture);
    std::optional<AccountPicture> GetAccountPicture() const;
    // The kind of box its icon tells (IconKind); the window draws the
    // picture of that kind.
    void SetIconKind(int kind);
    int GetIconKind() const;

    void SetReplacements(const std::vector<std::wstring>& replacements);
    std::vector<std::wstring> GetReplacements() const;

    void ShowMessageBox();
    void ShowMessageBoxAsSheet(std::int64_t parentWindow);
    int ShowMessageBoxModal();
    int ShowMessageBoxModalAsSheet(std::int64_t parentWindow);
    // Closes the window with the button (-1: no button); once.
    void CloseMessageBox(int button);
    // 0 while no window is loaded.
    int WindowNumber() const;
    std::shared_ptr<CMessageBoxController> GetController() const;

    // The window closed (the controller's notice).
    void MessageBoxWasClosed();

private:
    std::shared_ptr<CMessageBoxController> PrepareController(bool keepAlive);
    static bool ValidButton(int button) { return button >= 0 && button < kButtonCount; }

    mutable std::recursive_mutex m_mutex;
    std::wstring m_title;
    std::wstring m_message;
    std::string m_soundName;
    std::array<std::optional<std::wstring>, kButtonCount> m_buttonTitles;
    std::array<ButtonCallback, kButtonCount> m_buttonCallbacks;
    ResultCallback m_resultCallback;
    std::wstring m_suppressionKey;
    std::wstring m_suppressionTitle;
    int m_suppressionState = 0;
    bool m_suppressionHidden = true;
    std::wstring m_additionalTitle;
    int m_additionalState = 0;
    bool m_blockedForRemoteInput = false;
    bool m_wantsModal = false;
    bool m_closing = false;
    int m_focusButton = 0;
    int m_cancelButton = -1;
    int m_timerButton = -1;
    unsigned m_timerSeconds = 0;
    std::string m_image = "NSApplicationIcon";
    int m_iconKind = 0;
    std::string m_imageURL;
    unsigned m_accountId = 0;
    bool m_shouldLoadAccountImage = false;
    std::optional<AccountPicture> m_accountPicture;
    std::shared_ptr<void> m_pictureLoad;
    std::optional<std::wstring> m_originalButtonTitle;
    std::vector<std::wstring> m_replacements;
    std::shared_ptr<CMessageBoxController> m_controller;
    // The content itself while a non-modal window is open.
    std::shared_ptr<MessageBoxContent> m_instance;
};

}  // namespace klgui
