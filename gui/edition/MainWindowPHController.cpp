/*
 * Drives the main window of a support module: it chooses the fields to show, signs a partner
 * account in, and keeps the user's name and problem text in step with an instant-support session.
 * Work starts from observed user defaults, notifications and window input. A partner account id
 * leads to a token sign-in, which then either queries the known session code or requests a new
 * session; the answer flows into the labels and defaults. Callbacks may arrive late or on other
 * threads, so they are posted through MainThreadPoster and test m_alive before touching the
 * controller. Calls that the owner can replace go through m_hooks.
 */
#include "gui/edition/MainWindowPHController.h"

#include <any>
#include <cstdio>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "core/bytes/PropertyValue.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/BuddyClientSendInterface.h"
#include "gui/edition/CProcessBuddyCPH.h"
#include "gui/edition/CustomModuleProperties.h"
#include "gui/edition/ServerGUIInterface.h"
#include "gui/edition/instantsupport/CustomPockethelpInstantSupportRequest.h"
#include "gui/edition/instantsupport/InstantSupportInformation.h"
#include "gui/mainwindow/colors/KLColor.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace
{
// The account id, token and token id are written by
// CustomModuleProperties::WriteContactListValues, so these names have to match the ones used
// there.
const wchar_t* const kPartnerAccountIdKey = L"CM_PartnerAccountID";
const wchar_t* const kPartnerTokenKey = L"CM_PartnerToken";
const wchar_t* const kPartnerTokenIdKey = L"CM_PartnerTokenId";
const wchar_t* const kIsLoggedInKey = L"Is_Logged_In";
const wchar_t* const kUsernameOfSessionKey = L"UsernameOfSession";
const wchar_t* const kMeetingUserNameKey = L"Meeting_UserName";
const wchar_t* const kLastSessionIdKey = L"CPH_LastInstantSupportSessionId";

std::shared_ptr<KLUserDefaults> Defaults()
{
    return KLUserDefaults::GetKLUserDefaults();
}

std::string Utf8(const std::wstring& text)
{
    return klhelper::WStringToUtf8(text);
}

// A colour as the window prints it: its name, or "#RRGGBB" for one made
// from a configured value.
std::string ColourText(const std::optional<klgui::Color>& color)
{
    if (!color)
    {
        return "none";
    }
    if (!color->name.empty())
    {
        return color->name;
    }
    // Seven characters and the terminating zero fit exactly, given colour parts of at most 255:
    // red 255, green 128 and blue 0 print as "#FF8000".
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color->red, color->green, color->blue);
    return text;
}
}  // namespace

MainWindowPHController::MainWindowPHController(std::function<void()> shutdown, Hooks hooks)
    : MainWindowControllerBase("Kolmarinth"),
      m_shutdown(std::move(shutdown)),
      m_hooks(std::move(hooks))
{
    SetPasswordContextMenu(
        std::vector<std::string>{"Generate new random password", "Deactivate random password",
                                 "Copy random password to clipboard", "Set predefined password"});
    // The defaults must be in place before the observers are registered below: ObserveDefault runs
    // its reaction at once, and MainThreadPoster copies the post hook as it stands. Calling an
    // empty std::function would throw. The hooks without a default here (makeTokenSignIn,
    // defaultMeetingName, chat and terminate) are tested where they are used.
    if (!m_hooks.post)
    {
        m_hooks.post = [](std::function<void()> work)
        {
            if (const auto mainThread = GetMainThreadCall())
            {
                mainThread->Post(work);
                return;
            }
            // Without a main-thread dispatcher the work runs at once on the calling thread, so
            // posted work may already be finished when post returns.
            work();
        };
    }
    if (!m_hooks.startTemporaryContact)
    {
        m_hooks.startTemporaryContact = [] { klgui::CProcessBuddyCPH::Start(); };
    }
    if (!m_hooks.startSession)
    {
        m_hooks.startSession = [](const std::wstring& code, bool showWaitingRoom,
                                  std::optional<klgui::InterfaceError>* error)
        {
            return ServerGUIInterface::SharedInstance()->StartInstantSupportSession(
                code, std::nullopt, showWaitingRoom, error);
        };
    }
    if (!m_hooks.showErrorModally)
    {
        // The default only logs and returns immediately, so a caller goes straight on to its next
        // step without waiting for the user.
        m_hooks.showErrorModally = [](const klgui::InterfaceError& error)
        {
            klhelper::Log(
                L"MainWindowPHController: " + error.description + L": " + error.recoverySuggestion,
                klhelper::LogLevelError);
        };
    }

    // Closing the window ends the program.
    GetWindow()->SetCloseHandler(
        [alive = std::weak_ptr<bool>(m_alive), this]
        {
            // The window is shared and may outlive the controller. The expired flag then keeps the
            // handler from using a dangling this.
            if (alive.lock())
            {
                CloseWindow();
            }
        });

    // The three reactions run at once with the values stored now, in this
    // order: a partner account already configured signs in before the window
    // is loaded.
    ObserveDefault(kPartnerAccountIdKey, &MainWindowPHController::PartnerAccountDidChange);
    ObserveDefault(kIsLoggedInKey, &MainWindowPHController::LoggedInDidChange);
    ObserveDefault(kUsernameOfSessionKey, &MainWindowPHController::SessionNameDidChange);

    klgui::NotificationCenter& center = klgui::NotificationCenter::DefaultCenter();
    const std::weak_ptr<bool> alive = m_alive;
    const Poster post = MainThreadPoster();
    // Wraps a member function as a notification observer. Notifications can be posted from any
    // thread, so the handler itself runs as posted work and ignores the notification's content.
    const auto onMain = [this, alive, post](void (MainWindowPHController::*handler)())
    {
        return [this, alive, post, handler](const klgui::Notification&)
        {
            post(
                [this, alive, post, handler]
                {
                    if (alive.lock())
                    {
                        (this->*handler)();
                    }
                });
        };
    };
    m_notificationObservers.push_back(
        center.AddObserver(kEnableChatNotification, onMain(&MainWindowPHController::EnableChat)));
    m_notificationObservers.push_back(
        center.AddObserver(kDisableChatNotification, onMain(&MainWindowPHController::DisableChat)));
    m_notificationObservers.push_back(
        center.AddObserver(kInstantSupportChangedNotification,
                           [this, alive, post](const klgui::Notification& notification)
                           {
                               // The notification is captured by value, because the reference
                               // passed to the observer need not be valid any more when the posted
                               // work runs.
                               post(
                                   [this, alive, post, notification]
                                   {
                                       if (alive.lock())
                                       {
                                           InstantSupportDidChange(notification);
                                       }
                                   });
                           }));
}

MainWindowPHController::~MainWindowPHController()
{
    // The flag goes first, so anything that the shutdown or the removals below still set off finds
    // it expired. The flag is a check and not a lock: the controller has to be destroyed on the
    // thread that runs the posted work.
    m_alive.reset();
    ShutdownLogin();
    // The defaults and the notification centre live on after the window, so each registration has
    // to be taken back with the token and key that ObserveDefault stored.
    for (const auto& observer : m_defaultsObservers)
    {
        Defaults()->RemoveObserver(observer.first, observer.second);
    }
    for (const auto id : m_notificationObservers)
    {
        klgui::NotificationCenter::DefaultCenter().RemoveObserver(id);
    }
}

MainWindowPHController::Poster MainWindowPHController::MainThreadPoster() const
{
    // Holds copies of the hook and of the weak flag but not this, so a callback that outlives the
    // controller can still call the poster. Its work is then dropped instead of run.
    return [post = m_hooks.post, alive = std::weak_ptr<bool>(m_alive)](std::function<void()> work)
    {
        post(
            [alive, work]
            {
                if (alive.lock())
                {
                    work();
                }
            });
    };
}

// Binds a reaction to a key and also runs it once directly, so a value that is already stored is
// handled like a later change. That first run is not posted: it happens inside the constructor,
// before the window is loaded.
void MainWindowPHController::ObserveDefault(const std::wstring& key,
                                            void (MainWindowPHController::*reaction)())
{
    const std::weak_ptr<bool> alive = m_alive;
    const Poster post = MainThreadPoster();
    // The observer is registered before the first run, so a change made between the two is not
    // missed.
    const auto token = Defaults()->AddObserver(key,
                                               [this, alive, post, reaction](const std::wstring&)
                                               {
                                                   post(
                                                       [this, alive, post, reaction]
                                                       {
                                                           if (alive.lock())
                                                           {
                                                               (this->*reaction)();
                                                           }
                                                       });
                                               });
    m_defaultsObservers.emplace_back(token, key);
    (this->*reaction)();
}

void MainWindowPHController::AwakeFromNib()
{
    MainWindowControllerBase::AwakeFromNib();
    const auto properties = CustomModuleProperties::SharedProperties();
    const bool customised = CustomModuleProperties::HasCustomProperties();
    // CustomModuleProperties leaves the arrow colour empty when it fills itself, so it is supplied
    // here.
    properties->SetIDRunnerArrowColor(klgui::KLColor::ColorWithName("KLColorIdRunnerTextColor"));

    // An id without a service queue shows just the session code. A service queue, with or without
    // an id, adds the name field, and the problem text as well if the configuration enables it.
    // With neither, only the explanation is shown.
    if (!properties->IsInstantSupport())
    {
        m_contentView = ContentView::Explanation;
    }
    else if (!properties->IsServiceQueue())
    {
        m_contentView = ContentView::InstantSupport;
    }
    else if (!properties->IsInstantSupportDescriptionShown())
    {
        m_contentView = ContentView::InstantSupportWithName;
    }
    else
    {
        m_contentView = ContentView::InstantSupportWithNameAndDescription;
    }
    // Reads m_contentView, so the choice above has to come first. Later name and description
    // changes use the same member to decide whether a label exists to be updated.
    ShowContentView();
    ShowHeader();

    // A prescribed password cannot be changed from the password field.
    if (customised && !properties->Password().empty())
    {
        SetPasswordContextMenu(std::nullopt);
    }
}

// The layouts build on each other and the method returns as soon as the current one is complete:
// title and explanation, then the session code, then the name field with the buttons, and the
// problem description for the largest layout.
void MainWindowPHController::ShowContentView()
{
    const std::shared_ptr<klplatform::HeadlessWindow>& window = GetWindow();
    const auto properties = CustomModuleProperties::SharedProperties();
    window->SetLabel("Title", Utf8(properties->TitleText()));
    window->SetLabel("Explanation", Utf8(properties->DescriptionText()));
    if (m_contentView == ContentView::Explanation)
    {
        return;
    }
    window->SetLabel("Session code", Utf8(properties->InstantSupportId()));
    if (m_contentView == ContentView::InstantSupport)
    {
        return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    const Poster post = MainThreadPoster();
    window->SetLabel("Name", Utf8(InstantSupportName()));
    // An edited name is stored and sent straight away through SetInstantSupportName, without
    // waiting for the Send button.
    window->AddTextField("Name",
                         [this, alive, post](const std::string& text)
                         {
                             post(
                                 [this, alive, post, text]
                                 {
                                     if (alive.lock())
                                     {
                                         SetInstantSupportName(klhelper::Utf8ToWString(text));
                                     }
                                 });
                         });
    if (m_contentView == ContentView::InstantSupportWithNameAndDescription)
    {
        window->SetLabel("Problem description", Utf8(m_instantSupportDescription));
        // Unlike the name, the edited problem text is only remembered here. It reaches the server
        // when Send calls UpdateInfo.
        window->AddTextField("Problem description",
                             [this, alive, post](const std::string& text)
                             {
                                 post(
                                     [this, alive, post, text]
                                     {
                                         if (alive.lock())
                                         {
                                             m_instantSupportDescription =
                                                 klhelper::Utf8ToWString(text);
                                         }
                                     });
                             });
    }
    window->SetButtons(
        {PartnerConnectButton(), klplatform::HeadlessWindow::Button{"Send", "\r", true,
                                                                    [this, alive, post]
                                                                    {
                                                                        post(
                                                                            [this, alive, post]
                                                                            {
                                                                                if (alive.lock())
                                                                                {
                                                                                    UpdateInfo();
                                                                                }
                                                                            });
                                                                    }}});
}

void MainWindowPHController::ShowHeader()
{
    // The header's colours and its preferences button follow the module: a
    // customised module has its own.
    const auto properties = CustomModuleProperties::SharedProperties();
    const std::shared_ptr<klplatform::HeadlessWindow>& window = GetWindow();
    window->SetLabel("Header box", "fill " + ColourText(properties->HeaderBoxBackgroundColor()) +
                                       ", border " +
                                       ColourText(properties->HeaderBoxBorderColor()));
    window->SetLabel("Preferences button", properties->HeaderButtonImage().name);
}

void MainWindowPHController::CloseWindow()
{
    // The window does not end the program itself but leaves that to the owner's callback; with an
    // empty callback closing does nothing here.
    if (m_shutdown)
    {
        m_shutdown();
    }
}

// The one sender that can include the problem description; the other callers of
// SendInstantSupportData in this class pass false.
void MainWindowPHController::UpdateInfo()
{
    SendInstantSupportData(
        CustomModuleProperties::SharedProperties()->IsInstantSupportDescriptionShown());
}

void MainWindowPHController::PartnerAccountDidChange()
{
    const std::uint64_t accountId = Defaults()->UnsignedIntegerForKey(kPartnerAccountIdKey);
    // Zero means that no account is stored. An existing sign-in is left running in that case.
    if (accountId == 0)
    {
        return;
    }
    if (!CustomModuleProperties::SharedProperties()->IsServiceQueue())
    {
        // Without a service queue the temporary contact signs in instead.
        m_hooks.startTemporaryContact();
        return;
    }
    // At most one sign-in exists at a time, so the previous one is shut down before its
    // replacement is made, even if the hook then supplies none.
    ShutdownLogin();
    if (!m_hooks.makeTokenSignIn)
    {
        klhelper::Log(
            L"MainWindowPHController: no token sign-in, the partner account stays "
            L"signed out",
            klhelper::LogLevelWarning);
        return;
    }
    m_login = m_hooks.makeTokenSignIn();
    if (!m_login)
    {
        return;
    }
    // Token and token id are read once, at the moment the account id changes. A later change of
    // the token alone starts no new sign-in, because only the account id is observed.
    const std::wstring token = Defaults()->StringForKey(kPartnerTokenKey).value_or(L"");
    const auto tokenId =
        static_cast<std::uint32_t>(Defaults()->UnsignedIntegerForKey(kPartnerTokenIdKey));
    const std::weak_ptr<bool> alive = m_alive;
    const Poster post = MainThreadPoster();
    // Serves only to recognise this sign-in in the completion. It is compared and not
    // dereferenced, as the object may be gone by then.
    TokenSignIn* const login = m_login.get();
    m_login->LoginAccountWithId(static_cast<std::uint32_t>(accountId), token, tokenId,
                                [this, alive, post, login](bool success)
                                {
                                    post(
                                        [this, alive, post, login, success]
                                        {
                                            // A sign-in replaced meanwhile reports nothing.
                                            if (!alive.lock() || m_login.get() != login)
                                            {
                                                return;
                                            }
                                            if (success)
                                            {
                                                LoggedIntoAccount();
                                            }
                                            else
                                            {
                                                // Dropping the failed sign-in also stops
                                                // SendInstantSupportData, which returns early while
                                                // m_login is empty.
                                                ShutdownLogin();
                                            }
                                        });
                                });
}

// Can be called at any time, also without a sign-in. It is used before a replacement, after a
// failure and on destruction.
void MainWindowPHController::ShutdownLogin()
{
    if (m_login)
    {
        m_login->Shutdown();
        m_login.reset();
    }
}

void MainWindowPHController::LoggedInDidChange()
{
    if (!Defaults()->BoolForKey(kIsLoggedInKey) || !m_shouldConnectAutomatically)
    {
        return;
    }
    // The automatic start is tried once per controller. The flag is cleared before the id is
    // tested, so a login without a valid id uses up the attempt; a session assigned later is
    // started by QueryDynamicInstantSupportSession instead.
    m_shouldConnectAutomatically = false;
    const auto properties = CustomModuleProperties::SharedProperties();
    if (!properties->HasValidInstantSupportId())
    {
        return;
    }
    // Sends the name ahead of the start, but only if the partner sign-in has finished; otherwise
    // the call returns without doing anything.
    SendInstantSupportData(false);
    // Failures of the automatic start are not shown.
    m_hooks.startSession(properties->InstantSupportId(), true, nullptr);
}

// The changed session name only triggers this; the value itself comes from the hook. As the
// reaction also runs in the constructor, the hook's name replaces the stored one at launch.
void MainWindowPHController::SessionNameDidChange()
{
    if (!m_hooks.defaultMeetingName)
    {
        klhelper::Log(L"MainWindowPHController: no default user name, the session name stays",
                      klhelper::LogLevelWarning);
        return;
    }
    SetInstantSupportName(m_hooks.defaultMeetingName());
}

// A module that already has a code only asks for that session's data. Without one, the server is
// asked for a new session, which is then also started.
void MainWindowPHController::LoggedIntoAccount()
{
    if (CustomModuleProperties::SharedProperties()->HasValidInstantSupportId())
    {
        QueryPredefinedInstantSupportSession();
    }
    else
    {
        QueryDynamicInstantSupportSession();
    }
}

void MainWindowPHController::QueryPredefinedInstantSupportSession()
{
    const std::weak_ptr<bool> alive = m_alive;
    const Poster post = MainThreadPoster();
    // The id travels as 32 bits. A nine-digit code is at most 999999999 and fits, while a value
    // above 4294967295 would lose its upper part.
    BuddyClientSendInterface::SharedInstance()->RequestQueryInstantSupport(
        static_cast<std::uint32_t>(
            CustomModuleProperties::SharedProperties()->InstantSupportIdValue()),
        [this, alive, post](const InstantSupportInformation& information,
                            const std::optional<klgui::InterfaceError>& error)
        {
            // The error branch only logs and does not touch the controller, so it needs neither
            // posting nor the alive test.
            if (error)
            {
                klhelper::Log(L"QueryPredefinedInstantSupportSession: " + error->recoverySuggestion,
                              klhelper::LogLevelError);
                return;
            }
            post(
                [this, alive, post, information]
                {
                    if (alive.lock())
                    {
                        UpdateWithInstantSupportInformation(information);
                    }
                });
        });
}

void MainWindowPHController::QueryDynamicInstantSupportSession()
{
    const std::shared_ptr<CustomPockethelpInstantSupportRequest> request =
        CustomPockethelpInstantSupportRequest::Create();
    const std::weak_ptr<bool> alive = m_alive;
    const Poster post = MainThreadPoster();
    // The completion holds the request until it has run, then lets it go.
    auto keep = std::make_shared<std::shared_ptr<CustomPockethelpInstantSupportRequest>>(request);
    request->RequestInstantSupportSessionRequestFinished(
        [this, alive, post, keep](std::int32_t sessionNumber,
                                  const InstantSupportInformation& information)
        {
            // A number of zero or less means that no session was assigned. Nothing is stored or
            // started then, and only the request is released.
            if (sessionNumber > 0)
            {
                post(
                    [this, alive, post, sessionNumber, information]
                    {
                        if (!alive.lock())
                        {
                            return;
                        }
                        Defaults()->SetInteger(sessionNumber, kLastSessionIdKey);
                        const auto properties = CustomModuleProperties::SharedProperties();
                        // The code has to be set before the calls below: they take it from the
                        // shared properties, and without an id or a service queue
                        // SendInstantSupportData would send nothing.
                        properties->SetInstantSupportSessionCode(sessionNumber);
                        UpdateWithInstantSupportInformation(information);
                        // The update above sends only when the server supplied a name this window
                        // had not sent. This call makes sure the locally stored name reaches the
                        // new session in the other cases too.
                        SendInstantSupportData(false);
                        std::optional<klgui::InterfaceError> error;
                        // The waiting room is not requested here, and unlike in the automatic
                        // start a failure is shown. The start may fail without filling the error,
                        // so an empty one stands in for it.
                        if (!m_hooks.startSession(properties->InstantSupportId(), false, &error))
                        {
                            m_hooks.showErrorModally(error.value_or(klgui::InterfaceError{}));
                            // A failed start ends the program, through the terminate hook if there
                            // is one and otherwise through the window's shutdown callback.
                            if (m_hooks.terminate)
                            {
                                m_hooks.terminate();
                            }
                            else
                            {
                                CloseWindow();
                            }
                        }
                    });
            }
            // Breaks the circle that forms if the request stores this completion while the
            // completion holds the request. It stays the last statement, since releasing the
            // request may destroy this lambda with it.
            keep->reset();
        });
}

void MainWindowPHController::UpdateWithInstantSupportInformation(
    const InstantSupportInformation& information)
{
    // An empty summary or name means "not given" and leaves the current value alone. The summary
    // is only stored and shown, whereas a new name is also sent on.
    if (!information.Summary().empty())
    {
        SetInstantSupportDescription(information.Summary());
    }
    const std::wstring& name = information.EndCustomerName();
    if (name.empty())
    {
        return;
    }
    // The server echoes the names this window sent: those change nothing.
    const auto sent = m_lastSentInstantSupportNames.find(name);
    // Each recorded name absorbs one echo. After "Ann" is sent, the first "Ann" from the server is
    // erased and ignored, while "Bob" is taken over, recorded and sent, and its own echo then
    // stops here. Without this the two sides would keep answering each other.
    if (sent != m_lastSentInstantSupportNames.end())
    {
        m_lastSentInstantSupportNames.erase(sent);
        return;
    }
    SetInstantSupportName(name);
}

void MainWindowPHController::SendInstantSupportData(bool withDescription)
{
    const auto properties = CustomModuleProperties::SharedProperties();
    // Before the sign-in has finished nothing is sent or recorded. The name is not lost, because
    // it stays in the defaults and goes out with the next call.
    if (!properties->IsInstantSupport() || !m_login || !m_login->LoginDidFinish())
    {
        return;
    }
    // Without the description the request still carries the field, but empty.
    const std::wstring description = withDescription ? m_instantSupportDescription : L"";
    const std::wstring name = InstantSupportName();
    if (!name.empty())
    {
        // Recorded before the request goes out, so that even an immediate echo is recognised.
        // Empty names are left out because UpdateWithInstantSupportInformation ignores them before
        // it looks for echoes.
        m_lastSentInstantSupportNames.insert(name);
    }
    BuddyClientSendInterface::SharedInstance()
        ->RequestModifyInstantSupportWithInstantSupportIdString(properties->InstantSupportId(),
                                                                name, description);
}

std::wstring MainWindowPHController::InstantSupportName() const
{
    return Defaults()->StringForKey(kMeetingUserNameKey).value_or(L"");
}

void MainWindowPHController::SetInstantSupportName(const std::wstring& name)
{
    // Storing comes first, because SendInstantSupportData reads the name back from the defaults;
    // the other way round it would send the previous name.
    Defaults()->SetObjectForKey(klhelper::PropertyValue(std::wstring(name)), kMeetingUserNameKey);
    if (m_contentView == ContentView::InstantSupportWithName ||
        m_contentView == ContentView::InstantSupportWithNameAndDescription)
    {
        GetWindow()->SetLabel("Name", Utf8(name));
    }
    SendInstantSupportData(false);
}

// Nothing is sent from here, so a summary received from the server is not returned to it. The
// label is touched only in the layout that has the field.
void MainWindowPHController::SetInstantSupportDescription(const std::wstring& description)
{
    m_instantSupportDescription = description;
    if (m_contentView == ContentView::InstantSupportWithNameAndDescription)
    {
        GetWindow()->SetLabel("Problem description", Utf8(description));
    }
}

void MainWindowPHController::InstantSupportDidChange(const klgui::Notification& notification)
{
    const auto entry = notification.userInfo.find(kInstantSupportInformationKey);
    if (entry == notification.userInfo.end())
    {
        return;
    }
    // The pointer form of any_cast gives null for another type instead of throwing, so a
    // notification with a different payload is ignored.
    if (const auto* information = std::any_cast<InstantSupportInformation>(&entry->second))
    {
        UpdateWithInstantSupportInformation(*information);
    }
}

void MainWindowPHController::EnableChat()
{
    // Only the change from closed to open starts a chat; a repeated notification finds the pane
    // open and starts no second one. Without a chat processor the pane opens all the same.
    if (!m_chatPaneOpen)
    {
        if (m_hooks.chat)
        {
            m_hooks.chat->StartCustomModuleChatWithWindowNumber(WindowNumber());
        }
        else
        {
            klhelper::Log(L"MainWindowPHController: no chat processor, the chat is not started",
                          klhelper::LogLevelWarning);
        }
    }
    // Opening again only repeats the animation.
    m_chatPaneOpen = true;
    m_chatPaneHeight = kChatViewHeight;
    GetWindow()->SetLabel("Chat", "open");
}

void MainWindowPHController::DisableChat()
{
    // The chats are closed whether or not the pane is open.
    if (m_hooks.chat)
    {
        m_hooks.chat->CloseAllChats(true);
    }
    // Clearing the flag lets the next EnableChat start a fresh chat.
    m_chatPaneOpen = false;
    m_chatPaneHeight = kClosedChatPaneHeight;
    GetWindow()->RemoveLabel("Chat");
}
