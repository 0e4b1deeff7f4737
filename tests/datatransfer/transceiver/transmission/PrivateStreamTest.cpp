#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "datatransfer/transceiver/options/DataTransceiverSessionOptions.h"
#include "datatransfer/transceiver/options/ParticipantOptionsClipboard.h"
#include "datatransfer/transceiver/transmission/AckDataBuffer.h"
#include "datatransfer/transceiver/transmission/DataTransceiverInstancePrivateStream.h"
#include "datatransfer/transceiver/transmission/OwnerCallback.h"
#include "datatransfer/transceiver/transmission/TransmissionControl.h"
#include "datatransfer/transceiver/transmission/Transmitter.h"
#include "datatransfer/transceiver/transmission/ends/DataReceiver.h"
#include "datatransfer/transceiver/transmission/ends/DataSender.h"
#include "datatransfer/transceiver/transmission/ends/DataTransmissionSink.h"
#include "datatransfer/transceiver/transmission/ends/DataTransmissionSource.h"
#include "datatransfer/transceiver/transmission/items/ExtendedData.h"
#include "datatransfer/transceiver/transmission/items/NSDataStream.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/datatransfer/SessionCommandLink.h"

namespace kldatatransceiver
{
namespace
{

// A source like the clipboard's: serves items of the snapshot it holds by
// format and index, and finishes a request for an item it does not have.
class SnapshotSource : public DataTransmissionSource
{
public:
    using DataTransmissionSource::DataTransmissionSource;

    void Offer(std::uint32_t format, std::uint32_t index, klhelper::ByteArrayTuple bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items[{format, index}] = std::move(bytes);
    }

    void SourceRequestData(std::uint32_t transmissionId, std::uint32_t format,
                           std::uint32_t index) override
    {
        const auto sender = FindSender(transmissionId);
        klhelper::ByteArrayTuple bytes;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto item = m_items.find({format, index});
            if (!sender || item == m_items.end())
            {
                SourceFinish(transmissionId, 0);
                return;
            }
            bytes = item->second;
        }
        auto transmitter = std::make_shared<Transmitter>(
            MakeOwnerCallback<TransmitterEvent>(std::weak_ptr<DataSender>(sender),
                                                &DataSender::OnTransmitterEvent),
            transmissionId, GetOptions()->GetStreamId(), sender->GetControl(),
            GetOptions()->GetParticipantIdentifier());
        transmitter->SetData(std::make_shared<NSDataStream>(bytes));
        sender->SetTransmitter(transmissionId, transmitter);
        transmitter->Transmit(format, index, 0, {});
    }

private:
    std::mutex m_mutex;
    std::map<std::pair<std::uint32_t, std::uint32_t>, klhelper::ByteArrayTuple> m_items;
};

class SnapshotInstance : public DataTransceiverInstancePrivateStream
{
public:
    explicit SnapshotInstance(std::shared_ptr<DataTransceiverBaseParticipantOptions> options)
        : DataTransceiverInstancePrivateStream(4, 24, 1, 0, std::move(options))
    {
    }
    void ReceivedStreamCommand(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        DispatchStreamCommand(command);
    }
    std::shared_ptr<SnapshotSource> Source() const
    {
        return std::static_pointer_cast<SnapshotSource>(GetSource());
    }

protected:
    void CreateEndpoints() override
    {
        SetEndpoints(std::make_shared<SnapshotSource>(GetOptions()),
                     std::make_shared<DataTransmissionSink>(GetOptions()));
    }
};

// One end of a session: socket, connection parameters with the participant
// manager, and the clipboard-kind options for the partner.
struct StreamSide
{
    StreamSide(std::uint32_t socketId, const klhelper::ParticipantIdentifier& own,
               const klhelper::ParticipantIdentifier& partner)
    {
        socket->SetSocketID(socketId);
        connectParam->GetParticipantManager()->SetMyParticipantIdentifier(own);
        session->SetPseudoSocket(socket);
        session->SetConnectParam(connectParam);
        options->SetParticipantIdentifier(partner);
    }

    std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
    std::shared_ptr<klshared::CConnectParam> connectParam =
        klshared::CreateConnectParam(nullptr, false);
    std::shared_ptr<DataTransceiverSessionOptions> session =
        std::make_shared<DataTransceiverSessionOptions>(1);
    std::shared_ptr<ParticipantOptionsClipboard> options =
        std::make_shared<ParticipantOptionsClipboard>(session);
};

struct PrivateStreamFixture : ::testing::Test
{
    PrivateStreamFixture()
    {
        link.Route(1001, [this](const std::shared_ptr<klhelper::BCommand>& c)
                   { secondInstance->ReceivedStreamCommand(c); });
        link.Route(1002, [this](const std::shared_ptr<klhelper::BCommand>& c)
                   { firstInstance->ReceivedStreamCommand(c); });
        firstInstance->OpenStream();
        secondInstance->OpenStream();
    }

    ~PrivateStreamFixture() override
    {
        link.WaitIdle();
        for (const auto& instance : {firstInstance, secondInstance})
        {
            if (instance->GetSource())
            {
                instance->GetSource()->StopAll();
                instance->GetSink()->StopAll();
            }
        }
        link.WaitIdle();
        // The instances' own ends (closing their streams) reach no one.
        link.Route(1001, {});
        link.Route(1002, {});
    }

    // Reads a whole item out of the receive buffer as a consumer would.
    // The reader stops at the first read shorter than it asked for.
    static std::vector<std::uint8_t> ReadAll(AckDataBuffer& buffer, std::uint32_t& end)
    {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> chunk(10000);
        for (;;)
        {
            const std::uint32_t length = buffer.Read(10000, chunk.data(), end);
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + length);
            if (length < 10000)
            {
                return bytes;
            }
        }
    }

    const klhelper::ParticipantIdentifier firstId{0x0A000001, 1};
    const klhelper::ParticipantIdentifier secondId{0x0A000002, 2};
    kltest::SessionCommandLink link;
    StreamSide first{1001, firstId, secondId};
    StreamSide second{1002, secondId, firstId};
    std::shared_ptr<SnapshotInstance> firstInstance =
        std::make_shared<SnapshotInstance>(first.options);
    std::shared_ptr<SnapshotInstance> secondInstance =
        std::make_shared<SnapshotInstance>(second.options);
};

klhelper::ByteArrayTuple SnapshotBytes(std::uint32_t size)
{
    auto bytes = klhelper::ByteArrayTuple::Allocate(size);
    for (std::uint32_t i = 0; i < size; ++i)
    {
        bytes.Data()[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 9));
    }
    return bytes;
}

TEST_F(PrivateStreamFixture, AnItemTravelsPacedByTheConsumersAcknowledgements)
{
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return secondInstance->GetSink() && firstInstance->GetSource(); }));
    EXPECT_NE(0u, first.options->GetStreamId());
    const auto data = SnapshotBytes(32255 * 40 + 123);
    firstInstance->Source()->Offer(13, 0, data);
    auto sender = std::make_shared<DataSender>(5, first.options, 1, 2);
    firstInstance->GetSource()->AddSender(5, sender);

    auto receiver = std::make_shared<DataReceiver>(5, second.options, 1, 2);
    secondInstance->GetSink()->AddReceiver(5, receiver);
    receiver->ReceiverStart(5, receiver->GetControl());
    const auto buffer = receiver->GetBuffer();
    buffer->StartRequest(13, 0, data.Length());
    EXPECT_TRUE(secondInstance->HasTransmission(5));

    std::uint32_t end = 0;
    const auto received = ReadAll(*buffer, end);
    EXPECT_EQ(AckDataBuffer::kStatusComplete, end);
    ASSERT_EQ(data.Length(), received.size());
    EXPECT_EQ(0, std::memcmp(data.Data(), received.data(), received.size()));

    // The receiver's end removes the transmission on the serving side.
    receiver->ReceiverStop(5, false);
    ASSERT_TRUE(kltest::WaitUntil([&] { return !firstInstance->GetSource()->HasSender(5); }));
    EXPECT_FALSE(firstInstance->IsBusy());
}

TEST_F(PrivateStreamFixture, AMissingItemEndsAsNoData)
{
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return secondInstance->GetSink() && firstInstance->GetSource(); }));
    firstInstance->GetSource()->AddSender(6, std::make_shared<DataSender>(6, first.options, 1, 2));
    auto receiver = std::make_shared<DataReceiver>(6, second.options, 1, 2);
    secondInstance->GetSink()->AddReceiver(6, receiver);
    receiver->ReceiverStart(6, receiver->GetControl());
    receiver->GetBuffer()->StartRequest(99, 0, 10);
    std::uint32_t end = 0;
    EXPECT_TRUE(ReadAll(*receiver->GetBuffer(), end).empty());
    EXPECT_EQ(2u, end);
    EXPECT_EQ(2u, receiver->GetBuffer()->GetResultCode());
}

TEST_F(PrivateStreamFixture, RegistrationStoresTheStreamAndRoutesByTransmission)
{
    ASSERT_TRUE(kltest::WaitUntil([&] { return firstInstance->GetSource() != nullptr; }));
    bool sawRegistration = false;
    for (const auto& sent : link.Sent())
    {
        if (sent.GetCommandType() == 1 && sent.GetParamUChar(254).second == 6)
        {
            sawRegistration = true;
        }
    }
    EXPECT_TRUE(sawRegistration);

    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    klhelper::BCommand reply(1, 6, nullptr);
    reply.AddParamUInt(3, 91);
    auto instance = std::make_shared<SnapshotInstance>(second.options);
    instance->OnStreamRegistered(reply, 0);
    EXPECT_EQ(91u, second.options->GetStreamId());
    EXPECT_TRUE(log.Contains("registered stream, id: 91, type: 4"));

    auto failing = std::make_shared<SnapshotInstance>(first.options);
    failing->OnStreamRegistered(reply, 1);
    EXPECT_TRUE(log.Contains("OnStreamRegistered(): Result: 1"));
    EXPECT_FALSE(failing->GetSource());
    failing->DispatchStreamCommand(std::make_shared<klhelper::BCommand>(63, 4, nullptr));
}

TEST_F(PrivateStreamFixture, ClosingSendsTheCloseCommandOnlyForAKnownStream)
{
    ASSERT_TRUE(kltest::WaitUntil([&] { return firstInstance->GetSource() != nullptr; }));
    const std::uint32_t stream = first.options->GetStreamId();
    firstInstance->CloseStream();
    bool closed = false;
    for (const auto& sent : link.Sent())
    {
        closed |= sent.GetCommandType() == 2 && sent.GetParamUChar(254).second == 6 &&
                  sent.GetParamUInt(3).second == stream && sent.GetParamUInt(4).first == 4;
    }
    EXPECT_TRUE(closed);

    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    StreamSide fresh{1003, firstId, secondId};
    std::make_shared<SnapshotInstance>(fresh.options)->CloseStream();
    EXPECT_TRUE(log.Contains("Close stream called with streamID 0"));
}

// The chunks commands that the sender and receiver write for each event.
TEST_F(PrivateStreamFixture, EventsBecomeTheirChunksCommands)
{
    ASSERT_TRUE(kltest::WaitUntil([&] { return firstInstance->GetSource() != nullptr; }));
    link.WaitIdle();
    const std::size_t before = link.Sent().size();
    auto sender = std::make_shared<DataSender>(8, first.options, 1, 2);
    TransmitterEvent package;
    package.type = TransmitterEvent::Package;
    package.transmissionId = 8;
    package.streamId = 77;
    DataSender::OnTransmitterEvent(sender, package);
    package.type = TransmitterEvent::ReadError;
    DataSender::OnTransmitterEvent(sender, package);
    auto receiver = std::make_shared<DataReceiver>(8, second.options, 1, 2);
    DataReceiver::SendSinkRequest(receiver,
                                  ChunkRequest{ChunkRequest::Acknowledge, 8, 78, 0, 0, {}});
    DataReceiver::SendSinkRequest(receiver, ChunkRequest{ChunkRequest::Request, 8, 78, 13, 2, {}});
    link.WaitIdle();

    const auto sent = link.Sent();
    ASSERT_EQ(before + 4, sent.size());
    const auto& head = sent[before];
    for (std::uint8_t absent : {4, 6, 7, 9, 3, 5})
    {
        EXPECT_FALSE(head.HasParam(absent)) << int(absent);
    }
    EXPECT_EQ(77u, head.GetParamUInt(246).second);
    EXPECT_EQ(8u, head.GetParamUInt(2).second);
    EXPECT_EQ(1, head.GetParamUChar(100).second);
    EXPECT_EQ(3, head.GetParamUChar(101).second);
    EXPECT_EQ(136u, head.GetParamUInt(251).second);
    EXPECT_EQ(2, sent[before + 1].GetParamUChar(6).second);
    const auto& ack = sent[before + 2];
    EXPECT_TRUE(ack.HasParam(5));
    EXPECT_EQ(0u, ack.GetParamUInt(3).second);
    EXPECT_EQ(0u, ack.GetParamUInt(8).second);
    const auto& request = sent[before + 3];
    EXPECT_FALSE(request.HasParam(5));
    EXPECT_EQ(2u, request.GetParamUInt(3).second);
    EXPECT_EQ(13u, request.GetParamUInt(8).second);

    // Without a stream nothing is sent.
    kltest::LogFileCapture log;
    package.streamId = 0;
    DataSender::OnTransmitterEvent(sender, package);
    EXPECT_TRUE(log.Contains("DataSender: Got Source Request with invalid Pid or socket"));
}

// What the source and the sink make of the partner's chunks commands.
class RecordingSource : public DataTransmissionSource
{
public:
    using DataTransmissionSource::DataTransmissionSource;
    void SourceRequestData(std::uint32_t id, std::uint32_t format, std::uint32_t index) override
    {
        requests.push_back({id, format, index});
    }
    std::vector<std::vector<std::uint32_t>> requests;
};

TEST_F(PrivateStreamFixture, TheSourceTellsRequestsAcknowledgementsAndEndsApart)
{
    kltest::LogFileCapture log;
    auto source = std::make_shared<RecordingSource>(first.options);
    auto command = [](std::initializer_list<std::uint8_t> numbers)
    {
        klhelper::BCommand c(63, 4, nullptr);
        for (std::uint8_t n : numbers)
        {
            if (n == 5 || n == 7)
            {
                const std::uint8_t value = n == 7 ? 3 : 0;
                c.AddParam(n, &value, 1);
            }
            else
            {
                c.AddParamUInt(n, n == 2 ? 4 : 9);
            }
        }
        return c;
    };
    source->AddSender(4, std::make_shared<DataSender>(4, first.options, 1, 2));
    source->SourceProcessCommand(command({2, 3}));
    source->SourceProcessCommand(command({2, 3, 8}));
    source->SourceProcessCommand(command({2, 3, 5, 8}));
    source->SourceProcessCommand(command({2}));
    source->SourceProcessCommand(command({2, 7}));
    source->SourceProcessCommand(command({3}));
    EXPECT_EQ((std::vector<std::vector<std::uint32_t>>{{4, 0xFFFFFFFF, 9}, {4, 9, 9}}),
              source->requests);
    EXPECT_TRUE(source->HasSender(4));
    EXPECT_TRUE(log.Contains("FinSession packet, maybe access denied"));
    EXPECT_TRUE(log.Contains("DataTransmissionSource: Received Malformed FileStream request"));
    source->SourceFinish(12345, 6);
}

}  // namespace
}  // namespace kldatatransceiver
