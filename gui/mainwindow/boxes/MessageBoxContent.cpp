/*
 * Holds everything one message box is made of, along with its life from the first setting to the
 * close. Any thread may set and read the values, which one recursive mutex guards; work that calls
 * foreign code or waits for the main thread is done after the mutex is released. Showing fills in
 * the message, makes a controller and runs it on the main thread. While the box is up, content and
 * controller own each other, until MessageBoxWasClosed breaks that cycle. The closing flag is
 * never reset, so a content serves one box only.
 */
#include "gui/mainwindow/boxes/MessageBoxContent.h"

#include <mutex>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/boxes/CMessageBoxController.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/mainwindow/boxes/MessageBoxMediator.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{

// The content has to be owned by a shared pointer: PrepareController calls shared_from_this, which
// throws otherwise, and LoadImage needs a working weak pointer.
std::shared_ptr<MessageBoxContent> MessageBoxContent::Create()
{
    return std::make_shared<MessageBoxContent>();
}

MessageBoxContent::MessageBoxContent()
    : m_title(TranslateStringID(L"IDS_KOLMARINTH_TITLE")),
      m_suppressionTitle(TranslateStringID(L"IDS_HOST_NODIALOG"))
{
    // Written straight into the array, since no other thread can know the object yet. This makes a
    // box without any settings still have one button to press.
    m_buttonTitles[0] = TranslateStringID(L"IDS_OK");
}

MessageBoxContent::~MessageBoxContent() = default;

void MessageBoxContent::SetTitle(const std::wstring& title)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_title = title;
}

void MessageBoxContent::SetTitleId(const std::wstring& stringId)
{
    SetTitle(TranslateStringID(stringId.c_str()));
}

// Returns a copy, as the other text getters do, so the caller can use it without the lock while
// another thread sets a new one.
std::wstring MessageBoxContent::GetTitle() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_title;
}

// The text may still hold placeholders; PrepareController replaces them in m_message itself, so
// GetMessage returns the finished text after that.
void MessageBoxContent::SetMessage(const std::wstring& message)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_message = message;
}

void MessageBoxContent::SetMessageId(const std::wstring& stringId)
{
    SetMessage(TranslateStringID(stringId.c_str()));
}

std::wstring MessageBoxContent::GetMessage() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_message;
}

void MessageBoxContent::SetSoundName(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_soundName = name;
}

std::string MessageBoxContent::GetSoundName() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_soundName;
}

void MessageBoxContent::SetButtonTitle(int button, const std::optional<std::wstring>& title)
{
    if (!ValidButton(button))
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_buttonTitles[button] = title;
    // The cancel button is found by its visible text: a title equal to the translated IDS_CANCEL
    // makes this button the cancel button, however the title was set. If buttons 1 and 3 both get
    // it in that order, 3 wins.
    if (title && *title == TranslateStringID(L"IDS_CANCEL"))
    {
        m_cancelButton = button;
    }
}

void MessageBoxContent::SetButtonTitleId(int button, const std::wstring& stringId)
{
    SetButtonTitle(button, TranslateStringID(stringId.c_str()));
}

void MessageBoxContent::SetButtonTitleType(int button, int type)
{
    SetButtonTitle(button, MessageBoxMediator::TitleForButtonType(type));
}

// An index out of range and a button without a title give the same empty result.
std::optional<std::wstring> MessageBoxContent::GetButtonTitle(int button) const
{
    if (!ValidButton(button))
    {
        return std::nullopt;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_buttonTitles[button];
}

void MessageBoxContent::SetButtonCallback(int button, ButtonCallback callback)
{
    if (!ValidButton(button))
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_buttonCallbacks[button] = std::move(callback);
}

void MessageBoxContent::SetResultCallback(ResultCallback callback)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_resultCallback = std::move(callback);
}

// Takes the callback out under the lock and calls it afterwards. It therefore runs at most once,
// however often a press is reported, and may use this box from other threads without blocking on
// the mutex.
void MessageBoxContent::RunButtonCallback(int button)
{
    if (!ValidButton(button))
    {
        return;
    }
    ButtonCallback callback;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        callback = std::exchange(m_buttonCallbacks[button], nullptr);
    }
    if (callback)
    {
        callback();
    }
}

// Works like RunButtonCallback: the first call takes the callback, so a later one with another
// button or reason reports nothing.
void MessageBoxContent::RunResultCallback(int button, bool timedOut)
{
    ResultCallback callback;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        callback = std::exchange(m_resultCallback, nullptr);
    }
    if (callback)
    {
        callback(button, timedOut);
    }
}

// Drops the callbacks without running them. A callback that owns the box would otherwise keep it
// alive in a cycle.
void MessageBoxContent::CleanUpCallbacks()
{
    std::array<ButtonCallback, kButtonCount> buttons;
    ResultCallback result;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        buttons.swap(m_buttonCallbacks);
        result = std::exchange(m_resultCallback, nullptr);
    }
    // Destroyed outside the lock: a callback may own objects that call back.
}

// An empty key hides the check box and leaves the state alone. Any other key shows it and takes
// over the answer stored in the settings.
void MessageBoxContent::SetSuppressionSettingsKey(const std::wstring& key)
{
    bool stored = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_suppressionKey = key;
        m_suppressionHidden = key.empty();
        if (m_suppressionHidden)
        {
            return;
        }
    }
    // Read after the lock has been released, so the settings code never runs under the box's
    // mutex.
    stored = ::KLUserDefaults::GetKLUserDefaults()->BoolForKey(key);
    // The key is already in place, so this also writes the value just read back to the settings.
    SetSuppressionState(stored ? 1 : 0);
}

std::wstring MessageBoxContent::GetSuppressionSettingsKey() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_suppressionKey;
}

void MessageBoxContent::SetSuppressionButtonTitle(const std::wstring& title)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_suppressionTitle = title;
}

std::wstring MessageBoxContent::GetSuppressionButtonTitle() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_suppressionTitle;
}

void MessageBoxContent::SetSuppressionState(int state)
{
    std::wstring key;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_suppressionState = state;
        key = m_suppressionKey;
    }
    // Without a key the state has still been changed above and GetSuppressionState returns it; it
    // is just not saved. With a key only 1 is saved as true, so 0 and -1 are both saved as false.
    if (key.empty())
    {
        klhelper::Log(L"[MessageBox setSuppressionState] invalid settings key.",
                      klhelper::LogLevelWarning);
        return;
    }
    ::KLUserDefaults::GetKLUserDefaults()->SetBool(state == 1, key);
}

int MessageBoxContent::GetSuppressionState() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_suppressionState;
}

bool MessageBoxContent::IsSuppressionHidden() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_suppressionHidden;
}

void MessageBoxContent::SetAdditionalCheckButtonTitle(const std::wstring& title)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_additionalTitle = title;
}

std::wstring MessageBoxContent::GetAdditionalCheckButtonTitle() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_additionalTitle;
}

void MessageBoxContent::SetAdditionalCheckButtonState(int state)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_additionalState = state;
}

int MessageBoxContent::GetAdditionalCheckButtonState() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_additionalState;
}

void MessageBoxContent::SetBlockedForRemoteInput(bool blocked)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_blockedForRemoteInput = blocked;
}

bool MessageBoxContent::IsBlockedForRemoteInput() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_blockedForRemoteInput;
}

// MessageBoxWasClosed looks at this flag to decide whether it releases the pointer with which the
// box keeps itself alive.
void MessageBoxContent::SetWantsModal(bool modal)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_wantsModal = modal;
}

bool MessageBoxContent::WantsModal() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_wantsModal;
}

bool MessageBoxContent::IsClosing() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_closing;
}

// Tests and sets the flag in one step. The first caller gets true and may do the closing; each
// later one gets false, also when two threads call at the same moment.
bool MessageBoxContent::MarkClosing()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return !std::exchange(m_closing, true);
}

// The index is stored unchecked, unlike in SetButtonTitle.
void MessageBoxContent::SetFocusButton(int button)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_focusButton = button;
}

int MessageBoxContent::GetFocusButton() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_focusButton;
}

int MessageBoxContent::GetCancelButton() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_cancelButton;
}

// Not checked here either; SetTitleOfTimerButtonWithRemainingSeconds does nothing when the index
// is out of range.
void MessageBoxContent::SetTimerButton(int button)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_timerButton = button;
}

int MessageBoxContent::GetTimerButton() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_timerButton;
}

void MessageBoxContent::SetTimerSeconds(unsigned seconds)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_timerSeconds = seconds;
}

unsigned MessageBoxContent::GetTimerSeconds() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_timerSeconds;
}

// Settle the timer button and its title before the first call, because the title saved then is
// used for every later one.
void MessageBoxContent::SetTitleOfTimerButtonWithRemainingSeconds(long seconds)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!ValidButton(m_timerButton))
    {
        return;
    }
    // The plain title is saved once and each new title is built from it, so "OK" becomes "OK (10)"
    // and then "OK (9)". Built from the current title it would grow to "OK (10) (9)". A button
    // without a title counts as empty.
    if (!m_originalButtonTitle)
    {
        m_originalButtonTitle = m_buttonTitles[m_timerButton].value_or(L"");
    }
    // Written directly and not through SetButtonTitle, so the count never takes part in the search
    // for the cancel button.
    m_buttonTitles[m_timerButton] =
        *m_originalButtonTitle + L" (" + std::to_wstring(seconds) + L")";
}

void MessageBoxContent::SetImageURL(const std::string& url)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_imageURL = url;
    }
    // Called after the lock is released, because LoadImage runs a function supplied from outside.
    LoadImage();
}

void MessageBoxContent::SetAccountId(unsigned accountId)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_accountId = accountId;
    }
    LoadImage();
}

// Switching this off only stops later loads; one that is already running goes on and may still
// deliver its picture.
void MessageBoxContent::SetShouldLoadAccountImage(bool load)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_shouldLoadAccountImage = load;
    }
    if (load)
    {
        LoadImage();
    }
}

std::string MessageBoxContent::GetImage() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_image;
}

namespace
{

// The load function is shared by all boxes, so it has a mutex of its own and not that of one
// content.
std::mutex g_pictureLoadMutex;
MessageBoxContent::PictureLoad g_pictureLoad;

}  // namespace

// Only loads started after this call use the new function. An empty one turns loading off.
void MessageBoxContent::SetPictureLoad(PictureLoad load)
{
    std::lock_guard<std::mutex> lock(g_pictureLoadMutex);
    g_pictureLoad = std::move(load);
}

// Copies the inputs under the lock, starts the load without it and then swaps in the new handle.
// Each change of account, address or flag starts a fresh load in place of the previous one. It
// does nothing while the flag is off or no load function is set.
void MessageBoxContent::LoadImage()
{
    unsigned account = 0;
    std::string address;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_shouldLoadAccountImage)
        {
            return;
        }
        account = m_accountId;
        address = m_imageURL;
    }
    PictureLoad load;
    {
        std::lock_guard<std::mutex> lock(g_pictureLoadMutex);
        // A copy, so that the function runs without this mutex and SetPictureLoad can be called in
        // the meantime.
        load = g_pictureLoad;
    }
    if (!load)
    {
        return;
    }
    // The load gets only a weak pointer, so a slow one does not keep a finished box alive, and a
    // picture that arrives after the box is gone is ignored.
    const std::weak_ptr<MessageBoxContent> weak = weak_from_this();
    auto started = load(account, address, kAccountPictureSize, true,
                        [weak](const AccountPicture& picture)
                        {
                            if (const auto self = weak.lock())
                            {
                                self->SetAccountPicture(picture);
                            }
                        });
    // The previous load ends outside the lock.
    std::shared_ptr<void> previous;
    // The order of the declarations matters: `previous` comes before the lock, so it is destroyed
    // after the lock has been released.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    previous = std::move(m_pictureLoad);
    m_pictureLoad = std::move(started);
}

void MessageBoxContent::SetAccountPicture(std::optional<AccountPicture> picture)
{
    std::shared_ptr<CMessageBoxController> controller;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_accountPicture = std::move(picture);
        controller = m_controller;
    }
    // The picture is stored before the controller is told, because ShowPicture takes it from the
    // content. Without a controller it just waits there. The controller belongs to the main
    // thread, so once the box is being shown this call belongs there too.
    if (controller)
    {
        controller->ShowPicture();
    }
}

std::optional<MessageBoxContent::AccountPicture> MessageBoxContent::GetAccountPicture() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_accountPicture;
}

// Stores the kind only; loading the account's picture is switched on separately with
// SetShouldLoadAccountImage.
void MessageBoxContent::SetIconKind(int kind)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_iconKind = kind;
}

int MessageBoxContent::GetIconKind() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_iconKind;
}

void MessageBoxContent::SetReplacements(const std::vector<std::wstring>& replacements)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_replacements = replacements;
}

std::vector<std::wstring> MessageBoxContent::GetReplacements() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_replacements;
}

// The common start of all four ways to show the box. Returns null for a closed box, which callers
// must check. keepAlive is true for the shows that return while the box is still open.
std::shared_ptr<CMessageBoxController> MessageBoxContent::PrepareController(bool keepAlive)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_closing)
    {
        // A closed box is never shown: its window could not close again,
        // and a modal run on it would never end.
        klhelper::Log(L"MessageBoxContent: a closed message box is not shown again",
                      klhelper::LogLevelWarning);
        return nullptr;
    }
    if (keepAlive)
    {
        // The box owns itself from here on, so it stays up even if the caller drops its last
        // pointer. MessageBoxWasClosed ends this.
        m_instance = shared_from_this();
    }
    m_message = MessageBoxMediator::ReplacePlaceholders(m_replacements, m_message);
    // The controller gets a shared pointer to the content and the content keeps the controller.
    // Neither is freed until MessageBoxWasClosed clears m_controller.
    m_controller = std::make_shared<CMessageBoxController>(shared_from_this());
    return m_controller;
}

void MessageBoxContent::ShowMessageBox()
{
    if (const auto controller = PrepareController(true))
    {
        try
        {
            // Capturing the local by reference is fine, because this thread waits until the task
            // has run. No lock is held during the wait.
            RunOnMainThreadAndWait([&controller] { controller->ShowMessageBoxNonBlocking(); });
        }
        catch (...)
        {
            // Not shown (the main thread shut down first): nothing will ever
            // close it, so the box lets go of what keeps it alive while shown
            // (itself, its controller and its callbacks), or it would outlive
            // the process's end.
            MessageBoxWasClosed();
            CleanUpCallbacks();
            throw;
        }
    }
}

void MessageBoxContent::ShowMessageBoxAsSheet(std::int64_t parentWindow)
{
    if (const auto controller = PrepareController(true))
    {
        RunOnMainThreadAndWait([&controller, parentWindow]
                               { controller->ShowMessageBoxAsSheetNonBlocking(parentWindow); });
    }
}

// Blocks until the box is answered, so the box is not made to own itself. The result stays -1 when
// the box is already closed and no controller is made.
int MessageBoxContent::ShowMessageBoxModal()
{
    int result = -1;
    if (const auto controller = PrepareController(false))
    {
        RunOnMainThreadAndWait([&controller, &result]
                               { result = controller->ShowMessageBoxModal(); });
    }
    return result;
}

int MessageBoxContent::ShowMessageBoxModalAsSheet(std::int64_t parentWindow)
{
    int result = -1;
    if (const auto controller = PrepareController(false))
    {
        RunOnMainThreadAndWait([&controller, &result, parentWindow]
                               { result = controller->ShowMessageBoxModalSheet(parentWindow); });
    }
    return result;
}

// Closes the window if there is one, marks the box as closed and drops the callbacks that have not
// run. Calling it again does nothing.
void MessageBoxContent::CloseMessageBox(int button)
{
    std::shared_ptr<CMessageBoxController> controller;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_closing)
        {
            return;
        }
        controller = m_controller;
    }
    if (controller)
    {
        // The mutex must be free here. The main thread needs it to read the content while it
        // closes the window, and the recursive mutex helps only the thread that holds it, so both
        // threads would wait for each other.
        RunOnMainThreadAndWait([&controller, button] { controller->CloseWindow(button); });
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Set only after the window has closed; set earlier, it would make MarkClosing return
        // false during the close. A box that was never shown is marked here too, so a later show
        // is refused.
        m_closing = true;
    }
    CleanUpCallbacks();
}

// Gives 0 when there is no controller, which is the case before the first show and after the
// close.
int MessageBoxContent::WindowNumber() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_controller ? m_controller->WindowNumber() : 0;
}

std::shared_ptr<CMessageBoxController> MessageBoxContent::GetController() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_controller;
}

// Moving the pointers out leaves the members empty, so a second call finds nothing to release.
void MessageBoxContent::MessageBoxWasClosed()
{
    std::shared_ptr<CMessageBoxController> controller;
    std::shared_ptr<MessageBoxContent> self;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        controller = std::move(m_controller);
        // The modal shows call PrepareController with false and set no m_instance, so there is
        // nothing to give up for them.
        if (!m_wantsModal)
        {
            self = std::move(m_instance);
        }
    }
    // Released here, outside the lock; `self` may be the last owner.
}

}  // namespace klgui
