// The contacts window's account: its bar along the top (state, name,
// visibility, signing out or in) and the account's own actions (a chat by
// account ID, the account's picture).

#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/login/AccountLogin.h"
#include "gui/contacts/login/AccountWrapper.h"
#include "gui/contacts/pictures/AccountPictureFile.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/windows/AccountStateLightView.h"
#include "gui/contacts/windows/ContactsEntrySheet.h"
#include "gui/contacts/windows/ContactsWindowController.h"
#include "gui/contacts/windows/TypedDigits.h"
#include "gui/mainwindow/boxes/CommonMessageBoxes.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/panels/OpenPanel.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace
{

namespace Account = klguibackend::Account;

// The bar's pop-up and button at the right end, the light and the name in
// the room they leave.
constexpr double kBarHeight = 28;
constexpr double kVisibilityWidth = 120;
constexpr double kSignOutWidth = 96;
constexpr double kBarGap = 8;

std::string StateWords(const Account::IAccount* account)
{
    if (!account)
    {
        return "no account";
    }
    switch (account->GetLoginState())
    {
        case Account::LoggedIn:
            return "signed in as " + klhelper::WStringToUtf8(account->GetLoginName());
        case Account::LoggingIn:
            return "signing in";
        case Account::WaitingForNetwork:
            return "waiting for the network";
        case Account::NoNetwork:
            return "offline";
        case Account::LoggedOut:
            break;
    }
    return "signed out";
}

// Signed in or on the way there: the bar offers to sign out.
bool SignedInOrOnTheWay(Account::LoginState state)
{
    return state == Account::LoggedIn || state == Account::LoggingIn ||
           state == Account::WaitingForNetwork;
}

template <typename Work>
auto WhileAccountWindowAlive(const std::weak_ptr<KLWindowController>& window, Work work)
{
    return [window, work = std::move(work)](auto&&... arguments)
    {
        if (const auto self = window.lock())
        {
            work(static_cast<ContactsWindowController&>(*self), arguments...);
        }
    };
}

}  // namespace

void ContactsWindowController::BuildAccountBar(double bottom)
{
    const auto& window = GetWindow();
    const double right = window->GetFrame().width - kDialogMargin;
    const int topRight = klplatform::kViewMinXMargin | klplatform::kViewMinYMargin;

    m_signOutOrIn = std::make_shared<klplatform::ButtonView>(kSignOut);
    m_signOutOrIn->SetFrame({right - kSignOutWidth, bottom, kSignOutWidth, kBarHeight});
    m_signOutOrIn->SetAutoresizingMask(topRight);
    m_visibility = std::make_shared<klplatform::PopUpView>(kVisibility);
    m_visibility->SetItems({kOnline, kInvisible});
    m_visibility->SetFrame(
        {right - kSignOutWidth - kBarGap - kVisibilityWidth, bottom, kVisibilityWidth, kBarHeight});
    m_visibility->SetAutoresizingMask(topRight);

    const auto nameRow =
        std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 6);
    nameRow->SetFrame({kDialogMargin, bottom,
                       right - kSignOutWidth - kVisibilityWidth - 2 * kBarGap - kDialogMargin,
                       kBarHeight});
    nameRow->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewMinYMargin);
    m_stateLight = std::make_shared<AccountStateLightView>(kState);
    // Unnamed: the light's line says the state and the name.
    m_accountName = std::make_shared<klplatform::TextView>("", "", klplatform::TextStyle::Headline);
    nameRow->AddArranged(m_stateLight, klplatform::ViewAlignment::Centre);
    nameRow->AddArranged(m_accountName, klplatform::ViewAlignment::Centre);

    const auto content = window->GetContentView();
    content->AddSubview(nameRow);
    content->AddSubview(m_visibility);
    content->AddSubview(m_signOutOrIn);
}

void ContactsWindowController::SetUpLogout()
{
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    m_login = std::make_unique<AccountLogin>();
    // The account is held only while the sign-out runs.
    m_login->SetLogoutSuccessCallback(WhileAccountWindowAlive(weakSelf,
                                                              [](ContactsWindowController& self)
                                                              {
                                                                  self.m_login->SetAccount(nullptr);
                                                                  self.Refresh();
                                                              }));
    m_login->SetLogoutFailureCallback(WhileAccountWindowAlive(
        weakSelf,
        [](ContactsWindowController& self, const InterfaceError& error)
        {
            self.m_login->SetAccount(nullptr);
            self.Notify("sign-out: " + klhelper::WStringToUtf8(error.recoverySuggestion));
            self.Refresh();
        }));
}

void ContactsWindowController::RefreshAccount()
{
    const auto account = m_services.account.lock();
    const Account::LoginState state = account ? account->GetLoginState() : Account::NoNetwork;
    m_stateLight->Show(state, StateWords(account.get()));
    m_accountName->SetText(state == Account::LoggedIn
                               ? klhelper::WStringToUtf8(account->GetLoginName())
                           : SignedInOrOnTheWay(state) ? "Signing in\u2026"
                                                       : "Not signed in");
    m_accountName->SetTextColour(state == Account::LoggedIn ? ""
                                                            : AccountStateLightView::Colour(state));

    const bool visible = !account || account->GetVisibility() == Account::Visible;
    // While a change is under way the pop-up keeps the person's choice.
    if (!m_visibilityPending)
    {
        m_visibility->SetSelected(visible ? 0 : 1);
    }
    m_visibility->SetUnavailable(state != Account::LoggedIn ? "not signed in"
                                 : m_visibilityPending      ? "a change is under way"
                                                            : "");

    const bool signOut = account && SignedInOrOnTheWay(state);
    m_signOutOrIn->SetTitle(signOut ? kSignOut : kSignIn);
    m_signOutOrIn->SetUnavailable(!account                         ? "no account in this program"
                                  : !signOut && !m_services.signIn ? "no sign-in in this program"
                                                                   : "");
}

void ContactsWindowController::SignOutOrIn()
{
    const auto account = m_services.account.lock();
    if (!account)
    {
        return;
    }
    if (!SignedInOrOnTheWay(account->GetLoginState()))
    {
        if (m_services.signIn)
        {
            m_services.signIn();
        }
        return;
    }
    // The login token goes with the session: the next start asks again.
    m_login->SetAccount(AccountWrapper::CreateWithAccount(account));
    m_login->Logout();
    Refresh();
}

void ContactsWindowController::ChooseVisibility(int index)
{
    const auto account = m_services.account.lock();
    const Account::AccountVisibility wanted = index == 0 ? Account::Visible : Account::Invisible;
    if (!account || m_visibilityPending || account->GetLoginState() != Account::LoggedIn ||
        account->GetVisibility() == wanted)
    {
        RefreshAccount();
        return;
    }
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    auto callback = std::make_shared<klguibackend::ResultAndErrorCallback<klguibackend::Success>>();
    callback->onResult =
        WhileAccountWindowAlive(weakSelf,
                                [](ContactsWindowController& self, const klguibackend::Success&)
                                {
                                    self.m_visibilityPending = false;
                                    self.RefreshAccount();
                                });
    callback->onError = WhileAccountWindowAlive(
        weakSelf,
        [](ContactsWindowController& self, const klguibackend::ErrorCode& error)
        {
            self.m_visibilityPending = false;
            self.Notify("visibility: " + klhelper::WStringToUtf8(error.GetText()));
            self.RefreshAccount();
        });
    m_visibilityPending = true;
    account->SetVisibility(wanted, callback);
    RefreshAccount();
}

std::string ContactsWindowController::ChatUnavailableReason() const
{
    const auto account = m_services.account.lock();
    if (!account)
    {
        return "no account in this program";
    }
    if (!m_services.startChat)
    {
        return "no chat in this program";
    }
    return account->GetLoginState() == Account::LoggedIn ? "" : "not signed in";
}

std::string ContactsWindowController::PictureUnavailableReason() const
{
    const auto account = m_services.account.lock();
    return !m_services.uploadPicture ? "no picture upload in this program"
           : !account || account->GetLoginState() != Account::LoggedIn ? "not signed in"
           : m_uploadPending                                           ? "an upload is under way"
                                                                       : "";
}

void ContactsWindowController::Chat()
{
    if (!ChatUnavailableReason().empty())
    {
        return;
    }
    // The selected contact's account, else one to type.
    std::string accountId;
    if (const Row* selected = SelectedRow(); selected && selected->accountID != 0)
    {
        accountId = std::to_string(selected->accountID);
    }
    ShowSheet(std::make_shared<ContactsEntrySheet>(
        kChatSheet,
        std::vector<ContactsEntrySheet::Field>{
            {kAccountId, "the account ID to chat with", false, accountId}},
        kChatSheetAct,
        [weakSelf = weak_from_this()](const ContactsEntrySheet::Entries& entries)
        {
            const auto self = weakSelf.lock();
            return self ? static_cast<ContactsWindowController&>(*self).ChatEntered(entries)
                        : std::string("the contacts window is closed");
        }));
}

std::string ContactsWindowController::ChatEntered(const std::map<std::string, std::string>& entries)
{
    const std::string reason = ChatUnavailableReason();
    if (!reason.empty())
    {
        return reason;
    }
    std::uint32_t accountId = 0;
    if (!ParseTypedDigits(entries.at(kAccountId), accountId) || accountId == 0)
    {
        return "enter the account ID to chat with";
    }
    const auto account = m_services.account.lock();
    if (account && static_cast<std::uint32_t>(account->GetAccountId()) == accountId)
    {
        return "that is your own account";
    }
    m_services.startChat(accountId);
    return {};
}

void ContactsWindowController::ChoosePicture()
{
    if (!PictureUnavailableReason().empty())
    {
        return;
    }
    klplatform::OpenPanel::Options options;
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = false;
    options.prompt = L"Upload";
    std::vector<std::string> chosen;
    const int answer = klplatform::OpenPanel::Shared().RunModal(options, chosen);
    if (answer == klplatform::OpenPanel::kNobody)
    {
        Notify("picture: nobody could choose a file");
        return;
    }
    if (answer != klplatform::OpenPanel::kOK || chosen.empty())
    {
        Notify("");
        return;
    }
    std::string error;
    const std::optional<klui::Image> picture = ReadAccountPictureFile(chosen.front(), error);
    if (!picture)
    {
        ReportPictureError(error);
        return;
    }
    m_uploadPending = true;
    Notify("uploading the picture", true);
    RefreshButtons();
    const std::weak_ptr<KLWindowController> weakSelf = weak_from_this();
    m_services.uploadPicture(
        *picture, WhileAccountWindowAlive(
                      weakSelf,
                      [](ContactsWindowController& self, bool success,
                         const std::optional<InterfaceError>& failure)
                      {
                          self.m_uploadPending = false;
                          self.RefreshButtons();
                          if (success)
                          {
                              self.Notify("picture uploaded", true);
                              return;
                          }
                          std::wstring text = failure ? failure->description : L"";
                          if (text.empty() && failure)
                          {
                              text = failure->recoverySuggestion;
                          }
                          self.ReportPictureError(text.empty() ? "the upload failed"
                                                               : klhelper::WStringToUtf8(text));
                      }));
}

void ContactsWindowController::ReportPictureError(const std::string& text)
{
    Notify("picture: " + text);
    ShowOkMessageBox(m_boxes, klhelper::Utf8ToWString(text), TranslateStringID(L"IDS_ERROR"), 0, 0);
}

}  // namespace klgui
