// Two session records whose transport-command senders feed each other:
// session commands queued on one end come out at the other's local
// processes once and in order, also when packets are lost or overtake each
// other on the way, so that the resend requests and acknowledgements must
// recover them.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/sessions/datapath/StreamHeaderCommand.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "tests/network/sessions/datapath/DataPathWorld.h"

namespace klnetwork
{
namespace loopbacktest
{

constexpr std::uint8_t kType = 20;

class Link
{
public:
    explicit Link(std::uint32_t carrier)
    {
        for (kltest::DataPathSession* end : {&a, &b})
        {
            end->carriers->current = carrier;
        }
        a.SetCipher(kltest::KeyBlob(1), kltest::KeyBlob(2));
        b.SetCipher(kltest::KeyBlob(2), kltest::KeyBlob(1));
        a.transport->deliver = [this](const klhelper::CCommand& command) {
            m_wire.push_back({true, command});
        };
        b.transport->deliver = [this](const klhelper::CCommand& command) {
            m_wire.push_back({false, command});
        };
    }

    // Decides for each command on the wire: deliver (true) or lose it.
    std::function<bool(bool toB, const klhelper::CCommand&)> keep;
    // Holds data packets back by one, so that the next overtakes them.
    bool reorder = false;

    // Moves commands and completions until the wire is quiet, then lets
    // 300 ms pass and fires the timers of both ends, until `done` holds;
    // false when it does not within 200 rounds.
    bool Run(kltest::SessionEnvironmentDouble& environment, const std::function<bool()>& done)
    {
        for (int round = 0; round < 200; ++round)
        {
            while (!m_wire.empty() || m_heldBack || !a.transport->inFlight.empty() ||
                   !b.transport->inFlight.empty())
            {
                a.transport->CompleteAll();
                b.transport->CompleteAll();
                if (m_wire.empty())
                {
                    if (m_heldBack)
                    {
                        const auto held = *m_heldBack;
                        m_heldBack.reset();
                        Deliver(held.first, held.second);
                    }
                    continue;
                }
                auto [toB, command] = m_wire.front();
                m_wire.pop_front();
                if (reorder && IsData(command) && !m_heldBack)
                {
                    m_heldBack = std::make_pair(toB, command);
                    continue;
                }
                Deliver(toB, command);
                if (m_heldBack)
                {
                    const auto held = *m_heldBack;
                    m_heldBack.reset();
                    Deliver(held.first, held.second);
                }
            }
            if (done())
            {
                return true;
            }
            environment.now += 300;
            for (const std::size_t timer : environment.LiveTimers())
            {
                environment.FireTimer(timer);
            }
        }
        return false;
    }

    // Everything A sent has reached B in order.
    bool Delivered()
    {
        return b.Tracer().LastPacketReceived() == a.Tracer().LastPacketSent() &&
               b.Receiver().GetReorderQueueCount() == 0;
    }

    kltest::DataPathSession a;
    kltest::DataPathSession b;

private:
    static bool IsData(const klhelper::CCommand& command)
    {
        return command.GetCommandType() == klhelper::CMD_DATA4;
    }
    void Deliver(bool toB, const klhelper::CCommand& command)
    {
        if (keep && !keep(toB, command))
        {
            return;
        }
        (toB ? b : a).Receive(command);
    }

    std::deque<std::pair<bool, klhelper::CCommand>> m_wire;
    std::optional<std::pair<bool, klhelper::CCommand>> m_heldBack;
};

std::vector<std::wstring> TextsAtInterface(const kltest::SessionEnvironmentDouble& environment,
                                           std::uint32_t sessionID)
{
    std::vector<std::wstring> texts;
    for (const auto& sent : environment.SentOfType(4, kType))
    {
        if (sent.command.GetParamUInt(252).second == sessionID)
        {
            texts.push_back(sent.command.GetParamString(1).second);
        }
    }
    return texts;
}

TEST(DataPathLoopbackTest, CommandsArriveOnceAndInOrderDespiteLossAndReordering)
{
    struct Case
    {
        const char* name;
        std::uint32_t carrier;
        int loseEvery;  // every nth data packet is lost once (0: none)
        bool reorder;
        // A partner that takes meeting commands moves to meeting streams
        // after the login, but the login itself runs here, also on UDP.
        bool meetingCapable;
    };
    const Case cases[] = {
        {"clean TCP", 1, 0, false, false},
        {"reordered TCP", 1, 0, true, false},
        {"lossy UDP", 2, 3, false, false},
        {"lossy and reordered UDP", 2, 4, true, false},
        {"lossy UDP to a meeting-capable partner", 2, 3, false, true},
        // The first copy of every packet is lost: no later packet reveals
        // the loss of the last one.
        {"every first copy lost on UDP to a meeting-capable partner", 2, 1, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::SessionEnvironmentDouble environment;
        Link link(c.carrier);
        link.reorder = c.reorder;
        link.a.session->setup->partnerCanMeetingCommands = c.meetingCapable;
        link.b.session->setup->partnerCanMeetingCommands = c.meetingCapable;
        int dataPackets = 0;
        std::set<std::uint32_t> lostOnce;
        link.keep = [&](bool, const klhelper::CCommand& command)
        {
            if (c.loseEvery == 0 || command.GetCommandType() != klhelper::CMD_DATA4)
            {
                return true;
            }
            const std::uint32_t id = klhelper::ReadLE32(command.GetData());
            if (++dataPackets % c.loseEvery == 0 && lostOnce.insert(id).second)
            {
                return false;
            }
            return true;
        };
        // Small packets, so that the commands need many.
        link.a.carriers->maxPacketSize = 64;
        link.b.carriers->maxPacketSize = 64;

        klhelper::BCommand header(streamheader::kType, 4, nullptr);
        const std::uint8_t streamHeader[12] = {'K', 'L', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        header.AddParam(streamheader::kBytes, streamHeader, sizeof(streamHeader));
        link.a.session->setup->klCommandSender->ReceivedCommand(header);
        std::vector<std::wstring> expected;
        for (int index = 0; index < 30; ++index)
        {
            expected.push_back(L"command " + std::to_wstring(index) +
                               std::wstring(static_cast<std::size_t>(index % 7) * 9, L'x'));
            klhelper::BCommand command = kltest::SessionCommand(kType, expected.back());
            link.a.session->setup->klCommandSender->ReceivedCommand(command);
            ASSERT_TRUE(link.Run(environment, [&] { return link.Delivered(); })) << index;
        }
        EXPECT_EQ(TextsAtInterface(environment, link.b.session->sessionID), expected);
        const auto headers = environment.SentOfType(4, streamheader::kType);
        ASSERT_EQ(headers.size(), 1U);
        EXPECT_EQ(headers[0].command.GetParam(streamheader::kBytes).Length(), 12U);
        EXPECT_EQ(0, std::memcmp(headers[0].command.GetParam(streamheader::kBytes).Data(),
                                 streamHeader, 12));
        if (c.loseEvery != 0)
        {
            EXPECT_FALSE(lostOnce.empty());
            EXPECT_GT(link.b.Tracer().ResendCount(), 0);
        }
        EXPECT_TRUE(link.Delivered());
    }
}

}  // namespace loopbacktest
}  // namespace klnetwork
