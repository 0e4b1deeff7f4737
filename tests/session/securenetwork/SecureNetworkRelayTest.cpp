// The relay of the secure channel between the interface and the network
// side: the interface's klshared::SecureNetwork, the IPC link between them
// (in process) and the network side's adapter, on a machine of the
// in-memory router with a peer machine.
#include "session/securenetwork/SecureNetwork.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/errors/RCommandErrorCategory.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "crypto/errors/SecureNetworkErrors.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/relay/SecureNetworkIPCAdapter.h"
#include "network/securenetwork/relay/SecureNetworkRelayCommands.h"
#include "session/securenetwork/SecureNetworkIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SecureChannelWorld.h"
#include "tests/support/network/SessionFakes.h"
#include "transport/router/CRCmdAck.h"

namespace
{

using klhelper::BCommand;
namespace relay = klnetwork::SecureNetworkRelay;

constexpr std::uint32_t kNetworkSideID = 8001;
constexpr std::uint32_t kInterfaceID = 8101;  // the interface's OS session on that machine
constexpr std::uint32_t kPeerID = 8002;
constexpr int kPictureClass = 30;

// The interface's end of the IPC link, joined to the network side's adapter
// in this process.
class InProcessEndpoint : public klshared::ISecureNetworkIpcEndpoint
{
public:
    explicit InProcessEndpoint(std::shared_ptr<klnetwork::SecureNetworkIPCAdapter> adapter)
        : m_adapter(std::move(adapter))
    {
    }

    std::uint32_t SendCommand(const BCommand& command, std::uint32_t destinationMask) override
    {
        if (refuse)
        {
            return 0;
        }
        BCommand numbered = command;
        const std::uint32_t id = BCommand::NewCommandID();
        klhelper::AddParamUInt32(numbered, BCommand::kParamCommandId, id);
        sent.emplace_back(numbered, destinationMask);
        klnetwork::SecureNetworkRelayClient client;
        client.quorlixID = clientID;
        client.currentQuorlixID = [this] { return clientID.load(); };
        client.processType = 2;
        client.userID = 501;
        m_adapter->HandleCommand(numbered, client);
        return id;
    }

    std::vector<std::pair<BCommand, std::uint32_t>> sent;
    bool refuse = false;
    // The ID of the client's connection; the master may give it later.
    std::atomic<std::uint32_t> clientID{kInterfaceID};

private:
    std::shared_ptr<klnetwork::SecureNetworkIPCAdapter> m_adapter;
};

class SecureNetworkRelayTest : public ::testing::Test
{
protected:
    SecureNetworkRelayTest()
        : m_networkSide(m_world.AddMachine(kNetworkSideID, {kInterfaceID})),
          m_peer(m_world.AddMachine(kPeerID))
    {
        auto neighbours = m_networkSide.GetNeighbours();
        neighbours.ipcNetwork = m_ipc;
        m_networkSide.SetNeighbours(neighbours);
        m_adapter =
            std::make_shared<klnetwork::SecureNetworkIPCAdapter>(m_networkSide.GetContext());
        m_endpoint = std::make_shared<InProcessEndpoint>(m_adapter);
        m_interface = std::make_shared<klshared::SecureNetwork>(m_endpoint);
        klshared::SetSecureNetworkIpcEndpoint(m_endpoint);
        // What the network side sends the interface arrives at its relay.
        m_ipc->deliver = [this](const BCommand& command)
        {
            if (command.GetCommandType() == relay::kAcknowledge)
            {
                m_interface->HandleAcknowledge(command);
            }
            else if (command.GetCommandType() == relay::kData)
            {
                m_interface->HandleBCmdCallback(command);
            }
        };
        m_peerReceiver = m_peer.Network()->RegisterCommandReceiver(
            kPictureClass,
            [this](const klencrypt::SecureNetworkData& data)
            {
                m_atPeer.push_back(data.payload);
                BCommand answer(2, kPictureClass, nullptr);
                answer.AddParam(1, data.payload.GetParam(1));
                data.acknowledgement->Complete(answer.Serialize(), 1);
            });
    }
    ~SecureNetworkRelayTest() override { klshared::SetSecureNetworkIpcEndpoint(nullptr); }

    std::vector<BCommand> Sent(std::uint8_t type) const
    {
        std::vector<BCommand> commands;
        for (const auto& [command, mask] : m_endpoint->sent)
        {
            if (command.GetCommandType() == type)
            {
                commands.push_back(command);
            }
        }
        return commands;
    }

    kltest::LogFileCapture m_log{klhelper::LogLevelDebug};
    kltest::SecureChannelWorld m_world;
    kltest::SimulatedMachine& m_networkSide;
    kltest::SimulatedMachine& m_peer;
    std::shared_ptr<kltest::FakeIpcNetwork> m_ipc = std::make_shared<kltest::FakeIpcNetwork>();
    std::shared_ptr<klnetwork::SecureNetworkIPCAdapter> m_adapter;
    std::shared_ptr<InProcessEndpoint> m_endpoint;
    std::shared_ptr<klshared::SecureNetwork> m_interface;
    std::vector<BCommand> m_atPeer;
    boost::signals2::scoped_connection m_peerReceiver;
};

TEST_F(SecureNetworkRelayTest, EachRequestGetsItsOwnAnswer)
{
    std::map<std::string, std::string> answers;
    for (const char* text : {"first", "second"})
    {
        BCommand request(1, kPictureClass, nullptr);
        request.AddParam(1, std::string(text));
        m_interface->SendSecureCommand(
            kPeerID, request,
            [&answers, text](const boost::system::error_code& error, const BCommand& answer)
            {
                EXPECT_FALSE(error);
                answers[text] = answer.GetParamStringA(1).second;
            });
    }
    EXPECT_EQ(2u, m_interface->GetPendingRequestCount());
    m_world.Pump();
    EXPECT_EQ("first", answers["first"]);
    EXPECT_EQ("second", answers["second"]);
    EXPECT_EQ(0u, m_interface->GetPendingRequestCount());

    const auto sends = Sent(relay::kSend);
    ASSERT_EQ(2u, sends.size());
    EXPECT_EQ(0u, sends[0].GetParamUInt(relay::send::kParamRequestId).second);
    EXPECT_EQ(1u, sends[1].GetParamUInt(relay::send::kParamRequestId).second);
    EXPECT_EQ(kPeerID, sends[0].GetParamUInt(relay::send::kParamDestination).second);
    EXPECT_EQ(1u, relay::kNetworkSideProcessType);
    EXPECT_EQ(1u, m_endpoint->sent[0].second) << "to the network side";
    ASSERT_EQ(2u, m_atPeer.size());
    EXPECT_EQ(std::make_pair(4u, 0u), m_atPeer[0].GetParamUInt(BCommand::kParamCommandId))
        << "the relayed command carries the request ID as its command ID";
    EXPECT_EQ(std::make_pair(4u, 1u), m_atPeer[1].GetParamUInt(BCommand::kParamCommandId));

    // The answers went to the interface's process type and user.
    ASSERT_EQ(2u, m_ipc->toProcesses.size());
    EXPECT_EQ(2u, m_ipc->toProcesses[0].mask);
    EXPECT_EQ(501, m_ipc->toProcesses[0].userID);
}

TEST_F(SecureNetworkRelayTest, ErrorsArriveByCategoryNameAndValue)
{
    boost::system::error_code error;
    m_interface->SendSecureCommand(9999, BCommand(1, kPictureClass, nullptr),
                                   [&error](const boost::system::error_code& e, const BCommand&)
                                   { error = e; });
    m_world.Advance(std::chrono::seconds(40));
    EXPECT_EQ(klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::CouldNotConnect),
              error)
        << "no route to 9999: three attempts, then the last error";
}

TEST_F(SecureNetworkRelayTest, AnUnknownCategoryIsNoSuccess)
{
    boost::system::error_code error;
    m_endpoint->refuse = true;  // the request stays pending
    m_interface->SendSecureCommand(kPeerID, BCommand(1, kPictureClass, nullptr),
                                   [&error](const boost::system::error_code& e, const BCommand&)
                                   { error = e; });
    BCommand acknowledge(relay::kAcknowledge, relay::kCommandClass, nullptr);
    klhelper::AddParamUInt32(acknowledge, relay::acknowledge::kParamRequestId, 0);
    klhelper::AddParamUInt32(acknowledge, relay::acknowledge::kParamErrorValue, 0);
    acknowledge.AddParam(relay::acknowledge::kParamErrorCategory, std::string("Nonsense"));
    m_interface->HandleAcknowledge(acknowledge);
    EXPECT_EQ(klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::InvalidResponse),
              error);
    EXPECT_TRUE(m_log.Contains("SecureNetwork::HandleAcknowledge"));
    EXPECT_TRUE(m_log.Contains("Unknown error_category Nonsense"));
    m_interface->HandleAcknowledge(acknowledge);  // the request is gone: ignored
}

TEST_F(SecureNetworkRelayTest, PendingRequestsAreCancelledWhenTheLinkDrops)
{
    m_endpoint->refuse = true;
    std::vector<boost::system::error_code> errors;
    const auto record = [&errors](const boost::system::error_code& e, const BCommand&)
    { errors.push_back(e); };
    m_interface->SendSecureCommand(kPeerID, BCommand(1, kPictureClass, nullptr), record);
    m_interface->SendSecureCommand(kPeerID, BCommand(1, kPictureClass, nullptr), record);
    m_interface->OnLinkDropped();
    m_interface->SendSecureCommand(kPeerID, BCommand(1, kPictureClass, nullptr), record);
    m_interface->Shutdown();
    ASSERT_EQ(3u, errors.size());
    for (const auto& error : errors)
    {
        EXPECT_EQ(klrcmd::make_error_code(klrcmd::Cancel), error);
    }

    klshared::SecureNetwork withoutLink(nullptr);
    klshared::SetSecureNetworkIpcEndpoint(nullptr);
    withoutLink.SendSecureCommand(kPeerID, BCommand(1), record);
    EXPECT_EQ(4u, errors.size()) << "no link: cancelled at once";
}

TEST_F(SecureNetworkRelayTest, ReceiversGetTheDataForTheirIdAndAnswerThroughIt)
{
    std::vector<klencrypt::SecureNetworkData> received;
    auto handle = m_interface->RegisterCommandCallback(
        kPictureClass,
        [&received](const klencrypt::SecureNetworkData& data)
        {
            received.push_back(data);
            BCommand answer(3, kPictureClass, nullptr);
            data.acknowledgement->Complete(answer.Serialize(), 1);
        });
    ASSERT_TRUE(handle);
    EXPECT_EQ(1u, m_adapter->GetRegistrationCount());

    BCommand picture(5, kPictureClass, nullptr);
    picture.AddParam(1, std::string("picture"));
    boost::system::error_code error;
    BCommand reply;
    m_peer.Network()->SendSecureCommand(kInterfaceID, picture,
                                        [&](const boost::system::error_code& e, const BCommand& a)
                                        {
                                            error = e;
                                            reply = a;
                                        });
    m_world.Pump();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(kPeerID, received[0].sender);
    EXPECT_EQ(kInterfaceID, received[0].receiver);
    EXPECT_EQ("picture", received[0].payload.GetParamStringA(1).second);
    EXPECT_FALSE(error);
    EXPECT_EQ(3, reply.GetCommandType()) << "the interface's answer, through type 81";
    EXPECT_EQ(0u, m_adapter->GetPendingAckCount());
    const auto replies = Sent(relay::kDataReply);
    ASSERT_EQ(1u, replies.size());
    m_adapter->HandleDataReply(replies[0]);  // answered already: ignored

    // Data for the network side's own ID does not reach the interface.
    received.clear();
    m_peer.Network()->SendSecureCommand(
        kNetworkSideID, picture,
        [&error](const boost::system::error_code& e, const BCommand&) { error = e; });
    m_world.Pump();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(klrcmd::make_error_code(klrcmd::CommandNotHandled), error);

    // Without the handle nothing is delivered, and the network side forgets
    // the receiver.
    const klhelper::ByteArrayTuple uuid =
        Sent(relay::kRegister).at(0).GetParam(relay::registration::kParamReceiver);
    handle.reset();
    const auto unregister = Sent(relay::kUnregister);
    ASSERT_EQ(1u, unregister.size());
    EXPECT_TRUE(unregister[0].GetParam(relay::registration::kParamReceiver).ContentEquals(uuid));
    EXPECT_EQ(0u, m_adapter->GetRegistrationCount());
    m_peer.Network()->SendSecureCommand(kInterfaceID, picture, nullptr);
    m_world.Pump();
    EXPECT_TRUE(received.empty());
}

TEST_F(SecureNetworkRelayTest,
       AReceiverRegisteredBeforeTheMachineHadItsIdGetsTheDataForTheIdItHasNow)
{
    m_endpoint->clientID = 0;
    std::vector<klencrypt::SecureNetworkData> received;
    auto handle = m_interface->RegisterCommandCallback(
        kPictureClass,
        [&received](const klencrypt::SecureNetworkData& data)
        {
            received.push_back(data);
            data.acknowledgement->Complete(BCommand(2, kPictureClass, nullptr).Serialize(), 1);
        });
    ASSERT_TRUE(handle);
    m_endpoint->clientID = kInterfaceID;

    BCommand picture(1, kPictureClass, nullptr);
    picture.AddParam(4, std::string("job"));
    boost::system::error_code error = klrcmd::make_error_code(klrcmd::CommandNotHandled);
    m_peer.Network()->SendSecureCommand(
        kInterfaceID, picture,
        [&error](const boost::system::error_code& e, const BCommand&) { error = e; });
    m_world.Pump();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(kInterfaceID, received[0].receiver);
    EXPECT_FALSE(error);
}

TEST_F(SecureNetworkRelayTest, WhatIsNotRelayed)
{
    m_endpoint->refuse = true;
    EXPECT_FALSE(m_interface->RegisterCommandCallback(kPictureClass,
                                                      [](const klencrypt::SecureNetworkData&) {}));
    boost::system::error_code error;
    m_interface->SendSecurePayload(
        kPeerID, klhelper::SecureNetworkCommands::PayloadBCommand, klhelper::ByteArrayTuple(),
        [&error](const boost::system::error_code& e, const BCommand&) { error = e; });
    EXPECT_EQ(klencrypt::MakeSecureNetworkError(klencrypt::SecureNetworkError::InvalidParameters),
              error);
    EXPECT_FALSE(
        m_interface
            ->RegisterCommandReceiver(kPictureClass, [](const klencrypt::SecureNetworkData&) {})
            .connected());
}

TEST_F(SecureNetworkRelayTest, TheDataRecordKeepsItsFields)
{
    klencrypt::SecureNetworkData data;
    data.sender = 1;
    data.receiver = 2;
    data.serialNumber = 3;
    data.payload = BCommand(9, 30, nullptr);
    const BCommand record = relay::BuildDataRecord(data, 77);
    EXPECT_EQ(relay::datarecord::kType, record.GetCommandType());
    EXPECT_EQ(relay::datarecord::kClass, record.GetParamUChar(BCommand::kParamCommandClass).second);
    klencrypt::SecureNetworkData read;
    std::uint32_t dataID = 0;
    ASSERT_TRUE(relay::ReadDataRecord(record, read, dataID));
    EXPECT_EQ(77u, dataID);
    EXPECT_EQ(1u, read.sender);
    EXPECT_EQ(2u, read.receiver);
    EXPECT_EQ(3u, read.serialNumber);
    EXPECT_EQ(9, read.payload.GetCommandType());
    EXPECT_FALSE(relay::ReadDataRecord(BCommand(1), read, dataID));
}

}  // namespace
