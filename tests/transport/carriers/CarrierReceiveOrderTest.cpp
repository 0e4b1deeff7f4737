// The order of deliveries across a move to a new UDP carrier: what the new
// carrier brings waits behind the Router stream until the partner's
// "switched" message, the end of that stream, or a bound lets it pass.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/io/IOStrand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/base/TransportClock.h"
#include "transport/carriers/CarrierContainer.h"
#include "transport/carriers/CarrierReceiveOrder.h"

namespace
{

using namespace std::chrono_literals;
using klasiolib::CarrierReceiveOrder;
using klasiolib::CarrierType;
using klasiolib::CarrierType_Router;
using klasiolib::CarrierType_UdpToPartner;

struct Delivery
{
    std::uint32_t index = 0;
    CarrierType from = klasiolib::CarrierType_None;
    bool operator==(const Delivery& other) const
    {
        return index == other.index && from == other.from;
    }
};

std::ostream& operator<<(std::ostream& out, const Delivery& delivery)
{
    return out << delivery.index << "/" << delivery.from;
}

// A receive order on a strand of its own; every call runs there.
class ReceiveOrderTest : public ::testing::Test
{
public:
    ReceiveOrderTest()
    {
        // Timers look at a clock that tests move only once it was moved.
        klasiolib::TransportClock::AdvanceForTests(std::chrono::milliseconds(0));
        OnStrand(
            [this]
            {
                order = std::make_unique<CarrierReceiveOrder>(
                    strand, 1,
                    [this](klhelper::CCommand& command, CarrierType from)
                    {
                        const std::uint32_t index =
                            command.GetCommandType() == klhelper::CMD_CARRIER_SWITCH
                                ? 0
                                : klhelper::ReadLE32(command.GetData());
                        deliveries.push_back({index, from});
                    });
            });
    }
    ~ReceiveOrderTest() override
    {
        OnStrand([this] { order.reset(); });
    }

    void OnStrand(const std::function<void()>& work) { kltest::OnStrand(strand, work); }

    void Receive(klhelper::CCommand command, CarrierType from,
                 std::uint32_t current = CarrierType_Router, bool routerActive = true)
    {
        OnStrand([&] { order->Receive(command, from, current, routerActive); });
    }

    static klhelper::CCommand Data(std::uint32_t index)
    {
        return kltest::NumberedPayloadCommand(klhelper::CMD_MEETING_CONTROL, index, 24);
    }

    klhelper::IOStrand strand;
    std::unique_ptr<CarrierReceiveOrder> order;
    std::vector<Delivery> deliveries;
};

TEST_F(ReceiveOrderTest, WhatTheNewCarrierBringsWaitsUntilTheRouterStreamLetsItPass)
{
    struct Case
    {
        const char* name;
        // Runs after 1 and 2 came over UDP and 3 over Router (delivered and
        // forgotten).
        std::function<void(ReceiveOrderTest&)> release;
        std::vector<Delivery> expected;
    };
    const std::vector<Case> cases = {
        {"the partner's switched message",
         [](ReceiveOrderTest& t)
         {
             t.Receive(klasiolib::MakeCarrierSwitchCommand(CarrierType_UdpToPartner,
                                                           klasiolib::CarrierSwitchSwitched),
                       CarrierType_Router);
         },
         {{0, CarrierType_Router}, {1, CarrierType_UdpToPartner}, {2, CarrierType_UdpToPartner}}},
        {"the end of the Router stream",
         [](ReceiveOrderTest& t) { t.OnStrand([&t] { t.order->RouterStreamEnded(); }); },
         {{1, CarrierType_UdpToPartner}, {2, CarrierType_UdpToPartner}}},
        {"this side's own move",
         [](ReceiveOrderTest& t) { t.Receive(Data(4), CarrierType_UdpToPartner, 2); },
         {{1, CarrierType_UdpToPartner},
          {2, CarrierType_UdpToPartner},
          {4, CarrierType_UdpToPartner}}},
        {"the hold limit",
         [](ReceiveOrderTest&)
         { kltest::AdvanceTransportClock(CarrierReceiveOrder::kHoldLimit + 1ms); },
         {{1, CarrierType_UdpToPartner}, {2, CarrierType_UdpToPartner}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        deliveries.clear();
        OnStrand([this] { order->Arm(); });
        Receive(Data(1), CarrierType_UdpToPartner);
        Receive(Data(2), CarrierType_UdpToPartner);
        Receive(Data(3), CarrierType_Router);
        // A switched message about another carrier is no marker.
        Receive(klasiolib::MakeCarrierSwitchCommand(CarrierType_Router,
                                                    klasiolib::CarrierSwitchSwitched),
                CarrierType_Router);
        ASSERT_EQ(deliveries,
                  (std::vector<Delivery>{{3, CarrierType_Router}, {0, CarrierType_Router}}));
        deliveries.clear();
        c.release(*this);
        kltest::WaitForTransport(
            [&]
            {
                std::size_t count = 0;
                OnStrand([&] { count = deliveries.size(); });
                return count >= c.expected.size();
            });
        EXPECT_EQ(deliveries, c.expected);
        // Once released, the carrier's commands pass at once.
        deliveries.clear();
        Receive(Data(9), CarrierType_UdpToPartner);
        EXPECT_EQ(deliveries, (std::vector<Delivery>{{9, CarrierType_UdpToPartner}}));
    }
}

TEST_F(ReceiveOrderTest, SomeCommandsNeverWait)
{
    OnStrand([this] { order->Arm(); });
    // A bandwidth test rides on a carrier that is not the current one.
    Receive(kltest::NumberedPayloadCommand(klhelper::CMD_BANDWIDTH_TEST, 1, 24),
            CarrierType_UdpToPartner);
    // With no Router carrier left there is no stream to wait for.
    Receive(Data(2), CarrierType_UdpToPartner, CarrierType_Router, false);
    // The carrier to the router is not the one a partner moves to.
    Receive(Data(3), klasiolib::CarrierType_UdpToRouter);
    EXPECT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(order->GetHeldCount(), 0u);
    // Without Arm (a carrier that was current already) nothing waits.
    OnStrand([this] { order->RouterStreamEnded(); });
    Receive(Data(4), CarrierType_UdpToPartner);
    EXPECT_EQ(deliveries.size(), 4u);
}

TEST_F(ReceiveOrderTest, MoreThanTheByteLimitIsNotHeld)
{
    OnStrand([this] { order->Arm(); });
    const std::size_t size = 32 * 1024;
    const std::size_t fits = CarrierReceiveOrder::kMaxHeldBytes / size;
    for (std::uint32_t i = 1; i <= fits; ++i)
    {
        Receive(kltest::NumberedPayloadCommand(klhelper::CMD_MEETING_CONTROL, i, size),
                CarrierType_UdpToPartner);
    }
    EXPECT_TRUE(deliveries.empty());
    Receive(kltest::NumberedPayloadCommand(klhelper::CMD_MEETING_CONTROL, 0, size),
            CarrierType_UdpToPartner);
    EXPECT_EQ(deliveries.size(), fits + 1);
    EXPECT_EQ(order->GetHeldCount(), 0u);
}

}  // namespace
