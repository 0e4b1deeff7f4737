/*
 * Puts the message-box interface in front of one MessageBoxContent: the setters turn string ids,
 * button types and sound types into plain values and store them there, and the show and close
 * calls are handed on to it. The constructors meet in Construct, which goes through the same
 * setters as callers do. The pointer to the content is the only state kept here, so the locking
 * and the hop to the main thread are the content's work. Configure a box before showing it,
 * because the message's replacements are filled in at that moment, and make a new one after
 * closing, because a closed box is not shown again.
 */
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/mainwindow/boxes/MessageBoxMediator.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{

// The icon kind for which SetIcon also switches on the loading of the account's picture.
constexpr int kAccountPictureIcon = 4;

}  // namespace

// The results are names of macOS alert sounds. An unknown type, 0 and negative ones included,
// gives "Pop" and no error.
std::string SoundNameFromSoundType(int type)
{
    switch (type)
    {
        case 1:
            return "Glass";
        case 8:
            return "Ping";
        case 9:
            return "Purr";
        case 11:
            return "Hero";
        default:
            return "Pop";
    }
}

CMessageBoxImpl::CMessageBoxImpl() : m_content(MessageBoxContent::Create())
{
    Construct(L"", L"", L"", {0, 0, 0, 0}, 0, 1);
}

CMessageBoxImpl::CMessageBoxImpl(const std::wstring& title, const std::wstring& message, int type1,
                                 int type2, int type3, int type4, unsigned seconds,
                                 MessageBoxButton timerButton)
    : m_content(MessageBoxContent::Create())
{
    Construct(title, message, L"", {type1, type2, type3, type4}, seconds, timerButton);
}

// Only the title and the message are ids here; the button types pass through unchanged and get
// their titles in Construct. The box comes back in a shared pointer, which ShowModalAsync depends
// on.
std::shared_ptr<CMessageBoxImpl> CMessageBoxImpl::FromIds(const std::wstring& titleId,
                                                          const std::wstring& messageId, int type1,
                                                          int type2, int type3, int type4,
                                                          unsigned seconds,
                                                          MessageBoxButton timerButton)
{
    return std::make_shared<CMessageBoxImpl>(TranslateStringID(titleId.c_str()),
                                             TranslateStringID(messageId.c_str()), type1, type2,
                                             type3, type4, seconds, timerButton);
}

CMessageBoxImpl::CMessageBoxImpl(const std::wstring& title, const std::wstring& message,
                                 const std::wstring& suppressionKey, int type1, int type2)
    : m_content(MessageBoxContent::Create())
{
    Construct(title, message, suppressionKey, {type1, type2, 0, 0}, 0, 1);
}

// A type of 0 leaves its button as the content made it: with types {0, n, 0, 0} the first button
// keeps its initial OK title, the second gets the title of type n and the last two are not
// touched. The title and the message replace the content's initial ones even when they are empty.
void CMessageBoxImpl::Construct(const std::wstring& title, const std::wstring& message,
                                const std::wstring& suppressionKey, const int (&types)[4],
                                unsigned seconds, MessageBoxButton timerButton)
{
    SetSuppressionKey(suppressionKey);
    SetMessage(message);
    SetTitle(title);
    for (int index = 0; index < 4; ++index)
    {
        if (types[index] != 0)
        {
            // The null callback means that a press only closes the box and reports its index; a
            // caller can still add a callback with SetButton before showing.
            SetButton(index, MessageBoxMediator::TitleForButtonType(types[index]), nullptr);
        }
    }
    // With 0 seconds the timer button is ignored as well, and the content keeps its own timer
    // values.
    if (seconds != 0)
    {
        SetTimer(static_cast<int>(seconds), timerButton);
    }
}

CMessageBoxImpl::~CMessageBoxImpl()
{
    try
    {
        // Closing waits for the main thread and may throw. An exception that left the destructor
        // would end the process, so it must be caught here. For a box that is already closed the
        // call returns at once.
        m_content->CloseMessageBox(kNoAnswer);
    }
    catch (...)
    {
        // The main thread has shut down and closes no window any more; the
        // box's window goes with the window layer.
        klhelper::Log(L"CMessageBoxImpl: the box's window could not be closed on the main thread",
                      klhelper::LogLevelWarning);
    }
}

void CMessageBoxImpl::SetTitle(const std::wstring& title)
{
    m_content->SetTitle(title);
}

void CMessageBoxImpl::SetTitleID(const std::wstring& stringId)
{
    SetTitle(TranslateStringID(stringId.c_str()));
}

void CMessageBoxImpl::SetMessage(const std::wstring& message)
{
    m_content->SetMessage(message);
}

void CMessageBoxImpl::SetMessageID(const std::wstring& stringId)
{
    SetMessage(TranslateStringID(stringId.c_str()));
}

void CMessageBoxImpl::SetReplacements(const std::vector<std::wstring>& replacements)
{
    m_content->SetReplacements(replacements);
}

// Appends to the list as it stands, so the order of the calls is the order in which
// ReplacePlaceholders gets the texts. The list is read when the box is shown; a later addition
// does not change the message on screen.
void CMessageBoxImpl::AddReplacement(const std::wstring& replacement)
{
    auto replacements = m_content->GetReplacements();
    replacements.push_back(replacement);
    m_content->SetReplacements(replacements);
}

void CMessageBoxImpl::SetIcon(int icon)
{
    m_content->SetIconKind(icon);
    // Account id, image address and icon may be set in any order: the content stores the first two
    // and loads nothing until this flag is on, and switching it on starts a load with whatever is
    // stored by then.
    if (icon == kAccountPictureIcon)
    {
        m_content->SetShouldLoadAccountImage(true);
    }
}

void CMessageBoxImpl::SetAccountID(int accountID)
{
    m_content->SetAccountId(static_cast<unsigned>(accountID));
}

void CMessageBoxImpl::SetImageURL(const std::string& url)
{
    m_content->SetImageURL(url);
}

// The index counts from 0, so SetButton1 is index 0 and SetButton4 is index 3. The callback
// replaces the one set before, and a null one removes it. The content ignores an index outside its
// range, for the title and the callback alike.
void CMessageBoxImpl::SetButton(int index, const std::wstring& text, ButtonCallback callback)
{
    m_content->SetButtonTitle(index, text);
    m_content->SetButtonCallback(index, std::move(callback));
}

void CMessageBoxImpl::SetButton1(const std::wstring& text, ButtonCallback callback)
{
    SetButton(0, text, std::move(callback));
}

void CMessageBoxImpl::SetButton1ID(const std::wstring& stringId, ButtonCallback callback)
{
    SetButton1(TranslateStringID(stringId.c_str()), std::move(callback));
}

void CMessageBoxImpl::SetButton2(const std::wstring& text, ButtonCallback callback)
{
    SetButton(1, text, std::move(callback));
}

void CMessageBoxImpl::SetButton2ID(const std::wstring& stringId, ButtonCallback callback)
{
    SetButton2(TranslateStringID(stringId.c_str()), std::move(callback));
}

void CMessageBoxImpl::SetButton3(const std::wstring& text, ButtonCallback callback)
{
    SetButton(2, text, std::move(callback));
}

void CMessageBoxImpl::SetButton3ID(const std::wstring& stringId, ButtonCallback callback)
{
    SetButton3(TranslateStringID(stringId.c_str()), std::move(callback));
}

void CMessageBoxImpl::SetButton4(const std::wstring& text, ButtonCallback callback)
{
    SetButton(3, text, std::move(callback));
}

void CMessageBoxImpl::SetButton4ID(const std::wstring& stringId, ButtonCallback callback)
{
    SetButton4(TranslateStringID(stringId.c_str()), std::move(callback));
}

void CMessageBoxImpl::SetFocusButton(int button)
{
    m_content->SetFocusButton(button);
}

void CMessageBoxImpl::SetSuppressionKey(const std::wstring& settingsKey)
{
    // An empty key is skipped, so it neither clears a key set earlier nor hides the check box
    // again.
    if (!settingsKey.empty())
    {
        m_content->SetSuppressionSettingsKey(settingsKey);
    }
}

// Set the key first. SetSuppressionKey loads the stored answer into the state, and this call then
// replaces it and writes the initial state to the settings under that key. Without a key the state
// stays in the content only.
void CMessageBoxImpl::SetSuppressionButton(const std::wstring& title, bool initialState)
{
    m_content->SetSuppressionButtonTitle(title);
    m_content->SetSuppressionState(initialState ? 1 : 0);
}

void CMessageBoxImpl::SetDefaultTimer(MessageBoxButton button)
{
    const auto seconds =
        ::KLUserDefaults::GetKLUserDefaults()->UnsignedIntegerForKey(L"MsgBoxDefaultTimeout");
    SetTimer(static_cast<int>(seconds), button);
}

void CMessageBoxImpl::SetTimer(int seconds, MessageBoxButton button)
{
    m_content->SetTimerButton(button);
    // A negative count becomes 0. Converted directly, -1 would turn into 4294967295 seconds with a
    // 32-bit unsigned.
    m_content->SetTimerSeconds(seconds > 0 ? static_cast<unsigned>(seconds) : 0);
}

void CMessageBoxImpl::SetBlockRemoteInput(bool block)
{
    m_content->SetBlockedForRemoteInput(block);
}

void CMessageBoxImpl::SetSound(int sound)
{
    m_content->SetSoundName(SoundNameFromSoundType(sound));
}

void CMessageBoxImpl::Show()
{
    m_content->ShowMessageBox();
}

// The callback is stored before the box is shown, because the user may answer before Show has
// returned.
void CMessageBoxImpl::ShowWithCallback(ResultCallback callback)
{
    m_content->SetResultCallback(std::move(callback));
    Show();
}

// Gives the index of the chosen button, counted from 0, or -1 when the content refuses to show the
// box because it is closed.
klshared::IMessageBox::MessageBoxButton CMessageBoxImpl::ShowModal()
{
    const int button = m_content->ShowMessageBoxModal();
    return button;
}

void CMessageBoxImpl::ShowModalAsync(ResultCallback callback)
{
    // The task holds its own shared pointer, so the box lives until the callback has run.
    // shared_from_this throws for a box that no shared pointer owns, such as one on the stack.
    std::shared_ptr<CMessageBoxImpl> self = shared_from_this();
    PostToMainThread(
        [self, callback]
        {
            const int button = self->ShowModal();
            if (callback)
            {
                // The second argument is always false here: ShowModal returns only the button, so
                // this callback cannot tell a press from the end of the count-down.
                callback(button, false);
            }
        });
}

// Waits until the main thread has closed the window, then leaves the content marked as closed,
// even if the box was never shown.
void CMessageBoxImpl::Close()
{
    m_content->CloseMessageBox(kNoAnswer);
}

bool CMessageBoxImpl::IsVisible() const
{
    // The number is 0 before the window is loaded and again once the content has dropped its
    // controller.
    return m_content->WindowNumber() != 0;
}

void CMessageBoxImpl::SetCheckButtonTitle(const std::wstring& title)
{
    m_content->SetAdditionalCheckButtonTitle(title);
}

bool CMessageBoxImpl::GetCheckButtonState() const
{
    // The state is an int, and only 1 counts as checked; every other value reads as false.
    return m_content->GetAdditionalCheckButtonState() == 1;
}

void CMessageBoxImpl::SetCheckButtonState(bool state)
{
    m_content->SetAdditionalCheckButtonState(state ? 1 : 0);
}

// Returns once the main thread has put up the sheet, while ShowModalAsSheet returns only with the
// answer.
void CMessageBoxImpl::ShowAsSheet(std::int64_t parentWindow)
{
    m_content->ShowMessageBoxAsSheet(parentWindow);
}

klshared::IMessageBox::MessageBoxButton CMessageBoxImpl::ShowModalAsSheet(std::int64_t parentWindow)
{
    const int button = m_content->ShowMessageBoxModalAsSheet(parentWindow);
    return button;
}

std::int64_t CMessageBoxImpl::GetWindowId() const
{
    return static_cast<std::int64_t>(m_content->WindowNumber());
}

}  // namespace klgui
