#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings/records/IMessageBox.h"

namespace klgui
{

class MessageBoxContent;

// The interface process's message box: a window (MessageBoxContent and its
// CMessageBoxController) behind the system's message-box interface. Button
// types give translated titles (MessageBoxMediator::TitleForButtonType);
// the count-down, focus button, cancel key and layout are fixed when the
// window loads.
//
// Threads: any thread configures it and shows it; showing and closing run
// on the main thread while the caller waits (ShowModal until the box
// closes); callbacks run on the main thread. ShowModalAsync never blocks;
// its task refers to the box, so keep the box until its callback ran.
// Destroying an open box closes it (its result callback hears -1 once).
class CMessageBoxImpl : public klshared::IMessageBox,
                        public std::enable_shared_from_this<CMessageBoxImpl>
{
public:
    // An empty title and message and the one default button ("IDS_OK").
    CMessageBoxImpl();
    // Texts; button types 1 to 4 (0 skips the button); a count-down of
    // `seconds` for `timerButton` unless 0.
    CMessageBoxImpl(const std::wstring& title, const std::wstring& message, int type1, int type2,
                    int type3, int type4, unsigned seconds, MessageBoxButton timerButton);
    // The same with string ids, translated.
    static std::shared_ptr<CMessageBoxImpl> FromIds(const std::wstring& titleId,
                                                    const std::wstring& messageId, int type1,
                                                    int type2, int type3, int type4,
                                                    unsigned seconds, MessageBoxButton timerButton);
    // Texts, a suppression key and two button types.
    CMessageBoxImpl(const std::wstring& title, const std::wstring& message,
                    const std::wstring& suppressionKey, int type1, int type2);
    ~CMessageBoxImpl() override;

    void SetTitle(const std::wstring& title) override;
    void SetTitleID(const std::wstring& stringId) override;
    void SetMessage(const std::wstring& message) override;
    void SetMessageID(const std::wstring& stringId) override;
    void SetReplacements(const std::vector<std::wstring>& replacements) override;
    void AddReplacement(const std::wstring& replacement) override;
    void SetIcon(int icon) override;
    void SetAccountID(int accountID) override;
    void SetImageURL(const std::string& url) override;
    void SetButton(int index, const std::wstring& text, ButtonCallback callback) override;
    void SetButton1(const std::wstring& text, ButtonCallback callback) override;
    void SetButton1ID(const std::wstring& stringId, ButtonCallback callback) override;
    void SetButton2(const std::wstring& text, ButtonCallback callback) override;
    void SetButton2ID(const std::wstring& stringId, ButtonCallback callback) override;
    void SetButton3(const std::wstring& text, ButtonCallback callback) override;
    void SetButton3ID(const std::wstring& stringId, ButtonCallback callback) override;
    void SetButton4(const std::wstring& text, ButtonCallback callback) override;
    void SetButton4ID(const std::wstring& stringId, ButtonCallback callback) override;
    void SetFocusButton(int button) override;
    // The window finds its cancel button from the titles; the value only
    // matters to the box shown for another process.
    void SetExtraValue(int /*value*/) override {}
    void SetSuppressionKey(const std::wstring& settingsKey) override;
    void SetSuppressionButton(const std::wstring& title, bool initialState) override;
    void SetDefaultTimer(MessageBoxButton button) override;
    void SetTimer(int seconds, MessageBoxButton button) override;
    void SetBlockRemoteInput(bool block) override;
    void SetSound(int sound) override;
    void Show() override;
    void ShowWithCallback(ResultCallback callback) override;
    MessageBoxButton ShowModal() override;
    void ShowModalAsync(ResultCallback callback) override;
    void Close() override;
    // Whether the window is loaded and not yet gone.
    bool IsVisible() const override;
    void SetCheckButtonTitle(const std::wstring& title) override;
    bool GetCheckButtonState() const override;
    void SetCheckButtonState(bool state) override;

    // Attached to the window of that number.
    void ShowAsSheet(std::int64_t parentWindow);
    MessageBoxButton ShowModalAsSheet(std::int64_t parentWindow);
    // The window's number, sign-extended.
    std::int64_t GetWindowId() const;

    const std::shared_ptr<MessageBoxContent>& GetContent() const { return m_content; }

private:
    void Construct(const std::wstring& title, const std::wstring& message,
                   const std::wstring& suppressionKey, const int (&types)[4], unsigned seconds,
                   MessageBoxButton timerButton);

    const std::shared_ptr<MessageBoxContent> m_content;
};

// The system sound name of a sound type: types 1, 8, 9 and 11 have their
// own sounds, every other type the default one.
std::string SoundNameFromSoundType(int type);

}  // namespace klgui
