/*
 * Builds the main window's views and keeps them in step with the settings and with four
 * notifications. The constructor lays everything out, subscribes and applies the current status;
 * loading, which takes effect once, adds the partner's fields and the first buttons. Incoming
 * values go into members under one mutex and reach the views after it is released. Text typed into
 * the partner's fields is copied into members by edit handlers, and the Connect action passes it
 * from there to the main window interface. Work that has to change threads goes through a pair of
 * functions that the creator may supply.
 */
#include "gui/edition/mainwindow/MainWindowControllerBase.h"

#include <any>

#include "app/dispatch/MainThreadCall.h"
#include "app/mainwindow/IMainWindow.h"
#include "core/logging/Logging.h"
#include "core/text/PasteboardText.h"
#include "core/text/TextConversion.h"
#include "gui/client/manager/MeetingWindowController.h"
#include "gui/contacts/windows/ContactsWindowController.h"
#include "gui/contacts/windows/SignInWindowController.h"
#include "gui/edition/CustomModuleProperties.h"
#include "gui/edition/ServerGUIInterface.h"
#include "gui/edition/mainwindow/MainWindowInterface.h"
#include "gui/edition/mainwindow/MainWindowNotifications.h"
#include "gui/edition/mainwindow/MainWindowViews.h"
#include "gui/mainwindow/dialogs/proxy/ProxyAuthentificationController.h"
#include "gui/preferences/PreferenceController.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowPrinter.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{

const std::wstring kComplexStatusKey = L"CGSComplexStatus";
const std::wstring kShowMainWindowKey = L"ShowMainWindowDuringNextStartup";
const char* const kSecurityTab = "PreferenceTabSecurity";
// "Security_PasswordStrength" with which no random password is offered.
constexpr int kNoRandomPassword = 3;
// The Connect title and the ID field's name also appear in the refusal text that ConnectToPartner
// prints, so sharing the constants keeps that text in line with the window.
const char* const kUpdateButton = "Update";
const char* const kPartnerConnectButton = "Connect";
const char* const kPartnerIDField = "PartnerID";
const char* const kMeetingButton = "Meeting";
const char* const kAccountMenu = "Account";
const char* const kSignInEntry = "Sign in";
const char* const kContactsEntry = "Contacts";
const char* const kPartnerPasswordField = "PartnerPassword";

// The bands of the window's lower part, from the bottom up (points, origin
// bottom left): the status bar, the partner's fields, the own ID.
constexpr double kMargin = 20;
// The bands must not overlap: the status bar covers 0 to 30, the partner's fields 40 to 140 and
// the own ID 150 to 250, which leaves gaps of 10 points. A change to one height means moving the
// bands above it.
constexpr double kStatusBarHeight = 30;
constexpr double kPartnerBandY = 40;
constexpr double kPartnerBandHeight = 100;
constexpr double kIDBandY = 150;
constexpr double kIDBandHeight = 100;
// The width of the window's buttons beside the partner's fields.
constexpr double kButtonsWidth = 110;
// Bands keep their distance to the window's bottom and follow its width.
constexpr int kBandResizing = klplatform::kViewWidthSizable | klplatform::kViewMaxYMargin;

using klplatform::HeadlessView;
using klplatform::TextStyle;
using klplatform::WindowFrame;

// Makes a strip across the full window width. Views placed in it use coordinates relative to the
// strip, so a view at 8 in the partner band sits at 48 in the window.
std::shared_ptr<HeadlessView> Band(double y, double height)
{
    auto band = std::make_shared<HeadlessView>();
    band->SetFrame({0, y, MainWindowControllerBase::kWindowWidth, height});
    band->SetAutoresizingMask(kBandResizing);
    return band;
}

// Adds a view to a band with its frame and resizing mask. The default mask of 0 sets no resizing
// flag; views that should stretch or keep to the right edge pass one.
void Place(HeadlessView& band, const std::shared_ptr<HeadlessView>& view, const WindowFrame& frame,
           int resizing = 0)
{
    view->SetFrame(frame);
    view->SetAutoresizingMask(resizing);
    band.AddSubview(view);
}

// Indexed by the number in the status record, so the order of the rows matters: 0 is green, 1
// yellow, 2 red. The colour is a pointer to a getter, called on the module's properties only when
// a record arrives, so a customised colour is looked up afresh each time.
const struct
{
    const char* image;
    std::optional<Color> (CommonDesignProperties::*color)() const;
} kStates[] = {
    {"connection_state_green", &CommonDesignProperties::StatusOKColor},
    {"connection_state_yellow", &CommonDesignProperties::StatusTryColor},
    {"connection_state_red", &CommonDesignProperties::StatusFailedColor},
};

// Fills in whichever of the two functions the creator left empty. Both defaults look up the main
// thread call at each use instead of keeping it. With none present, the calling thread counts as
// the main thread and posted work runs at once, inside the post.
MainWindowControllerBase::MainThread DefaultMainThread(MainWindowControllerBase::MainThread given)
{
    if (!given.isMainThread)
    {
        given.isMainThread = []
        {
            const auto call = GetMainThreadCall();
            return !call || call->IsMainThread();
        };
    }
    if (!given.post)
    {
        given.post = [](std::function<void()> work)
        {
            if (const auto call = GetMainThreadCall())
            {
                call->PostAsync(work);
            }
            else
            {
                work();
            }
        };
    }
    return given;
}

std::wstring ObjectText(const Notification& notification)
{
    const auto found = notification.userInfo.find(kNotificationObjectKey);
    if (found == notification.userInfo.end())
    {
        return std::wstring();
    }
    // The pointer form of any_cast gives null for a value of another type instead of throwing, so
    // a wrong type ends like a missing entry, with an empty text.
    const auto* text = std::any_cast<std::wstring>(&found->second);
    return text ? *text : std::wstring();
}

// Replaces in place and searches on behind the inserted text, so a replacement is not itself
// replaced again. With a double line break turned into a single one, runs of three and of four
// breaks both end as two. The text to find must not be empty, since an empty one matches at every
// position and the loop would not end.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    for (std::size_t at = text.find(from); at != std::wstring::npos;
         at = text.find(from, at + to.size()))
    {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

MainWindowControllerBase::MainWindowControllerBase(std::string title, MainThread mainThread)
    : m_mainThread(DefaultMainThread(std::move(mainThread))),
      m_window(klplatform::HeadlessWindow::Create(std::move(title)))
{
    // This program has no beta builds, so the beta logo stays hidden.
    m_betaLogoHidden = true;
    // Stays hidden until the notification about a new update arrives.
    m_updateButtonHidden = true;
    m_window->SetFrame({0, 0, kWindowWidth, kReachabilityHeight});
    m_window->Center();
    // Has to precede the settings block below: applying the status there writes into the text and
    // light views created here.
    BuildReachabilityViews();
    // The contact-list account is signed in and chatted from its own window.
    klplatform::WindowMenuEntry signIn;
    signIn.title = kSignInEntry;
    signIn.action = [] { SignInWindowController::ShowShared(); };
    // Its contact list has a window of its own beside it.
    klplatform::WindowMenuEntry contacts;
    contacts.title = kContactsEntry;
    contacts.action = [] { ContactsWindowController::ShowShared(); };
    m_window->SetMenus(
        {klplatform::WindowMenu{kAccountMenu, {std::move(signIn), std::move(contacts)}}});

    // Without settings the window still works, but no status is applied and no change signal is
    // connected.
    if (const auto settings = klshared::GetUserSettings())
    {
        // The change signal hands over the value before the change, so the
        // record is read afresh.
        std::weak_ptr<klshared::UserSettings> weakSettings = settings;
        // The connection is kept because the handler captures this; the destructor cuts it.
        m_statusConnection = settings->ConnectValueChanged(
            kComplexStatusKey,
            [this, weakSettings](const std::wstring&, const klhelper::PropertyValue&)
            {
                if (const auto current = weakSettings.lock())
                {
                    ApplyStatusValue(current->GetPropertyValue(kComplexStatusKey));
                }
            });
        // The current status is applied at once.
        ApplyStatusValue(settings->GetPropertyValue(kComplexStatusKey));
    }
    auto& center = NotificationCenter::DefaultCenter();
    // The ids returned here are needed again for removal, as each handler captures this.
    m_observers.push_back(center.AddObserver(kMainWindowPasswordDidUpdateNotification,
                                             [this](const Notification& notification)
                                             { PasswordDidUpdate(notification); }));
    m_observers.push_back(center.AddObserver(kMainWindowIdDidUpdateNotification,
                                             [this](const Notification& notification)
                                             { IdDidUpdate(notification); }));
    m_observers.push_back(center.AddObserver(kMainWindowSaveWindowStateNotification,
                                             [this](const Notification&)
                                             { SaveMainWindowState(); }));
    m_observers.push_back(center.AddObserver(kAutoUpdateNewUpdateAvailableNotification,
                                             [this](const Notification&)
                                             { SetUpdateButtonHidden(false); }));
}

MainWindowControllerBase::~MainWindowControllerBase()
{
    // The signal and the observers are cut first, so that no later change or notification calls
    // into a destroyed controller.
    m_statusConnection.disconnect();
    for (const auto id : m_observers)
    {
        NotificationCenter::DefaultCenter().RemoveObserver(id);
    }
    m_indicator.Unbind();
}

// Frame of the window's buttons, right-aligned at the margin. With raisedBy 0 it spans 46 to 74 in
// height, around the password field, which covers 48 to 72. A positive raisedBy lifts it by that
// many points.
klplatform::WindowFrame MainWindowControllerBase::PartnerButtonsFrame(double raisedBy)
{
    return {kWindowWidth - kMargin - kButtonsWidth, kPartnerBandY + 6 + raisedBy, kButtonsWidth,
            28};
}

void MainWindowControllerBase::BuildReachabilityViews()
{
    constexpr double width = kWindowWidth;
    // Two equal columns with a margin before, between and after them. A width of 460, for example,
    // gives columns of 200 that start at 20 and 240, and the second ends at 440.
    constexpr double column = (width - 3 * kMargin) / 2;
    const auto content = m_window->GetContentView();

    // The own ID in large type with the password beside it, each under its
    // caption.
    const auto idBand = Band(kIDBandY, kIDBandHeight);
    m_idText = std::make_shared<klplatform::TextView>("ID", "", TextStyle::LargeID);
    m_idText->SetSelectable(true);
    m_passwordText = std::make_shared<klplatform::TextView>("Password", "", TextStyle::Headline);
    m_passwordText->SetSelectable(true);
    Place(*idBand, MakeCaption("Your ID", TextStyle::Caption), {kMargin, 66, column, 16});
    Place(*idBand, m_idText, {kMargin, 24, column, 38});
    Place(*idBand, MakeCaption("Password", TextStyle::Caption),
          {2 * kMargin + column, 66, column, 16});
    Place(*idBand, m_passwordText, {2 * kMargin + column, 30, column, 26});
    content->AddSubview(idBand);

    // The status bar: the light, the text beside it and the online
    // indicator at its right end.
    const auto statusBar = Band(0, kStatusBarHeight);
    m_statusText = std::make_shared<klplatform::TextView>("Status", "", TextStyle::Caption);
    m_statusLight = std::make_shared<klplatform::ImageView>("Status image", "", 16, 16);
    m_indicatorLight = std::make_shared<IndicatorLightView>("Indicator");
    // The text begins 22 points after the margin, which is the 16 points of the light and a gap of
    // 6. It ends 42 points before the right edge, 10 short of the indicator, and grows with the
    // window while the indicator moves with the edge.
    Place(*statusBar, m_statusText, {kMargin + 22, 7, width - 2 * kMargin - 44, 16},
          klplatform::kViewWidthSizable);
    Place(*statusBar, m_statusLight, {kMargin, 7, 16, 16});
    Place(*statusBar, m_indicatorLight, {width - kMargin - 12, 9, 12, 12},
          klplatform::kViewMinXMargin);
    content->AddSubview(statusBar);

    // The partner's fields: added once the window is loaded.
    m_partnerGroup = Band(kPartnerBandY, kPartnerBandHeight);
    m_partnerIDField = std::make_shared<klplatform::EditableFieldView>(kPartnerIDField);
    m_partnerIDField->SetPlaceholder("Partner ID");
    m_partnerPasswordField =
        std::make_shared<klplatform::EditableFieldView>(kPartnerPasswordField, true);
    m_partnerPasswordField->SetPlaceholder("Password");
    Place(*m_partnerGroup, MakeCaption("Control a remote computer", TextStyle::Headline),
          {kMargin, 72, width - 2 * kMargin, 20}, klplatform::kViewWidthSizable);
    // The fields leave room at their right for the window's buttons
    // (Connect), which sit beside the password.
    const double fieldWidth = width - 2 * kMargin - kButtonsWidth - 10;
    // The field ends 140 points before the right edge and the buttons begin 130 before it, so 10
    // points stay free between them. Changing the buttons' width moves both, as they share the
    // constant.
    Place(*m_partnerGroup, m_partnerIDField, {kMargin, 40, fieldWidth, 24},
          klplatform::kViewWidthSizable);
    Place(*m_partnerGroup, m_partnerPasswordField, {kMargin, 8, fieldWidth, 24},
          klplatform::kViewWidthSizable);
    // Connect keeps to the right edge, beside the growing fields.
    m_window->SetButtonsFrame(PartnerButtonsFrame(0), klplatform::kViewMinXMargin);
    // Meetings open from beside the partner's ID, where a person who wants
    // to meet rather than control looks, above the Connect button.
    auto meeting = std::make_shared<klplatform::ButtonView>(kMeetingButton);
    meeting->SetToolTip("Host or join a meeting");
    meeting->SetAction([] { MeetingWindowController::ShowShared(); });
    // At 38 in the band the button covers 78 to 106 in the window, 4 points above the top of the
    // unraised Connect frame at 74.
    Place(*m_partnerGroup, meeting, {width - kMargin - kButtonsWidth, 38, kButtonsWidth, 28},
          klplatform::kViewMinXMargin);
}

// Second stage of the set-up, after construction: applies the module's colours and then loads the
// window.
void MainWindowControllerBase::AwakeFromNib()
{
    if (const auto idColour = CustomModuleProperties::SharedProperties()->IDColor())
    {
        // Set only if the module defines a colour; otherwise the view keeps the one it was created
        // with.
        m_idText->SetTextColour(idColour->name);
    }
    m_indicator.Bind();
    // A status applied in the constructor came before the binding, and SetOnlineStatusColor passes
    // nothing to an unbound indicator. The stored colour is therefore handed over here, after
    // Bind.
    m_indicator.SetColor(GetOnlineStatusColor());
    SetKLBackground();
    WindowDidLoad();
}

// Reached from AwakeFromNib and from every ShowWindow, whichever comes first. The flag makes later
// calls return early, so the partner's fields are not added twice.
void MainWindowControllerBase::WindowDidLoad()
{
    {
        // The lock covers just the flag. RefreshButtons below takes the same mutex through
        // IsUpdateButtonHidden, and a std::mutex must not be locked again by the thread that holds
        // it.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_loaded)
        {
            return;
        }
        m_loaded = true;
    }
    // A partner's remote input must never reach the main window.
    ServerGUIInterface::SharedInstance()->BlockKolmarinthWindowForRemoteInput(WindowNumber());
    AddPartnerFields();
    RefreshButtons();
}

// Connects the fields to the members and puts the prepared band into the window. The members hold
// what ConnectToPartner uses, so it does not need to read the views.
void MainWindowControllerBase::AddPartnerFields()
{
    m_partnerIDField->SetEditHandler(
        [this](const std::string& text)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_partnerID = text;
        });
    m_partnerPasswordField->SetEditHandler(
        [this](const std::string& text)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_partnerPassword = text;
        });
    m_window->GetContentView()->AddSubview(m_partnerGroup);
    m_window->SetInitialFirstResponder(m_partnerIDField);
}

// Describes the button without adding it; RefreshButtons does that. The action goes through
// OnMainThread, so a press on another thread is posted.
klplatform::HeadlessWindow::Button MainWindowControllerBase::PartnerConnectButton()
{
    // Return connects, unless a subclass gives Return to a button of its own.
    return {kPartnerConnectButton, "\r", true,
            [this] { OnMainThread([this] { ConnectToPartner(); }); }};
}

// Copies both texts under the lock and connects after releasing it, because the connect can open
// modal boxes and the edit handlers need the same mutex.
void MainWindowControllerBase::ConnectToPartner()
{
    std::string partner;
    std::string password;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        partner = m_partnerID;
        password = m_partnerPassword;
    }
    if (partner.empty())
    {
        // The connect goes on to refuse it in a box that asks for a valid
        // ID; the terminal hears why too, as for a line that did nothing.
        klhelper::Log(L"MainWindowControllerBase: no partner ID to connect to",
                      klhelper::LogLevelWarning);
        klplatform::PrintInputRefusal(std::string(kPartnerConnectButton) +
                                      ": the partner ID is empty; type the partner's ID or "
                                      "address into the field " +
                                      kPartnerIDField + " first");
    }
    // An empty partner is passed on as well; the warning above does not end the method.
    MainWindowInterface::SharedInstance()->ConnectWithConnectParamData(
        klhelper::Utf8ToWString(partner), klhelper::Utf8ToWString(password), std::nullopt,
        std::nullopt);
}

void MainWindowControllerBase::ShowWindow()
{
    // Makes sure that the fields and buttons exist before the first display, even if AwakeFromNib
    // has not run.
    WindowDidLoad();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_miniaturized = false;
    }
    klhelper::Log(L"MainWindowControllerBase::ShowWindow()", klhelper::LogLevelInfo);
    // Status, light and ID follow the Show within a few turns: printed once.
    m_window->HoldFirstPrintUntilStill();
    m_window->Show();
}

bool MainWindowControllerBase::IsVisible() const
{
    return m_window->IsVisible();
}

bool MainWindowControllerBase::IsMiniaturized() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_miniaturized;
}

int MainWindowControllerBase::WindowNumber() const
{
    return static_cast<int>(m_window->GetNumber());
}

// Only records the miniaturized state; the window itself is not touched here. ShowWindow clears
// the flag again.
void MainWindowControllerBase::Minituarize()
{
    // Checked before the lock is taken. Off the main thread the method posts itself and returns,
    // and the flag changes when the posted call runs.
    if (!IsOnMainThread())
    {
        OnMainThread([this] { Minituarize(); });
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_miniaturized = true;
}

void MainWindowControllerBase::Deminiaturize()
{
    // Asked on every entry, so a call that was posted checks again when it runs. A program that
    // began to terminate in between does not bring its window back.
    const auto hooks = GetMainWindowDelegateHooks();
    if (hooks.isTerminating && hooks.isTerminating())
    {
        return;
    }
    if (!IsOnMainThread())
    {
        OnMainThread([this] { Deminiaturize(); });
        return;
    }
    ShowWindow();
}

// Accepts string lists only. A value of another kind, such as an unset one, leaves the status
// shown so far as it is.
void MainWindowControllerBase::ApplyStatusValue(const klhelper::PropertyValue& value)
{
    if (value.Kind() == klhelper::PropertyKindStringVector)
    {
        ApplyStatusRecord(boost::get<std::vector<std::wstring>>(value));
    }
}

// Splits a record of a state number and a message into the text, the light's picture and the
// indicator's colour. The record {"1", "Connecting"} shows that text, the yellow picture and the
// colour from StatusTryColor.
void MainWindowControllerBase::ApplyStatusRecord(const std::vector<std::wstring>& record)
{
    // Both elements are read below without further checks, so a record of any other length is
    // dropped whole.
    if (record.size() != 2)
    {
        return;
    }
    int state = -1;
    try
    {
        // Throws for text that does not start with a number and for one too large for an int. Both
        // end as -1, which matches no row of the table, while the message is still shown.
        state = std::stoi(record[0]);
    }
    catch (const std::exception&)
    {
        state = -1;
    }
    std::wstring message = record[1];
    ReplaceAll(message, L"\r\n\r\n", L"\r\n");
    // The message is captured by value, since posted work can run after this method has returned.
    OnMainThread([this, message] { SetStatusMessage(message); });

    // Stays empty for a state outside 0 to 2. The indicator then loses its colour, while the light
    // keeps the picture of the last known state.
    std::optional<Color> color;
    if (state >= 0 && state < static_cast<int>(std::size(kStates)))
    {
        const auto& entry = kStates[state];
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_statusImage = entry.image;
        }
        m_statusLight->SetPicture(entry.image);
        color = (CustomModuleProperties::SharedProperties().get()->*entry.color)();
    }
    OnMainThread([this, color] { SetOnlineStatusColor(color); });
}

void MainWindowControllerBase::ShowProxyAuthentification(const std::wstring& description,
                                                         const std::wstring& user,
                                                         const std::wstring& password,
                                                         ProxyCallback callback)
{
    // The sheet keeps itself until it ends; its end answers the callback.
    auto sheet = std::make_shared<ProxyAuthentificationController>(
        user, password, description,
        [callback](bool accepted, const std::wstring& username, const std::wstring& secret,
                   bool save)
        {
            if (callback)
            {
                callback(accepted, username, secret, save);
            }
        });
    // The sheet needs its own reference before it begins, as the local pointer ends with this
    // method while the sheet is still waiting for an answer.
    sheet->SetInstance(sheet);
    sheet->BeginSheetOn(m_window->GetNumber());
}

void MainWindowControllerBase::PasswordFieldCreateNewRandomPassword()
{
    ServerGUIInterface::SharedInstance()->GenerateNewSessionPassword(true);
    // Follows the generation, so that the window is told to update once the new password has been
    // requested.
    MainWindowInterface::SharedInstance()->UpdatePassword();
}

void MainWindowControllerBase::PasswordFieldDeactivateRandomPassword()
{
    ServerGUIInterface::SharedInstance()->EnforcePasswordSecurity(kNoRandomPassword);
}

void MainWindowControllerBase::PasswordFieldCopyRandomPasswordToClipboard()
{
    // Takes the stored password and not the view's text, so the wide string is copied as it was
    // received.
    klhelper::CopyTextToPasteboard(klplatform::Pasteboard::General(), GetPassword());
}

void MainWindowControllerBase::PasswordFieldSetPredefinedPassword()
{
    PreferenceController::SharedInstance()->ShowWithTab(kSecurityTab);
}

void MainWindowControllerBase::ShowUpdateDialog()
{
    // The dialog is requested by notification, and the button goes away at once, whatever the user
    // then does. The next notification about an available update brings it back.
    NotificationCenter::DefaultCenter().Post(kAutoUpdateShowUpdateNotification);
    SetUpdateButtonHidden(true);
}

void MainWindowControllerBase::SetPasswordContextMenu(std::optional<std::vector<std::string>> items)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_passwordMenu = std::move(items);
}

// Answers for the password field alone. No value means that there is no menu to offer, either
// because the tag belongs to another control or because none has been set.
std::optional<std::vector<std::string>> MainWindowControllerBase::MenuForControl(int tag) const
{
    if (tag != kPasswordFieldTag)
    {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_passwordMenu;
}

void MainWindowControllerBase::PasswordDidUpdate(const Notification& notification)
{
    if (!IsOnMainThread())
    {
        // The notification is copied into the posted call, since the caller's object may be gone
        // when that runs.
        OnMainThread([this, notification] { PasswordDidUpdate(notification); });
        return;
    }
    // A notification without a text clears the password, because ObjectText then returns an empty
    // string.
    SetPassword(ObjectText(notification));
}

void MainWindowControllerBase::IdDidUpdate(const Notification& notification)
{
    const std::wstring id = ObjectText(notification);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An empty id is stored and shown like any other, so a notification without a text empties
        // the label.
        m_id = id;
    }
    m_idText->SetText(klhelper::WStringToUtf8(id));
}

// Hides the window and remembers for the next start whether it was showing. The visibility has to
// be saved before Hide, or the saved value would always be false.
void MainWindowControllerBase::SaveMainWindowState()
{
    SetUpdateButtonHidden(true);
    ::KLUserDefaults::GetKLUserDefaults()->SetBool(IsVisible(), kShowMainWindowKey);
    m_window->Hide();
}

void MainWindowControllerBase::SetPassword(std::wstring password)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied and not moved, because the view below still needs the text.
        m_password = password;
    }
    m_passwordText->SetText(klhelper::WStringToUtf8(password));
}

void MainWindowControllerBase::SetStatusMessage(std::wstring message)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_statusMessage = message;
    }
    m_statusText->SetText(klhelper::WStringToUtf8(message));
}

// Stores the colour and updates both indicators. An empty colour is valid and reaches the light as
// an empty name.
void MainWindowControllerBase::SetOnlineStatusColor(std::optional<Color> color)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onlineStatusColor = color;
    }
    // Before AwakeFromNib has bound the indicator the colour is only stored; that method hands it
    // over later.
    if (m_indicator.IsBound())
    {
        m_indicator.SetColor(color);
    }
    m_indicatorLight->SetColours(color ? color->name : "", "");
}

void MainWindowControllerBase::SetUpdateButtonHidden(bool hidden)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_updateButtonHidden = hidden;
    }
    // Called after the inner block has released the mutex, as rebuilding the buttons reads the
    // flag back under it.
    RefreshButtons();
}

// Replaces the window's whole button list instead of changing single entries, so the result
// depends only on the current flag. Connect stays first, and Update follows while it is not
// hidden. The Update button has no key, which leaves Return to Connect.
void MainWindowControllerBase::RefreshButtons()
{
    std::vector<klplatform::HeadlessWindow::Button> buttons{PartnerConnectButton()};
    if (!IsUpdateButtonHidden())
    {
        buttons.push_back({kUpdateButton, "", true, [this] { ShowUpdateDialog(); }});
    }
    m_window->SetButtons(std::move(buttons));
}

// Runs the work immediately when already on the main thread, so the caller sees its effect on
// return. From another thread it is handed to post and may run later, which is why callers capture
// their values by copy.
void MainWindowControllerBase::OnMainThread(std::function<void()> work)
{
    if (IsOnMainThread())
    {
        work();
        return;
    }
    m_mainThread.post(std::move(work));
}

bool MainWindowControllerBase::IsOnMainThread() const
{
    return m_mainThread.isMainThread();
}

// Like the other getters, returns a copy made under the lock, so the caller's value stays
// unchanged when an update arrives from another thread.
std::wstring MainWindowControllerBase::GetID() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_id;
}

std::wstring MainWindowControllerBase::GetPassword() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_password;
}

std::wstring MainWindowControllerBase::GetStatusMessage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statusMessage;
}

std::string MainWindowControllerBase::GetStatusImage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statusImage;
}

std::optional<Color> MainWindowControllerBase::GetOnlineStatusColor() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_onlineStatusColor;
}

bool MainWindowControllerBase::IsBetaLogoHidden() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_betaLogoHidden;
}

bool MainWindowControllerBase::IsUpdateButtonHidden() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_updateButtonHidden;
}

}  // namespace klgui
