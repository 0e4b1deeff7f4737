// Two sessions in this process over TCP on loopback, each given a UDP
// carrier over a UDP connection pair on 127.0.0.1: the sessions switch to
// UDP and back, commands arrive in order over UDP, a lost heartbeat falls
// back to the Router carrier and leaves its mark, and what the partner
// never acknowledged arrives once each through the flush.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/transport/UdpPairFixture.h"
#include "tests/transport/SessionTestSupport.h"
#include "tests/transport/udp/UdpSenderProbe.h"
#include "transport/base/AsioLibError.h"
#include "transport/carriers/CarrierContainer.h"
#include "transport/carriers/CarrierDeactivationState.h"
#include "transport/carriers/CarrierFactory.h"
#include "transport/statistics/UdpStatisticsCollector.h"
#include "transport/udp/carrier/Heartbeat.h"
#include "transport/udp/carrier/UdpCarrier.h"
#include "transport/udp/connection/CUdpConnection.h"

namespace
{

using namespace std::chrono_literals;
using klasiolib::CarrierType_Router;
using klasiolib::CarrierType_UdpToPartner;
using kltest::WaitForTransport;

struct SwitchOutcome
{
    std::atomic<int> calls{0};
    std::atomic<bool> ok{false};
    klasiolib::CarrierContainer::SwitchCallback Callback()
    {
        return [this](bool result)
        {
            ok = result;
            ++calls;
        };
    }
};

std::vector<std::uint32_t> OneTo(std::uint32_t last)
{
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 1; i <= last; ++i)
    {
        indices.push_back(i);
    }
    return indices;
}

klhelper::CCommand MeetingControl(std::uint32_t index)
{
    return kltest::NumberedPayloadCommand(klhelper::CMD_MEETING_CONTROL, index, 24);
}

class UdpCarrierLoopbackTest : public ::testing::Test
{
protected:
    explicit UdpCarrierLoopbackTest(bool routerThroughRelay = false)
        : pair(nullptr, routerThroughRelay)
    {
        clientUdp = AddUdpCarrier(pair.clientSession, udp.first);
        serverUdp = AddUdpCarrier(pair.serverSession, udp.second);
    }

    std::shared_ptr<klasiolib::UdpCarrier> AddUdpCarrier(
        const std::shared_ptr<klasiolib::RemoteSession>& session,
        const std::shared_ptr<klasiolib::CUdpConnection>& connection)
    {
        auto carrier = std::static_pointer_cast<klasiolib::UdpCarrier>(
            klasiolib::CarrierFactory::CreateCarrier(connection, session, 8192,
                                                     CarrierType_UdpToPartner, false));
        kltest::RunOnStrand(*session,
                            [session, carrier]
                            {
                                session->AddRequestedCarrier(CarrierType_UdpToPartner, carrier,
                                                             klasiolib::NoOpCarrierActivator());
                            });
        return carrier;
    }

    void SwitchClientTo(std::uint32_t type)
    {
        SwitchOutcome outcome;
        pair.clientSession->GetCarrierContainer().StartCarrierSwitch(type, outcome.Callback());
        ASSERT_TRUE(WaitForTransport([&] { return outcome.calls == 1; }));
        ASSERT_TRUE(outcome.ok);
        ASSERT_TRUE(
            WaitForTransport([&] { return pair.serverSession->GetCurrentCarrierType() == type; }));
    }

    std::vector<std::uint32_t> ArrivedOver(std::uint32_t type) const
    {
        std::vector<std::uint32_t> indices;
        for (const auto& arrival : pair.serverRecord->Arrivals())
        {
            if (arrival.carrierType == type)
            {
                indices.push_back(arrival.index);
            }
        }
        return indices;
    }

    kltest::SwitchingPair pair;
    kltest::UdpLoopbackPair udp{true, true};
    std::shared_ptr<klasiolib::UdpCarrier> clientUdp;
    std::shared_ptr<klasiolib::UdpCarrier> serverUdp;
};

TEST_F(UdpCarrierLoopbackTest, CommandsTravelInOrderOverUdpAndTheSessionsSwitchBack)
{
    SwitchClientTo(CarrierType_UdpToPartner);
    EXPECT_TRUE(clientUdp->IsHeartbeatStarted());
    EXPECT_TRUE(serverUdp->IsHeartbeatStarted());

    std::atomic<int> completed{0};
    std::atomic<int> acknowledged{0};
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 1; i <= 200; ++i)
    {
        // Meeting control travels numbered and protected, routed data as is.
        const klhelper::CCommand command = i % 2 == 0 ? MeetingControl(i) : kltest::Numbered(i);
        pair.clientSession->SendCmd(
            command, [&](const boost::system::error_code& e) { completed += e ? 1000 : 1; },
            [&](const boost::system::error_code& e) { acknowledged += e ? 1000 : 1; },
            klasiolib::CarrierSelector_CurrentCarrier);
        expected.push_back(i);
    }
    ASSERT_TRUE(
        WaitForTransport([&] { return ArrivedOver(CarrierType_UdpToPartner).size() >= 200; }));
    EXPECT_EQ(ArrivedOver(CarrierType_UdpToPartner), expected);
    // Every handler once, with success: the numbered ones when the partner
    // acknowledged them (within its 150 ms acknowledgement interval).
    EXPECT_TRUE(WaitForTransport([&] { return completed == 200 && acknowledged == 200; }));
    EXPECT_EQ(completed.load(), 200);
    EXPECT_EQ(acknowledged.load(), 200);

    SwitchClientTo(CarrierType_Router);
    pair.clientSession->SendCmd(kltest::Numbered(500), nullptr, nullptr,
                                klasiolib::CarrierSelector_CurrentCarrier);
    ASSERT_TRUE(WaitForTransport([&] { return ArrivedOver(CarrierType_Router).size() == 1; }));
    EXPECT_EQ(ArrivedOver(CarrierType_UdpToPartner).size(), 200u);
}

// Once the carriers transmit, the server hears only its partner's socket
// (the relay's side for it): the very datagram of a numbered command,
// replayed from another port and from another host, is neither delivered
// nor acknowledged and counts as from a wrong address; the same bytes from
// the partner's socket are delivered.
TEST_F(UdpCarrierLoopbackTest, TheCommandsDatagramFromAnySocketButThePartnersIsDropped)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    SwitchClientTo(CarrierType_UdpToPartner);
    // Far larger than any heartbeat or acknowledgement.
    constexpr std::size_t kPayload = 600;
    std::mutex mutex;
    std::vector<std::uint8_t> captured;
    udp.relay->SetRule(
        [&](bool fromFirst, const std::vector<std::uint8_t>& datagram)
        {
            if (!fromFirst || datagram.size() < kPayload)
            {
                return 1;
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (captured.empty())
            {
                captured = datagram;
            }
            return 0;
        });
    std::atomic<int> acknowledged{0};
    pair.clientSession->SendCmd(
        kltest::NumberedPayloadCommand(klhelper::CMD_MEETING_CONTROL, 1, kPayload), nullptr,
        [&](const boost::system::error_code& e) { acknowledged += e ? 1000 : 1; },
        klasiolib::CarrierSelector_CurrentCarrier);
    ASSERT_TRUE(WaitForTransport(
        [&]
        {
            std::lock_guard<std::mutex> lock(mutex);
            return !captured.empty();
        }));
    const auto server = kltest::LoopbackEndpointOf(*udp.second);
    kltest::ForeignUdpSocket otherPort("127.0.0.1");
    kltest::ForeignUdpSocket otherHost("127.0.0.2");
    otherPort.SendTo(captured, server);
    otherHost.SendTo(captured, server);
    ASSERT_TRUE(
        WaitForTransport([&] { return kltest::CountedWrongAddress(*udp.second, log) >= 2; }));
    kltest::WaitForIOWorker();
    EXPECT_TRUE(ArrivedOver(CarrierType_UdpToPartner).empty());
    EXPECT_EQ(acknowledged.load(), 0);

    udp.relay->Inject(true, captured);
    ASSERT_TRUE(
        WaitForTransport([&] { return ArrivedOver(CarrierType_UdpToPartner).size() == 1; }));
    EXPECT_EQ(ArrivedOver(CarrierType_UdpToPartner), std::vector<std::uint32_t>{1});
    EXPECT_TRUE(WaitForTransport([&] { return acknowledged == 1; }));
    EXPECT_EQ(kltest::CountedWrongAddress(*udp.second, log), 2u);
}

// A receive holds 32768 bytes after the datagram's header: a command whose
// frame (and wrapper) needs more is refused with an error instead of being
// cut at the partner and dropped unseen; the stream goes on behind it.
TEST_F(UdpCarrierLoopbackTest, ACommandTooLargeForOneDatagramIsRefused)
{
    SwitchClientTo(CarrierType_UdpToPartner);
    struct Case
    {
        std::size_t payload;
        bool fits;
    };
    // Meeting control travels protected: 9 wrapper and 5 frame bytes.
    const Case cases[] = {{32768 - 14, true}, {32768 - 13, false}, {32768, false}};
    std::uint32_t index = 0;
    std::vector<std::uint32_t> expected;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.payload);
        ++index;
        auto result = std::make_shared<std::promise<boost::system::error_code>>();
        pair.clientSession->SendCmd(
            kltest::NumberedPayloadCommand(klhelper::CMD_MEETING_CONTROL, index, c.payload),
            [result](const boost::system::error_code& e) { result->set_value(e); }, nullptr,
            klasiolib::CarrierSelector_CurrentCarrier);
        const auto error = result->get_future().get();
        EXPECT_EQ(error == klasiolib::error::make_error_code(klasiolib::error::length_too_long),
                  !c.fits)
            << error.message();
        if (c.fits)
        {
            expected.push_back(index);
        }
    }
    pair.clientSession->SendCmd(MeetingControl(++index), nullptr, nullptr,
                                klasiolib::CarrierSelector_CurrentCarrier);
    expected.push_back(index);
    EXPECT_TRUE(WaitForTransport(
        [&] { return ArrivedOver(CarrierType_UdpToPartner).size() >= expected.size(); }));
    kltest::WaitForIOWorker(6);
    EXPECT_EQ(ArrivedOver(CarrierType_UdpToPartner), expected);
}

TEST_F(UdpCarrierLoopbackTest, ALostHeartbeatFallsBackToTheRouterCarrierAndLeavesItsMark)
{
    SwitchClientTo(CarrierType_UdpToPartner);
    // The kept state records the connection's passive flag as it is at the
    // end (set after the activation, which starts no heartbeat on a passive
    // connection).
    udp.first->SetPassive(true);
    // A live carrier with its heartbeat, nothing kept yet.
    EXPECT_FALSE(pair.clientSession->HasUdpToPartnerLostHeartbeat());
    EXPECT_FALSE(pair.clientSession->WasUdpToPartnerPassive());
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    // The partner goes silent: its heartbeat stops for good.
    serverUdp->GetHeartbeat().Stop();
    for (int tick = 0; tick < 4; ++tick)
    {
        kltest::AdvanceTransportClock(4000ms);
    }
    EXPECT_EQ(pair.clientSession->GetCurrentCarrierType(), CarrierType_UdpToPartner);
    kltest::AdvanceTransportClock(4000ms);
    EXPECT_TRUE(log.WaitForLine("Lost UDP heartbeat!"));
    ASSERT_TRUE(WaitForTransport(
        [&] { return pair.clientSession->GetCurrentCarrierType() == CarrierType_Router; }));
    ASSERT_TRUE(WaitForTransport(
        [&]
        { return pair.clientSession->GetDeactivationState(CarrierType_UdpToPartner) != nullptr; }));
    const auto state = pair.clientSession->GetDeactivationState(CarrierType_UdpToPartner);
    EXPECT_EQ(state->GetHeartbeatMark(), 1u);
    EXPECT_FALSE(state->GetCreatorValue());
    // The statistics read the kept state now that the slot is empty.
    ASSERT_TRUE(WaitForTransport(
        [&] { return pair.clientSession->GetCarrier(CarrierType_UdpToPartner) == nullptr; }));
    EXPECT_TRUE(pair.clientSession->HasUdpToPartnerLostHeartbeat());
    EXPECT_TRUE(pair.clientSession->WasUdpToPartnerPassive());
    EXPECT_FALSE(pair.serverSession->WasUdpToPartnerPassive());

    // The session goes on over its default carrier.
    pair.clientSession->SendCmd(kltest::Numbered(7), nullptr, nullptr,
                                klasiolib::CarrierSelector_CurrentCarrier);
    EXPECT_TRUE(WaitForTransport([&] { return ArrivedOver(CarrierType_Router).size() == 1; }));
}

TEST_F(UdpCarrierLoopbackTest, UnacknowledgedCommandsArriveOnceEachThroughTheFlush)
{
    SwitchClientTo(CarrierType_UdpToPartner);
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    // From here the partner's connection takes the datagrams for another
    // sender's and drops them ("wa"): nothing is acknowledged.
    auto done = std::make_shared<std::promise<void>>();
    udp.second->GetStrand().Post(
        [this, done]
        {
            udp.second->SetPartnerID(static_cast<std::uint16_t>(udp.second->GetPartnerID() + 1));
            done->set_value();
        });
    done->get_future().wait();

    std::atomic<int> acknowledged{0};
    for (std::uint32_t i = 1; i <= 5; ++i)
    {
        pair.clientSession->SendCmd(
            MeetingControl(i), nullptr,
            [&](const boost::system::error_code& e) { acknowledged += e ? 1000 : 1; },
            klasiolib::CarrierSelector_CurrentCarrier);
    }
    kltest::WaitForIOWorker(6);
    EXPECT_TRUE(ArrivedOver(CarrierType_UdpToPartner).empty());
    EXPECT_EQ(acknowledged.load(), 0);

    SwitchClientTo(CarrierType_Router);
    ASSERT_TRUE(
        WaitForTransport([&] { return ArrivedOver(CarrierType_UdpToPartner).size() >= 5; }));
    EXPECT_TRUE(log.WaitForLine("flush send buffer to partner (1 commands)"));
    EXPECT_TRUE(log.WaitForLine("partner successfully flushed UDP send buffer"));
    // The Router carrier acknowledges within its 5-second delay.
    kltest::AdvanceTransportClock(5s);
    EXPECT_TRUE(WaitForTransport([&] { return acknowledged == 5; }));
    kltest::WaitForIOWorker(6);
    EXPECT_EQ(ArrivedOver(CarrierType_UdpToPartner), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(acknowledged.load(), 5);

    // The partner counted every dropped datagram.
    udp.second->GetStatistics().Dump();
    EXPECT_TRUE(log.WaitForLine("wa="));
}

// The client's command 3 is lost on the way as often as it is sent, so the
// server holds 4 to 6 behind the gap when the client switches back to the
// Router carrier and flushes what the server never acknowledged. Afterwards
// the way is clear again and the client's UDP send cache still answers the
// server's requests for 3: the copies that then arrive over UDP must not be
// delivered a second time.
TEST_F(UdpCarrierLoopbackTest, AfterASwitchBackWhatWasHeldBehindAGapArrivesOnce)
{
    SwitchClientTo(CarrierType_UdpToPartner);
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    std::vector<std::uint8_t> third(24);
    ASSERT_TRUE(MeetingControl(3).CopyWirePayload(third.data()));
    auto blocked = std::make_shared<std::atomic<bool>>(true);
    auto dropped = std::make_shared<std::atomic<int>>(0);
    udp.relay->SetRule(
        [third, blocked, dropped](bool fromFirst, const std::vector<std::uint8_t>& datagram)
        {
            const bool isThird =
                fromFirst && std::search(datagram.begin(), datagram.end(), third.begin(),
                                         third.end()) != datagram.end();
            if (isThird && *blocked)
            {
                ++*dropped;
                return 0;
            }
            return 1;
        });
    for (std::uint32_t i = 1; i <= 6; ++i)
    {
        pair.clientSession->SendCmd(MeetingControl(i), nullptr, nullptr,
                                    klasiolib::CarrierSelector_CurrentCarrier);
    }
    ASSERT_TRUE(
        WaitForTransport([&] { return ArrivedOver(CarrierType_UdpToPartner).size() == 2; }));
    ASSERT_TRUE(WaitForTransport([&] { return *dropped >= 1; }));

    SwitchClientTo(CarrierType_Router);
    ASSERT_TRUE(
        WaitForTransport([&] { return ArrivedOver(CarrierType_UdpToPartner).size() >= 6; }));
    *blocked = false;
    // The server's re-request timer asks for 3 again; the client answers.
    for (int tick = 0; tick < 4; ++tick)
    {
        kltest::AdvanceTransportClock(300ms);
        kltest::WaitForIOWorker(6);
    }
    EXPECT_TRUE(log.WaitForLine("came through the partner's flush already"));
    EXPECT_EQ(ArrivedOver(CarrierType_UdpToPartner), OneTo(6));
}

}  // namespace

namespace
{
// The arrivals as runs of consecutive indices with the carrier they came
// on ("1-552/1 553-900/2"), for a readable failure.
std::string DescribeRuns(const std::vector<kltest::SwitchRecord::Arrival>& arrivals)
{
    std::string runs;
    for (std::size_t i = 0; i < arrivals.size();)
    {
        std::size_t j = i;
        while (j + 1 < arrivals.size() && arrivals[j + 1].index == arrivals[j].index + 1 &&
               arrivals[j + 1].carrierType == arrivals[i].carrierType)
        {
            ++j;
        }
        runs += std::to_string(arrivals[i].index) + "-" + std::to_string(arrivals[j].index) + "/" +
                std::to_string(arrivals[i].carrierType) + " ";
        i = j + 1;
    }
    return runs;
}

klhelper::CCommand Large(std::uint32_t index)
{
    // Large, yet one datagram still holds it.
    return kltest::NumberedPayloadCommand(klhelper::CMD_MEETING_CONTROL, index, 16 * 1024);
}

// The Router stream runs through a TCP relay that the test holds.
class UdpCarrierHeldRouterTest : public UdpCarrierLoopbackTest
{
protected:
    UdpCarrierHeldRouterTest() : UdpCarrierLoopbackTest(true) {}
};

// The client pushes more than the Router carrier's 16 MiB send cache holds
// while the server, sending nothing, acknowledges only after its 5-second
// delay (the clock stands still here). The client's routing session then
// ends its Router carrier and moves to the UDP carrier on its own. The
// commands sent from then on travel over UDP and overtake the TCP backlog on
// the way: the relay keeps the whole Router stream until the server's UDP
// connection acknowledged the last of them. The server delivers them only
// behind the end of that backlog, which the client's "switched" message
// marks, and follows the move.
TEST_F(UdpCarrierHeldRouterTest, AMoveForcedByTheRouterCacheLimitKeepsTheOrder)
{
    constexpr std::uint32_t kLarge = 1100;
    constexpr std::uint32_t kAll = kLarge + 100;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    pair.relay->HoldUpstream(true);
    std::atomic<int> lastAcknowledged{0};
    for (std::uint32_t i = 1; i <= kAll; ++i)
    {
        if (i == kLarge + 1)
        {
            ASSERT_TRUE(log.WaitForLine("SendCache reached size limit"));
        }
        pair.clientSession->SendCmd(
            i <= kLarge ? Large(i) : MeetingControl(i), nullptr,
            i == kAll ? klasiolib::CompletionHandler([&](const boost::system::error_code& e)
                                                     { lastAcknowledged += e ? 1000 : 1; })
                      : nullptr,
            klasiolib::CarrierSelector_CurrentCarrier);
    }
    ASSERT_TRUE(WaitForTransport([&] { return lastAcknowledged != 0; }, 30s));
    ASSERT_EQ(lastAcknowledged.load(), 1) << "acknowledged over UDP";
    EXPECT_EQ(pair.serverRecord->Count(), 0u) << "the server held what came over UDP";
    pair.relay->HoldUpstream(false);
    WaitForTransport([&] { return pair.serverRecord->Count() >= kAll; }, 30s);
    kltest::WaitForIOWorker(6);
    const auto arrivals = pair.serverRecord->Arrivals();
    std::vector<std::uint32_t> arrived;
    for (const auto& arrival : arrivals)
    {
        arrived.push_back(arrival.index);
    }
    EXPECT_EQ(arrived, OneTo(kAll)) << DescribeRuns(arrivals);
    EXPECT_FALSE(ArrivedOver(CarrierType_UdpToPartner).empty()) << DescribeRuns(arrivals);
    EXPECT_TRUE(log.Contains("partner switched, delivering"));
    // The server moved on the client's message, not after a wait of its own.
    EXPECT_TRUE(WaitForTransport(
        [&] { return pair.serverSession->GetCurrentCarrierType() == CarrierType_UdpToPartner; }));
}

// The same limit, reached by the send queue while one write is still out:
// every command the ending carrier never wrote goes on over UDP, in order,
// and once each.
TEST_F(UdpCarrierLoopbackTest, WhatTheEndingRouterCarrierNeverWroteGoesOnOverUdp)
{
    constexpr std::uint32_t kLarge = 1100;
    constexpr std::uint32_t kAll = kLarge + 100;
    kltest::RunOnStrand(*pair.clientSession,
                        [this]
                        {
                            for (std::uint32_t i = 1; i <= kAll; ++i)
                            {
                                pair.clientSession->SendCmd(
                                    i <= kLarge ? Large(i) : MeetingControl(i), nullptr, nullptr,
                                    klasiolib::CarrierSelector_CurrentCarrier);
                            }
                        });
    WaitForTransport([&] { return pair.serverRecord->Count() >= kAll; }, 30s);
    kltest::WaitForIOWorker(6);
    const auto arrivals = pair.serverRecord->Arrivals();
    std::vector<std::uint32_t> arrived;
    for (const auto& arrival : arrivals)
    {
        arrived.push_back(arrival.index);
    }
    EXPECT_EQ(arrived, OneTo(kAll)) << DescribeRuns(arrivals);
    EXPECT_GT(ArrivedOver(CarrierType_UdpToPartner).size(), kLarge / 2) << DescribeRuns(arrivals);
}
}  // namespace
