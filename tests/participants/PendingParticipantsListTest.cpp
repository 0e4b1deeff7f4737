/*
 * Drives the waiting list through a real manager base whose distribution step is replaced by a
 * recorder. The helpers build commands and hand them to the list, which passes them to the manager
 * and changes an entry only if the manager accepts. Being enabled governs the signals and the
 * decisions, not the storage: a disabled list still takes commands and keeps entries. Listeners
 * turn each signal into a line of text, so the tests compare both the content and the order of
 * what was heard.
 */
#include "participants/PendingParticipantsList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/wire/BCommand.h"
#include "participants/CParticipantManagerBase.h"
#include "tests/support/LogFileCapture.h"

namespace klclientbase
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Action = klhelper::PendingParticipantChangeEnums::Action;

// A manager that records what it was asked to distribute and applies it
// unless told to refuse.
class RecordingManager : public CParticipantManagerBase
{
public:
    RecordingManager() : CParticipantManagerBase(2) {}
    bool ValidateAndDistributeCommand(BCommand& command) override
    {
        // Recorded before the verdict is returned, so refused commands appear in the list too.
        distributed.push_back(command);
        return accept;
    }
    // This and the overrides below give fixed answers or do nothing, which leaves distribution as
    // the one step the tests control.
    klclientbase::RCAccessControl GetRCAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
    std::uint32_t GetAccessValue(std::uint32_t) const override { return 0; }
    void ApplyAccessControlCommand(const klhelper::BCommand&) override {}
    void SendMeetingCommand(const std::shared_ptr<klhelper::BCommand>&) override {}
    void ForwardCommand(const klhelper::BCommand&, std::uint32_t) override {}

    bool accept = true;
    std::vector<BCommand> distributed;
};

// What the listeners heard, one line per signal.
class PendingListTest : public ::testing::Test
{
protected:
    PendingListTest()
    {
        list.ConnectAdded(
            [this](const ParticipantIdentifier& id, const PendingParticipant& entry)
            {
                // The name is narrowed character by character, which works only for ASCII names.
                // The picture URL comes last, so an entry without one ends in a space.
                heard.push_back("added " + std::to_string(id.ToInt64()) + " " +
                                std::string(entry.name.begin(), entry.name.end()) + " " +
                                std::to_string(entry.accountID) + " " + entry.pictureBaseURL);
            });
        list.ConnectRemoved([this](const ParticipantIdentifier& id)
                            { heard.push_back("removed " + std::to_string(id.ToInt64())); });
        list.ConnectChanged(
            [this](const ParticipantIdentifier& id, Action action)
            {
                heard.push_back("changed " + std::to_string(id.ToInt64()) + " " +
                                std::to_string(static_cast<int>(action)));
            });
    }

    bool Add(std::int64_t id, const std::wstring& name, std::uint32_t account = 0,
             const klhelper::ByteArray& picture = PendingParticipantsList::EncodePictureURL(""))
    {
        return list.PendingParticipantChanged(
            PendingParticipantsList::BuildPendingParticipantCommand(
                Action::Add, ParticipantIdentifier(id), name, 0, account, picture));
    }
    // Takes a plain number rather than an Action, so that a test can also send a value such as 7.
    bool Apply(std::uint32_t action, std::int64_t id)
    {
        return list.PendingParticipantChanged(
            PendingParticipantsList::BuildPendingParticipantCommand(
                action, ParticipantIdentifier(id), L"", 0, 0, klhelper::ByteArray()));
    }

    RecordingManager manager;
    // Refers into the manager, so it has to be declared after it: members are initialized in the
    // order of declaration.
    PendingParticipantsList& list = manager.GetPendingParticipants();
    std::vector<std::string> heard;
};

TEST_F(PendingListTest, TheCommandCarriesItsFields)
{
    // The id has bits set in both 32-bit halves; if it were cut to 32 bits it would read back as
    // 7.
    const BCommand command = PendingParticipantsList::BuildPendingParticipantCommand(
        Action::Add, ParticipantIdentifier(0x0000000500000007LL), L"Eve", 9, 42,
        PendingParticipantsList::EncodePictureURL("u"));
    EXPECT_EQ(command.GetCommandType(), 11);
    EXPECT_EQ(command.GetParamUChar(254).second, 6);
    EXPECT_EQ(command.GetParamUChar(100).second, 236);
    EXPECT_EQ(command.GetParamUInt(101), (std::pair<std::uint32_t, std::uint32_t>(4, 1)));
    EXPECT_EQ(command.GetParamUInt(4), (std::pair<std::uint32_t, std::uint32_t>(4, 0)));
    EXPECT_EQ(command.GetParamUInt(200).second, 1u);
    EXPECT_EQ(command.GetParamINT64(201).second, 0x0000000500000007LL);
    EXPECT_EQ(command.GetParamString(202).second, L"Eve");
    EXPECT_EQ(command.GetParamUInt(203).second, 9u);
    EXPECT_EQ(command.GetParamUInt(204).second, 42u);
    EXPECT_EQ(PendingParticipantsList::DecodePictureURL(command.GetParamByteArray(205)), "u");

    // Anything but a type-1 record decodes as no URL.
    BCommand other(2);
    // This is a readable command of another type. Together with the two stray bytes and the empty
    // array it shows that each of these inputs gives the same empty string, so a caller cannot
    // tell a damaged picture from none.
    other.AddParam(100, std::string("x"));
    const klhelper::ByteArrayTuple otherBytes = other.Serialize();
    const std::uint8_t garbage[2] = {1, 9};
    EXPECT_EQ(PendingParticipantsList::DecodePictureURL(klhelper::ByteArray(otherBytes, true)), "");
    EXPECT_EQ(PendingParticipantsList::DecodePictureURL(klhelper::ByteArray(garbage, 2)), "");
    EXPECT_EQ(PendingParticipantsList::DecodePictureURL(klhelper::ByteArray()), "");
}

TEST_F(PendingListTest, SignalsOnlyWhileEnabledAndEnablingReplaysTheWaiting)
{
    // Disabled: entries come and go silently.
    EXPECT_TRUE(Add(1, L"Ann", 5, PendingParticipantsList::EncodePictureURL("pic")));
    EXPECT_TRUE(Add(2, L"Bob"));
    EXPECT_TRUE(Add(3, L"Cy"));
    // Participant 2 stays in the list but no longer counts as waiting.
    EXPECT_TRUE(Apply(7, 2));  // another action becomes the state
    EXPECT_TRUE(Apply(Action::Remove, 3));
    EXPECT_TRUE(heard.empty());

    // Only entry 1 is replayed: 2 has moved to state 7 and 3 has been removed.
    list.SetEnabled(true);
    list.SetEnabled(true);  // no change, no replay
    EXPECT_EQ(heard, (std::vector<std::string>{"added 1 Ann 5 pic"}));

    heard.clear();
    // The decision travels as a command with action 3 through the manager, and the listeners hear
    // the same number.
    list.Accept(ParticipantIdentifier(1));
    EXPECT_EQ(heard, (std::vector<std::string>{"changed 1 3"}));
    ASSERT_FALSE(manager.distributed.empty());
    EXPECT_EQ(manager.distributed.back().GetParamUInt(200).second, 3u);
    // Entry 1 is still in the list, but only undecided entries are offered as add commands.
    EXPECT_TRUE(list.GetPendingAddCommands().empty());

    // Disabling withdraws every entry; enabling again offers no decided one.
    heard.clear();
    list.SetEnabled(false);
    list.SetEnabled(true);
    // Participant 2 is withdrawn although it was never announced, so listeners have to cope with
    // the removal of an id they do not know.
    EXPECT_EQ(heard, (std::vector<std::string>{"removed 1", "removed 2"}));

    heard.clear();
    // Disabling withdrew entry 1 only from the listeners. It was still stored, so its real removal
    // succeeds and is signalled a second time.
    EXPECT_TRUE(Apply(Action::Remove, 1));
    EXPECT_EQ(heard, (std::vector<std::string>{"removed 1"}));
}

TEST_F(PendingListTest, DuplicatesUnknownsAndRefusalsChangeNothing)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    list.SetEnabled(true);
    EXPECT_TRUE(Add(4, L"First", 1));
    // The first entry wins; its name and account are checked again at the end.
    EXPECT_FALSE(Add(4, L"Second", 2));
    EXPECT_TRUE(log.Contains("PendingParticipantChanged(): pid 4 already added"));
    EXPECT_FALSE(Apply(Action::Remove, 9));
    EXPECT_TRUE(log.Contains("pid 9 not in list"));
    EXPECT_FALSE(Apply(Action::Deny, 9));

    // Both commands are valid in themselves, so only the refusal by the manager can stop them.
    manager.accept = false;
    EXPECT_FALSE(Apply(Action::Remove, 4));
    EXPECT_FALSE(Add(5, L"Late"));
    manager.accept = true;

    // One command left means that 4 survived the refused removal and that 5 was never stored.
    const std::vector<BCommand> waiting = list.GetPendingAddCommands();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].GetParamString(202).second, L"First");
    EXPECT_EQ(waiting[0].GetParamUInt(204).second, 1u);
    EXPECT_EQ(heard, (std::vector<std::string>{"added 4 First 1 "}));
}

TEST_F(PendingListTest, ADisabledListTakesNoDecisionAndEmptySetsAcceptNoOne)
{
    // The list starts disabled, yet the add is distributed and stored. This also guarantees that
    // distributed.front() exists further down.
    EXPECT_TRUE(Add(0x0000000A00000001LL, L"Ann", 3));
    const std::size_t sent = manager.distributed.size();
    // Accept and Deny do nothing on a disabled list, whereas a command passed in directly would
    // still be applied.
    list.Accept(ParticipantIdentifier(0x0000000A00000001LL));
    list.Deny(ParticipantIdentifier(0x0000000A00000001LL));
    EXPECT_EQ(manager.distributed.size(), sent);
    EXPECT_EQ(list.GetPendingAddCommands().size(), 1u);

    EXPECT_FALSE(list.IsAutoAccepted(manager.distributed.front()));
    EXPECT_FALSE(list.IsOnAutoAcceptList(10, false));
    // Nothing was ever put on the lists, so this call only has to return without failing.
    list.RemoveAutoAcceptId(10, false);
    EXPECT_FALSE(list.IsOnAutoAcceptList(3, true));
}

}  // namespace
}  // namespace klclientbase
