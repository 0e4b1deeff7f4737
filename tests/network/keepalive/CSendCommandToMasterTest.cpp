// Commands for the master on behalf of an OS session, as the keep-alive
// server receives them.
#include "network/keepalive/CSendCommandToMaster.h"

#include <gtest/gtest.h>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "tests/network/keepalive/KeepAliveClientWorld.h"
#include "tests/support/LogFileCapture.h"
#include "transport/sessions/keepalive/KeepAliveRecords.h"

namespace kltest
{
namespace
{
// This value is both the machine's own client ID in the settings and the session ID of the first
// accepted command. It makes the equal case, while 6000 makes the differing one.
constexpr std::int32_t kMasterSenderOwnID = 5000;
constexpr std::uint8_t kProbeType = 77;
constexpr std::uint8_t kProbeClass = 3;

// The marker in parameter 1 tells the probes apart at the server: 0 and 1 must never arrive, 2 and
// 3 must. No command ID is set here, so the sender has to supply one.
klhelper::BCommand Probe(std::uint32_t marker)
{
    klhelper::BCommand command(kProbeType, kProbeClass, nullptr);
    command.AddParamUInt(1, marker);
    return command;
}

struct Arrived
{
    std::uint32_t words[3] = {0, 0, 0};
    std::uint32_t commandID = 0;
    std::uint32_t marker = 0;
};

// The probes the server got, with the first three words of their block.
std::vector<Arrived> ProbesAt(const KeepAliveServerFixture& server)
{
    std::vector<Arrived> probes;
    for (const auto& received : server.GetReceived())
    {
        // Other traffic of the connection is recorded too, and only a buddy packet wraps a record
        // that can be unpacked.
        if (received.command.GetCommandType() != klhelper::CMD_BUDDY)
        {
            continue;
        }
        const klhelper::BCommand record = klasiolib::ReadBuddyPacket(received.command);
        if (record.GetCommandType() != kProbeType)
        {
            continue;
        }
        Arrived arrived;
        for (int i = 0; i < 3; ++i)
        {
            // The words come from the outer packet, not from the record inside it: little-endian
            // values at byte offsets 0, 4 and 8.
            arrived.words[i] = klhelper::ReadLE32(received.command.GetData() + 4 * i);
        }
        arrived.commandID = record.GetParamUInt(klhelper::BCommand::kParamCommandId).second;
        arrived.marker = record.GetParamUInt(1).second;
        probes.push_back(arrived);
    }
    return probes;
}

TEST(CSendCommandToMasterTest, AddressesTheSessionAndNamesTheMachineOnlyWhenTheyDiffer)
{
    KeepAliveClientWorld world(kMasterSenderOwnID);
    world.MakeClient();
    world.master.Answer(world.ServerAnswer());

    // Without a keep-alive client nothing is queued.
    klhelper::BCommand early = Probe(0);
    EXPECT_EQ(0u, klnetwork::CSendCommandToMaster::SendBCommandToMaster(*world.settings, early,
                                                                        kMasterSenderOwnID));

    // The sender takes no client as an argument, so it finds the client through this process-wide
    // instance.
    klnetwork::CKeepAliveClientClient::SetInstance(world.client);
    world.client->Start();
    ASSERT_TRUE(world.StateIs(klasiolib::KeepAliveSessionOutgoing::StateUp));

    // Session ID 0: refused, logged, parameter 255 left alone.
    LogFileCapture log(klhelper::LogLevelCritical);
    klhelper::BCommand refused = Probe(1);
    EXPECT_EQ(0u,
              klnetwork::CSendCommandToMaster::SendBCommandToMaster(*world.settings, refused, 0));
    EXPECT_FALSE(refused.HasParam(klhelper::BCommand::kParamCommandId));
    EXPECT_TRUE(
        log.Contains("SendBCommandToMaster: machine Quorlix ID = 5000, session Quorlix ID = 0"));

    klhelper::BCommand own = Probe(2);
    const std::uint32_t ownCommandID = klnetwork::CSendCommandToMaster::SendBCommandToMaster(
        *world.settings, own, kMasterSenderOwnID);
    EXPECT_NE(0u, ownCommandID);
    // The generated ID is both returned and written into the caller's command, so the caller can
    // match an answer to it.
    EXPECT_EQ(ownCommandID, own.GetParamUInt(klhelper::BCommand::kParamCommandId).second);
    // A command that has an ID keeps it.
    klhelper::BCommand other = Probe(3);
    other.AddParamUInt(klhelper::BCommand::kParamCommandId, 0xABCDEF);
    EXPECT_EQ(0xABCDEFu,
              klnetwork::CSendCommandToMaster::SendBCommandToMaster(*world.settings, other, 6000));

    // Delivery is asynchronous, hence the wait. The marker checks below also prove that neither of
    // the refused probes got through.
    ASSERT_TRUE(WaitForTransport([&] { return ProbesAt(*world.server).size() == 2; }));
    const auto probes = ProbesAt(*world.server);
    EXPECT_EQ(2u, probes[0].marker);
    // With equal IDs the block reads 0, 5000, 0: the session alone is addressed.
    EXPECT_EQ(0u, probes[0].words[0]);
    EXPECT_EQ(static_cast<std::uint32_t>(kMasterSenderOwnID), probes[0].words[1]);
    EXPECT_EQ(0u, probes[0].words[2]);
    EXPECT_EQ(ownCommandID, probes[0].commandID);
    EXPECT_EQ(3u, probes[1].marker);
    // With differing IDs it reads 1, 6000, 5000: the first word is set and the machine's own ID
    // follows the session's.
    EXPECT_EQ(1u, probes[1].words[0]);
    EXPECT_EQ(6000u, probes[1].words[1]);
    EXPECT_EQ(static_cast<std::uint32_t>(kMasterSenderOwnID), probes[1].words[2]);
    EXPECT_EQ(0xABCDEFu, probes[1].commandID);
    // The instance outlives the test unless it is cleared, and the first check above depends on
    // starting without one.
    klnetwork::CKeepAliveClientClient::ResetInstance();
}

}  // namespace
}  // namespace kltest
