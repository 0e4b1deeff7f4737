#include "network/securenetwork/binding/SecureNetwork.h"

#include <algorithm>

#include "core/errors/RCommandErrorCategory.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "crypto/keys/CryptoKey.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/securenetwork/channel/SecureNetworkImplementation.h"
#include "network/securenetwork/channel/SecureNetworkRetryLogic.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"
#include "transport/router/CRCmdAck.h"
#include "transport/router/RCmdAckMap.h"

namespace klnetwork
{

namespace
{
std::shared_ptr<SecureNetworkContext> Initialised(std::shared_ptr<SecureNetworkContext> context)
{
    context->EnsureInitialised();
    return context;
}
}  // namespace

SecureNetwork::SecureNetwork() : SecureNetwork(SecureNetworkContext::Default()) {}

SecureNetwork::SecureNetwork(std::shared_ptr<SecureNetworkContext> context)
    : klencrypt::SecureNetwork(Initialised(context)), m_context(std::move(context))
{
}

SecureNetwork::SecureNetwork(std::shared_ptr<SecureNetworkContext> context, std::uint32_t senderID)
    : klencrypt::SecureNetwork(Initialised(context)),
      m_context(std::move(context)),
      m_senderID(senderID)
{
}

SecureNetwork::~SecureNetwork() = default;

void SecureNetwork::SendSecureCommand(std::uint32_t destination, const klhelper::BCommand& command,
                                      Completion completion)
{
    std::weak_ptr<klencrypt::SecureNetworkImplementation> implementation = GetImplementation();
    auto self = std::static_pointer_cast<klencrypt::SecureNetwork>(shared_from_this());
    m_context->retryLogic->SendWithRetry(
        destination, command,
        [implementation, self](std::uint32_t to, const klhelper::BCommand& bcommand,
                               klhelper::RetryHandle::AckFunction ack)
        {
            if (const auto target = implementation.lock())
            {
                target->SendSecureCommand(self, to, bcommand, std::move(ack));
            }
        },
        std::move(completion));
}

std::uint32_t SecureNetwork::GetSenderID()
{
    return SenderID(std::nullopt);
}

std::uint32_t SecureNetwork::SenderID(std::optional<std::uint32_t> ownID)
{
    if (m_senderID)
    {
        return *m_senderID;
    }
    return ownID ? *ownID : GetOwnQuorlixID();
}

std::uint32_t SecureNetwork::GetOwnQuorlixID()
{
    const auto settings = m_context->GetSettings();
    return settings ? static_cast<std::uint32_t>(settings->GetClientID()) : 0;
}

void SecureNetwork::GetCurrentTime(TimeCallback callback)
{
    if (!callback)
    {
        return;
    }
    const auto clock = m_context->GetNeighbours().routerClock;
    if (!clock)
    {
        callback(boost::posix_time::not_a_date_time);
        return;
    }
    clock->GetRouterTime(std::move(callback));
}

std::vector<std::uint32_t> SecureNetwork::GetProviderIDs()
{
    std::vector<std::uint32_t> ids;
    if (const auto registry = m_context->GetNeighbours().terminalServer)
    {
        for (const std::uint32_t id : registry->GetRegisteredIDs())
        {
            if (id != 0)
            {
                ids.push_back(id);
            }
        }
    }
    std::sort(ids.begin(), ids.end());
    const auto own = std::find(ids.begin(), ids.end(), GetOwnQuorlixID());
    if (own != ids.end())
    {
        ids.erase(own);
    }
    return ids;
}

std::vector<std::uint32_t> SecureNetwork::GetOwnIDs()
{
    std::vector<std::uint32_t> ids = GetProviderIDs();
    ids.push_back(GetOwnQuorlixID());
    std::sort(ids.begin(), ids.end());
    return ids;
}

void SecureNetwork::SendBCommand(std::uint32_t destination, const klhelper::BCommand& command,
                                 Completion completion, bool sendAsMachine)
{
    // One look at the neighbours per command: the own ID, the other OS
    // sessions' IDs and the router path.
    const SecureNetworkContext::RouterCommandNeighbours neighbours =
        m_context->GetRouterCommandNeighbours();
    const std::uint32_t ownID =
        neighbours.settings ? static_cast<std::uint32_t>(neighbours.settings->GetClientID()) : 0;
    bool local = destination == ownID;
    if (!local && destination != 0 && neighbours.terminalServer)
    {
        const std::vector<std::uint32_t> registered = neighbours.terminalServer->GetRegisteredIDs();
        local = std::find(registered.begin(), registered.end(), destination) != registered.end();
    }
    if (local)
    {
        auto ack = klhelper::CRCmdAck::Create(
            [completion, destination](klhelper::CRCmdAck::TContent& content)
            { klrcmd::AckWrapper(completion, content.ackResult, destination, content.payload); });
        ReceiveCommand(command, destination, destination, ack);
        return;
    }
    const std::uint32_t sender = sendAsMachine ? ownID : SenderID(ownID);
    const auto& path = neighbours.routerPath;
    if (path && path->SendRouterCommand(destination, sender, command, std::move(completion),
                                        kRouterReplyTimeout))
    {
        return;
    }
    klhelper::Log(L"SecureNetwork::SendBCommand(): Error", klhelper::LogLevelWarning);
    if (completion)
    {
        completion(klrcmd::make_error_code(klrcmd::UnknownError), klhelper::BCommand());
    }
}

klencrypt::CertificateData SecureNetwork::GetCertificateData()
{
    m_context->EnsureInitialised();
    std::lock_guard<std::mutex> lock(m_context->certificateMutex);
    return m_context->ownCertificateData;
}

void SecureNetwork::SetCertificateData(const klencrypt::CertificateData& data)
{
    const auto settings = m_context->GetNeighbours().settings;
    std::lock_guard<std::mutex> lock(m_context->certificateMutex);
    m_context->ownCertificateData = data;
    if (!settings)
    {
        return;
    }
    const klhelper::ByteArrayTuple certificate =
        data.certificate.IsValid() ? data.certificate.Serialize() : klhelper::ByteArrayTuple();
    const klhelper::ByteArrayTuple key =
        data.privateKey ? data.privateKey->ExportFullKey() : klhelper::ByteArrayTuple();
    settings->SetProperty(MachineSettingsKeys::Certificate, klhelper::PropertyValue(certificate),
                          false, klhelper::ChangedByLogic);
    settings->SetProperty(MachineSettingsKeys::CertificateKey, klhelper::PropertyValue(key), false,
                          klhelper::ChangedByLogic);
}

klencrypt::Certificate SecureNetwork::GetRootCertificate()
{
    const auto settings = m_context->GetNeighbours().settings;
    const bool useTestRoot =
        settings && settings->GetBool(klhelper::BaseSettingsKeys::UseTestMasterKeys);
    return m_context->ChooseRootCertificate(useTestRoot);
}

SecureNetworkSender::SecureNetworkSender(std::uint32_t senderID)
    : SecureNetworkSender(senderID, SecureNetworkContext::Default())
{
}

SecureNetworkSender::SecureNetworkSender(std::uint32_t senderID,
                                         std::shared_ptr<SecureNetworkContext> context)
    : SecureNetwork(std::move(context), senderID)
{
}

SecureNetworkSender::~SecureNetworkSender() = default;

}  // namespace klnetwork
