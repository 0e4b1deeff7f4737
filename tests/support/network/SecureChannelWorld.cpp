#include "tests/support/network/SecureChannelWorld.h"

#include <memory>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/identity/Guid.h"
#include "core/wire/BCommandValues.h"
#include "crypto/certificates/CertificateMachine.h"
#include "crypto/certificates/CertificateMutable.h"
#include "crypto/certificates/CertificateValidatorCA.h"
#include "crypto/certificates/CertificateValidatorMachine.h"
#include "crypto/certificates/CertificateVerifier.h"
#include "crypto/certificates/CertificationAuthority.h"
#include "crypto/deployment/BuiltInRootCertificates.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/SecureNetworkImplementation.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnectionMap.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/support/network/TestDeploymentRoot.h"
#include "transport/router/CRCmdAck.h"

namespace kltest
{

namespace cmd = klhelper::SecureNetworkCommands;
using klhelper::BCommand;

namespace
{

const boost::posix_time::ptime kWorldEpoch(boost::gregorian::date(2030, 1, 1));

class WorldClock : public klnetwork::IRouterClockSource
{
public:
    explicit WorldClock(std::shared_ptr<ManualChannelTimers> timers) : m_timers(std::move(timers))
    {
    }
    void GetRouterTime(std::function<void(const boost::posix_time::ptime&)> callback) override
    {
        callback(kWorldEpoch +
                 boost::posix_time::milliseconds(static_cast<long>(m_timers->NowMilliseconds())));
    }

private:
    std::shared_ptr<ManualChannelTimers> m_timers;
};

}  // namespace

std::shared_ptr<klencrypt::CryptoKeyRSA> CachedCertificateKey(std::size_t index)
{
    static std::map<std::size_t, std::shared_ptr<klencrypt::CryptoKeyRSA>> keys;
    auto& key = keys[index];
    if (!key)
    {
        key = std::make_shared<klencrypt::CryptoKeyRSA>(true);
    }
    return key;
}

// --- SimulatedMachine.

SimulatedMachine::SimulatedMachine(SecureChannelWorld& world, std::uint32_t id,
                                   std::vector<std::uint32_t> providerIDs, std::size_t keyIndex)
    : m_world(world),
      m_id(id),
      m_providerIDs(std::move(providerIDs)),
      m_settings(std::make_shared<klnetwork::MachineSettings>()),
      m_terminal(std::make_shared<FakeTerminalServer>()),
      m_context(world.MakeContext())
{
    m_settings->SetProperty(klhelper::BaseSettingsKeys::ClientID,
                            klhelper::PropertyValue(static_cast<int>(id)), true,
                            klhelper::ChangedByLogic);
    m_settings->SetProperty(klhelper::BaseSettingsKeys::UseTestMasterKeys,
                            klhelper::PropertyValue(true), true, klhelper::ChangedByLogic);
    SetProviderIDs(m_providerIDs);
    klnetwork::NetworkSideNeighbours neighbours;
    neighbours.settings = m_settings;
    neighbours.routerPath = world.GetRouter().CreatePath();
    neighbours.routerClock = world.GetRouterClock();
    neighbours.terminalServer = m_terminal;
    m_context->SetNeighbours(neighbours);
    // A key made beforehand: the certificate request then takes it instead of
    // generating one (slow), as it takes the key of an invalid certificate.
    klencrypt::CertificateData keyOnly;
    keyOnly.privateKey = CachedCertificateKey(keyIndex);
    Network()->SetCertificateData(keyOnly);

    std::vector<std::uint32_t> ids = m_providerIDs;
    ids.push_back(id);
    world.GetRouter().Attach(
        ids, [this](const BCommand& command, std::uint32_t receiverID, std::uint32_t senderID,
                    const std::shared_ptr<klhelper::CRCmdAck>& ack)
        { Receive(command, receiverID, senderID, ack); });
}

SimulatedMachine::~SimulatedMachine()
{
    std::vector<std::uint32_t> ids = m_providerIDs;
    ids.push_back(m_id);
    m_world.GetRouter().Detach(ids);
    m_context->Shutdown();
}

std::shared_ptr<klnetwork::SecureNetwork> SimulatedMachine::Network() const
{
    return std::make_shared<klnetwork::SecureNetwork>(m_context);
}

std::shared_ptr<klencrypt::SecureNetworkConnectionMap> SimulatedMachine::GetConnectionMap() const
{
    return m_context->implementation->GetConnectionMap();
}

klencrypt::CertificateData SimulatedMachine::GetCertificateData() const
{
    return Network()->GetCertificateData();
}

void SimulatedMachine::SetProviderIDs(std::vector<std::uint32_t> providerIDs)
{
    m_providerIDs = std::move(providerIDs);
    m_terminal->registeredIDs = m_providerIDs;
    m_terminal->registeredIDs.push_back(m_id);
}

void SimulatedMachine::SetNeighbours(const klnetwork::NetworkSideNeighbours& neighbours)
{
    m_context->SetNeighbours(neighbours);
}

klnetwork::NetworkSideNeighbours SimulatedMachine::GetNeighbours() const
{
    return m_context->GetNeighbours();
}

void SimulatedMachine::Receive(const BCommand& command, std::uint32_t receiverID,
                               std::uint32_t senderID,
                               const std::shared_ptr<klhelper::CRCmdAck>& ack)
{
    Network()->ReceiveCommand(command, receiverID, senderID, ack);
}

// --- FakeCertificateAuthority.

FakeCertificateAuthority::FakeCertificateAuthority(SecureChannelWorld& world)
    : CertificateAuthorityAnswers(world.GetRootKey(), world.GetRoot(),
                                  [&world] { return world.Now(); })
{
    m_machine = std::make_unique<SimulatedMachine>(world, SecureChannelWorld::kAuthorityID,
                                                   std::vector<std::uint32_t>{}, 0);
    // The authority's own certificate, signed by itself as the root, and a
    // revocation result that stays valid: it never asks anyone.
    const auto key = world.GetRootKey();
    klencrypt::CertificateMutable building;
    building.SetCertificateType(klencrypt::CERT_MACHINE);
    building.SetCertificateID(klhelper::CreateGuid());
    building.SetPublicKey(key);
    building.SetQuorlixID(SecureChannelWorld::kAuthorityID);
    klencrypt::Certificate request;
    request = building;
    const klencrypt::Certificate own =
        klencrypt::CertificationAuthority(key, world.GetRoot())
            .SignCertificate(request,
                             std::make_shared<klencrypt::CertificateValidatorMachine>(
                                 SecureChannelWorld::kAuthorityID, std::vector<std::uint32_t>{}));
    const auto context = m_machine->GetContext();
    m_machine->Network()->SetCertificateData(klencrypt::CertificateData{own, key});
    validity = std::chrono::hours(24 * 365);
    BCommand check(cmd::RevocationCheckRequest, cmd::kCommandClass, nullptr);
    check.AddParam(1, own.Serialize());
    const BCommand result = AnswerRevocationCheck(check);
    revocationRequests = 0;
    validity = std::chrono::seconds(3600);
    m_machine->Network()->SetRevocationCheckResult(result.GetParam(2));
    m_machine->Network()->SetCACertificate(world.GetRoot());

    m_receiver = m_machine->Network()->RegisterCommandReceiver(
        cmd::kCommandClass,
        [this](const klencrypt::SecureNetworkData& data)
        {
            if (data.payload.GetCommandType() == cmd::MachineCertificateRequest &&
                data.acknowledgement && answering)
            {
                data.acknowledgement->Complete(AnswerCertificateRequest(data.payload).Serialize(),
                                               1);
            }
        });
    world.GetRouter().Attach(
        {SecureChannelWorld::kAuthorityID},
        [this](const BCommand& command, std::uint32_t receiverID, std::uint32_t senderID,
               const std::shared_ptr<klhelper::CRCmdAck>& ack)
        { Receive(command, receiverID, senderID, ack); });
}

FakeCertificateAuthority::~FakeCertificateAuthority()
{
    m_receiver.disconnect();
}

void FakeCertificateAuthority::Receive(const BCommand& command, std::uint32_t receiverID,
                                       std::uint32_t senderID,
                                       const std::shared_ptr<klhelper::CRCmdAck>& ack)
{
    const bool plain =
        command.GetParamUChar(BCommand::kParamCommandClass).second == cmd::kCommandClass &&
        (command.GetCommandType() == cmd::CertificateSignRequest ||
         command.GetCommandType() == cmd::RevocationCheckRequest);
    if (!plain)
    {
        m_machine->Receive(command, receiverID, senderID, ack);
        return;
    }
    const std::optional<BCommand> answer = AnswerPlain(command);
    if (answering && ack && answer)
    {
        ack->Complete(answer->Serialize(), 1);
    }
}

// --- SecureChannelWorld.

SecureChannelWorld::SecureChannelWorld(Root root)
    : m_timers(std::make_shared<ManualChannelTimers>(0)),
      m_router(std::make_unique<InMemoryRouter>(m_timers)),
      m_clock(std::make_shared<WorldClock>(m_timers)),
      m_rootKind(root),
      m_rootKey(root == Root::TestDeployment ? TestDeploymentRootKey() : CachedCertificateKey(0))
{
    if (root == Root::TestDeployment)
    {
        m_root = klencrypt::GetBuiltInRootCertificate(true);
        m_authority = std::make_unique<FakeCertificateAuthority>(*this);
        return;
    }
    klencrypt::CertificateMutable building;
    building.SetCertificateType(klencrypt::CERT_CA);
    building.SetCertificateID(klhelper::CreateGuid());
    building.SetPublicKey(m_rootKey);
    klencrypt::Certificate unsignedRoot;
    unsignedRoot = building;
    m_root =
        klencrypt::CertificationAuthority(m_rootKey, unsignedRoot)
            .SignCertificate(unsignedRoot, std::make_shared<klencrypt::CertificateValidatorCA>());
    m_authority = std::make_unique<FakeCertificateAuthority>(*this);
}

SecureChannelWorld::~SecureChannelWorld()
{
    m_machines.clear();
    m_authority.reset();
    m_timers->Advance(std::chrono::milliseconds(0));
}

std::shared_ptr<klnetwork::SecureNetworkContext> SecureChannelWorld::MakeContext()
{
    auto context = std::make_shared<klnetwork::SecureNetworkContext>(m_timers);
    if (m_rootKind == Root::TestDeployment)
    {
        return context;
    }
    const klencrypt::Certificate root = m_root;
    context->SetRootCertificateChooser([root](bool useTestRoot)
                                       { return useTestRoot ? root : klencrypt::Certificate(); });
    return context;
}

SimulatedMachine& SecureChannelWorld::AddMachine(std::uint32_t id,
                                                 std::vector<std::uint32_t> providerIDs)
{
    m_machines.push_back(
        std::make_unique<SimulatedMachine>(*this, id, std::move(providerIDs), m_nextKey++));
    return *m_machines.back();
}

void SecureChannelWorld::Pump()
{
    m_router->Pump();
}

void SecureChannelWorld::Advance(std::chrono::milliseconds step)
{
    // In steps of a second, so that what a time-out sends is delivered before
    // the next one falls due.
    const std::chrono::milliseconds second(1000);
    while (step > std::chrono::milliseconds(0))
    {
        const auto now = std::min(step, second);
        m_timers->Advance(now);
        m_router->Pump();
        step -= now;
    }
}

boost::posix_time::ptime SecureChannelWorld::Now() const
{
    return kWorldEpoch +
           boost::posix_time::milliseconds(static_cast<long>(m_timers->NowMilliseconds()));
}

boost::system::error_code SecureChannelWorld::Connect(SimulatedMachine& from, std::uint32_t to)
{
    // The answer may come only after this returns (when the request is given
    // up at the end of a test), so it goes to storage the handler shares.
    const auto result =
        std::make_shared<boost::system::error_code>(-1, boost::system::generic_category());
    BCommand ping(1, 99, nullptr);
    from.Network()->SendSecureCommand(
        to, ping,
        [result](const boost::system::error_code& error, const BCommand&) { *result = error; });
    Pump();
    return *result;
}

}  // namespace kltest
