#include "network/master/MasterLoginClient.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"

namespace klnetwork
{

namespace
{
constexpr int kKeyStored = 1;
constexpr int kResultKeepAliveServer = 2;
constexpr int kResultNoAnswer = 7;
constexpr int kResultWrongKey = 9;
}  // namespace

std::shared_ptr<MasterLoginClient> MasterLoginClient::Create(Neighbours neighbours,
                                                             Completion completion)
{
    return std::shared_ptr<MasterLoginClient>(
        new MasterLoginClient(std::move(neighbours), std::move(completion)));
}

MasterLoginClient::MasterLoginClient(Neighbours neighbours, Completion completion)
    : m_neighbours(std::move(neighbours)), m_completion(std::move(completion))
{
}

void MasterLoginClient::Start()
{
    if (!m_neighbours.newKeysPending || !m_neighbours.newKeysPending())
    {
        LoginNow();
        return;
    }
    auto self = shared_from_this();
    UpdateKeys(
        [self](bool ok)
        {
            if (!ok)
            {
                Login failed;
                failed.result = kResultNoAnswer;
                self->Complete(failed);
                return;
            }
            if (self->m_neighbours.clearNewKeys)
            {
                self->m_neighbours.clearNewKeys();
            }
            self->LoginNow();
        });
}

void MasterLoginClient::SetPublicKey(std::function<void(int)> handler)
{
    m_neighbours.setPublicKey(std::move(handler));
}

void MasterLoginClient::SetSignatureKey(std::function<void(int)> handler)
{
    m_neighbours.setSignatureKey(std::move(handler));
}

void MasterLoginClient::UpdateKeys(std::function<void(bool)> handler)
{
    auto self = shared_from_this();
    SetPublicKey(
        [self, handler](int first)
        {
            if (first != kKeyStored)
            {
                handler(false);
                return;
            }
            self->SetSignatureKey([handler](int second) { handler(second == kKeyStored); });
        });
}

void MasterLoginClient::LoginNow()
{
    auto self = shared_from_this();
    m_neighbours.login([self](const Login& login) { self->HandleLogin(login); });
}

void MasterLoginClient::StoreKeepAliveAnswer(const Login& login)
{
    klhelper::ISettings* settings = m_neighbours.settings.get();
    if (!settings)
    {
        return;
    }
    if (!login.udpPingDestination1.empty())
    {
        settings->SetProperty(L"UDPPingdestination1", login.udpPingDestination1, false,
                              klhelper::ChangedByLogic);
    }
    if (!login.udpPingDestination2.empty())
    {
        settings->SetProperty(L"UDPPingdestination2", login.udpPingDestination2, false,
                              klhelper::ChangedByLogic);
    }
    if (!login.vpnAddress.empty())
    {
        settings->SetProperty(MachineSettingsKeys::VPN_IP,
                              static_cast<int>(klhelper::StringToIP(login.vpnAddress)), false,
                              klhelper::ChangedByLogic);
    }
    if (!login.gatewayName.empty() &&
        settings->IsPropertyRegistered(klhelper::BaseSettingsKeys::Uses_CustomServer) &&
        settings->GetBool(klhelper::BaseSettingsKeys::Uses_CustomServer))
    {
        settings->SetProperty(klhelper::BaseSettingsKeys::Gatewayname, login.gatewayName, false,
                              klhelper::ChangedByLogic);
    }
}

void MasterLoginClient::HandleLogin(const Login& login)
{
    m_last = login;
    if (login.result != kResultKeepAliveServer)
    {
        Complete(login);
        return;
    }
    StoreKeepAliveAnswer(login);
    if (login.clientId == 0)
    {
        // A keep-alive answer without an ID leaves nothing to log in with:
        // the caller is told the login failed, so that it tries again.
        Login failed = login;
        failed.result = kResultNoAnswer;
        Complete(failed);
        return;
    }
    if (m_neighbours.storeClientId)
    {
        m_neighbours.storeClientId(login.clientId);
    }
    const std::int32_t local = m_neighbours.localKeyChecksum ? m_neighbours.localKeyChecksum() : 0;
    if (login.keyChecksum != 0 && login.keyChecksum == local)
    {
        Complete(login);
        return;
    }
    if (m_firstKeyUpdate)
    {
        m_firstKeyUpdate = false;
        klhelper::Log(L"Updating Keys on Login", klhelper::LogLevelInfo);
        auto self = shared_from_this();
        UpdateKeys(
            [self](bool ok)
            {
                if (ok)
                {
                    self->LoginNow();
                }
                else
                {
                    self->Complete(self->m_last);
                }
            });
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"MC.Login.WrongKey SH=%1% MH=%2%") % login.keyChecksum % local,
        klhelper::LogLevelError);
    Login wrong = login;
    wrong.result = kResultWrongKey;
    Complete(wrong);
}

void MasterLoginClient::Complete(const Login& login)
{
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
    {
        completion(login);
    }
}

}  // namespace klnetwork
