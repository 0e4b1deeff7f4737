// The customised module's main window and its instant-support session: the
// partner account, the login, the predefined or dynamic session and the
// data sent for it.
#include "gui/edition/mainwindow/MainWindowPHController.h"

#include <any>
#include <cstdio>
#include <utility>

#include "core/logging/Logging.h"

#include "gui/contacts/send/BuddyClientSendInterface.h"

#include "gui/edition/CustomModuleProperties.h"

#include "gui/edition/instantsupport/CustomPockethelpInstantSupportRequest.h"
#include "gui/edition/instantsupport/InstantSupportInformation.h"
#include "gui/edition/mainwindow/MainWindowChatPane.h"

#include "gui/edition/mainwindow/MainWindowPHShared.h"

#include "platform/application/windows/views/ControlViews.h"

namespace
{
using klgui::mainwindowph::Defaults;
using klgui::mainwindowph::kIsLoggedInKey;
using klgui::mainwindowph::kLastSessionIdKey;
using klgui::mainwindowph::kMeetingUserNameKey;
using klgui::mainwindowph::kPartnerAccountIdKey;
using klgui::mainwindowph::kPartnerTokenIdKey;
using klgui::mainwindowph::kPartnerTokenKey;
using klgui::mainwindowph::Utf8;
}  // namespace

void MainWindowPHController::PartnerAccountDidChange()
{
    const std::uint64_t accountId = Defaults()->UnsignedIntegerForKey(kPartnerAccountIdKey);
    // The chats of this window are the chat with the partner account: they
    // print in the pane while there is one.
    if (accountId == 0)
    {
        m_chatPane->Unregister();
        return;
    }
    m_chatPane->RegisterForWindow(WindowNumber());
    if (!CustomModuleProperties::SharedProperties()->IsServiceQueue())
    {
        // Without a service queue the temporary contact signs in instead.
        m_hooks.startTemporaryContact();
        return;
    }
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
    const std::wstring token = Defaults()->StringForKey(kPartnerTokenKey).value_or(L"");
    const auto tokenId =
        static_cast<std::uint32_t>(Defaults()->UnsignedIntegerForKey(kPartnerTokenIdKey));
    const std::weak_ptr<bool> alive = m_alive;
    const Poster post = MainThreadPoster();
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
                                                ShutdownLogin();
                                            }
                                        });
                                });
}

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
    m_shouldConnectAutomatically = false;
    const auto properties = CustomModuleProperties::SharedProperties();
    if (!properties->HasValidInstantSupportId())
    {
        return;
    }
    SendInstantSupportData(false);
    // Failures of the automatic start are not shown.
    m_hooks.startSession(properties->InstantSupportId(), true, nullptr);
}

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
    BuddyClientSendInterface::SharedInstance()->RequestQueryInstantSupport(
        static_cast<std::uint32_t>(
            CustomModuleProperties::SharedProperties()->InstantSupportIdValue()),
        [this, alive, post](const InstantSupportInformation& information,
                            const std::optional<klgui::InterfaceError>& error)
        {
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
                        properties->SetInstantSupportSessionCode(sessionNumber);
                        UpdateWithInstantSupportInformation(information);
                        SendInstantSupportData(false);
                        std::optional<klgui::InterfaceError> error;
                        if (!m_hooks.startSession(properties->InstantSupportId(), false, &error))
                        {
                            m_hooks.showErrorModally(error.value_or(klgui::InterfaceError{}));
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
            keep->reset();
        });
}

void MainWindowPHController::UpdateWithInstantSupportInformation(
    const InstantSupportInformation& information)
{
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
    if (!properties->IsInstantSupport() || !m_login || !m_login->LoginDidFinish())
    {
        return;
    }
    const std::wstring description = withDescription ? m_instantSupportDescription : L"";
    const std::wstring name = InstantSupportName();
    if (!name.empty())
    {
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
    Defaults()->SetObjectForKey(klhelper::PropertyValue(std::wstring(name)), kMeetingUserNameKey);
    if (m_nameField)
    {
        m_nameField->SetText(Utf8(name));
    }
    SendInstantSupportData(false);
}

void MainWindowPHController::SetInstantSupportDescription(const std::wstring& description)
{
    m_instantSupportDescription = description;
    if (m_descriptionField)
    {
        m_descriptionField->SetText(Utf8(description));
    }
}

void MainWindowPHController::InstantSupportDidChange(const klgui::Notification& notification)
{
    const auto entry = notification.userInfo.find(kInstantSupportInformationKey);
    if (entry == notification.userInfo.end())
    {
        return;
    }
    if (const auto* information = std::any_cast<InstantSupportInformation>(&entry->second))
    {
        UpdateWithInstantSupportInformation(*information);
    }
}
