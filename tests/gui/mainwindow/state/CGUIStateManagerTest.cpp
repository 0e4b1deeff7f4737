/*
 * Feeds network-side commands and changed settings into a CGUIStateManager and checks what comes
 * out: the entries a subscriber sees, the number in CGSIDLabelContent and the status line that
 * ComplexStatus() reads back. Nothing moves by itself here: the manager posts its work to a queue
 * and takes its time from a manual source, so a test has to run the queue or advance the clock
 * before it looks at a result. The tables of steps run on one manager, which makes their order
 * part of the test. Two pure functions, ComputeState() and GetStatusMessageText(), are checked
 * without a manager.
 */
#include "gui/mainwindow/state/CGUIStateManager.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/GuiStateNotice.h"
#include "core/wire/ipc/StatusTextNotice.h"
#include "gui/mainwindow/state/CIDLabelContent.h"
#include "gui/mainwindow/state/CStatusTextState.h"
#include "network/ipc/terminal/HelperPrograms.h"
#include "platform/files/FileSystem.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/gui/support/NetworkSideCommands.h"
#include "tests/support/QueueExecutor.h"

namespace klgui
{
namespace
{

// Records every entry the manager passes on.
class RecordingState : public CGUIState
{
public:
    using CGUIState::CGUIState;
    // Subscribing with weak_from_this() hands over no ownership, and it gives a usable pointer
    // only when a shared_ptr already holds this object.
    void Start(CGUIStateManager& manager) override
    {
        for (const std::int32_t id : {5, 6})
        {
            manager.Subscribe(id, weak_from_this());
        }
    }
    void SetStateRecorded(std::int32_t id, std::int32_t value, bool active)
    {
        seen.emplace_back(id, value, active);
    }
    // Id, value and active flag of every recorded change, oldest first.
    std::vector<std::tuple<std::int32_t, std::int32_t, bool>> seen;

protected:
    // Compares both ids with what was recorded last, so an update that changed nothing adds no
    // entry. A change of the value alone is not recorded either, since only the active flag is
    // compared.
    void UpdateImpl() override
    {
        for (const std::int32_t id : {5, 6})
        {
            const auto entry = GetState(id);
            // Id 5 uses slot 0 and any other id slot 1. A third id in the loops needs its own
            // slot, or it would share the one of id 6.
            if (entry.active != last[id == 5 ? 0 : 1])
            {
                last[id == 5 ? 0 : 1] = entry.active;
                SetStateRecorded(id, entry.value, entry.active);
            }
        }
    }

private:
    // Starts as inactive, so an id that was never activated leaves no entry.
    bool last[2] = {false, false};
};

// Builds the two parts that ComplexStatus() is compared with, the priority as text and the
// translated line: Status(2, id) gives {L"2", text of id}.
std::vector<std::wstring> Status(int priority, const wchar_t* textId)
{
    return {std::to_wstring(priority), TranslateStringID(textId)};
}

class CGUIStateManagerTest : public ::testing::Test
{
protected:
    CGUIStateManagerTest()
    {
        CGUIStateManager::Options options;
        // Posted work waits in the queue until RunAll(), which keeps each test on one thread and
        // in a fixed order.
        options.executor = m_queue.Executor();
        // Time stands still until a test calls Advance(), so the eight seconds of a message need
        // no real waiting.
        options.timers = m_timers;
        m_manager = CGUIStateManager::Create(nullptr, options);
    }
    // The body of a destructor runs before the members go, so the queue, the timers and the
    // settings still exist while the manager stops.
    ~CGUIStateManagerTest() override { m_manager->StopAll(); }

    // Hands a command over and finishes the work it caused, so the caller can check the result
    // right away. It expects the manager to accept the command; a refused one has to go to
    // HandleCommand() directly.
    void Feed(const std::shared_ptr<klhelper::BCommand>& command)
    {
        EXPECT_TRUE(m_manager->HandleCommand(command));
        m_queue.RunAll();
    }

    // The manager is declared last and is therefore released first, before the settings, queue and
    // timers it was given or works with.
    kltest::GuiSettingsFixture m_settings;
    kltest::QueueExecutor m_queue;
    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<CGUIStateManager> m_manager;
};

TEST_F(CGUIStateManagerTest, OnlyTheFirstActivationAndTheLastDeactivationArePassedOn)
{
    auto recorder = std::make_shared<RecordingState>(m_queue.Executor());
    m_manager->AddListener(recorder);
    m_manager->StartAll();
    m_queue.RunAll();

    const struct
    {
        std::int32_t id;
        bool active;
        std::size_t seenAfter;
    } steps[] = {
        {6, false, 0},  // never active: nothing
        {5, true, 1},   // first source
        {5, true, 1},   // second source: only counted
        {5, false, 1},  // one source left
        {5, false, 2},  // the last one: passed on
        {5, false, 2},  // count already zero
    };
    // The count for id 5 runs 0, 1, 2, 1, 0, 0 over its steps. The recorder gains an entry only on
    // the way from 0 to 1 and from 1 to 0; the step for id 6 changes nothing.
    for (const auto& step : steps)
    {
        SCOPED_TRACE(testing::Message() << step.id << " " << step.active);
        Feed(kltest::GuiStateBeacon(step.id, step.active, 3));
        EXPECT_EQ(recorder->seen.size(), step.seenAfter);
    }
    // The 3 given to every beacon comes back as the entry's value, also in the entry for the
    // deactivation.
    EXPECT_EQ(recorder->seen[0], std::make_tuple(5, 3, true));
    EXPECT_EQ(recorder->seen[1], std::make_tuple(5, 3, false));
}

TEST_F(CGUIStateManagerTest, RegistersTypesSevenAndFiftyFourAndRefusesOthers)
{
    klinterprocessbase::CommandMap commands;
    m_manager->GetCommands(commands);
    ASSERT_EQ(commands.size(), 1u);
    const auto& byPriority = commands.at(1);
    ASSERT_EQ(byPriority.size(), 1u);
    // Both types share the one set under the one priority, so a type registered twice or elsewhere
    // would show up in the sizes checked above or here.
    EXPECT_EQ(byPriority.begin()->second,
              (klinterprocessbase::CommandTypeSet{klhelper::statustext::kType,
                                                  klhelper::guistate::kType}));

    // Goes past Feed(), which would report the refusal as a failure.
    EXPECT_FALSE(m_manager->HandleCommand(std::make_shared<klhelper::BCommand>(8, 1, nullptr)));
}

TEST_F(CGUIStateManagerTest, ASubscriberThatWentAwayIsSkipped)
{
    {
        // Started by hand and not added as a listener, so this pointer is the only owner the test
        // creates. The recorder dies at the closing brace while its subscription to id 5 is still
        // with the manager.
        auto recorder = std::make_shared<RecordingState>(m_queue.Executor());
        recorder->Start(*m_manager);
    }
    // There is no recorder left to ask: the test passes when the command is accepted and the
    // expired subscriber does no harm.
    Feed(kltest::GuiStateBeacon(5, true));
}

TEST_F(CGUIStateManagerTest, PostUpdateNeedsASharedOwner)
{
    // An object on the stack has no shared_ptr owner, so asking it for a shared pointer to itself
    // throws. A state must be made with make_shared before PostUpdate() is called on it.
    RecordingState unowned(m_queue.Executor());
    EXPECT_THROW(unowned.PostUpdate(), std::bad_weak_ptr);
}

// The rows follow two rules. Without lanOnly a login gives 1; failing that, network together with
// directLan gives 2, and the rest 0. With lanOnly no row gives 1: network together with a login or
// directLan gives 2, and the rest 0. So {true, true, true} gives 1 without lanOnly and 2 with it.
TEST(CIDLabelContentTest, StateFollowsTheFlags)
{
    const struct
    {
        bool network, loggedIn, directLan, lanOnly;
        int state;
    } cases[] = {
        {true, true, false, true, 2},   {false, true, false, true, 0},
        {true, true, true, true, 2},    {true, false, true, true, 2},
        {true, false, false, true, 0},  {false, true, false, false, 1},
        {true, true, true, false, 1},   {false, true, true, false, 1},
        {true, false, true, false, 2},  {true, false, false, false, 0},
        {false, false, true, false, 0}, {false, false, false, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.network << c.loggedIn << c.directLan << c.lanOnly);
        EXPECT_EQ(CIDLabelContent::ComputeState(c.network, c.loggedIn, c.directLan, c.lanOnly),
                  c.state);
    }
}

TEST_F(CGUIStateManagerTest, TheIDLabelIsWrittenOnlyWhenSomethingBehindItChanged)
{
    // Network and direct LAN without a login give 2, as in the table of ComputeState() above.
    m_settings.Set(L"NetworkAvail", true);
    m_settings.Set(L"Is_Logged_In", false);
    m_settings.Set(L"General_DirectLAN", true);
    auto label = std::make_shared<CIDLabelContent>(m_queue.Executor());
    m_manager->AddListener(label);
    m_manager->StartAll();
    m_queue.RunAll();
    EXPECT_EQ(m_settings.Settings().GetInt(L"CGSIDLabelContent"), 2);

    // Nothing behind the label changed: an update leaves a foreign value.
    m_settings.Set(L"CGSIDLabelContent", 7);
    // The 7 is a number that no row of ComputeState() yields, so finding it afterwards proves that
    // this update wrote nothing.
    label->PostUpdate();
    m_queue.RunAll();
    EXPECT_EQ(m_settings.Settings().GetInt(L"CGSIDLabelContent"), 7);

    // No PostUpdate() this time: the changed settings bring the update about themselves. With the
    // login the state becomes 1 and replaces the foreign 7.
    m_settings.Set(L"Is_Logged_In", true);
    m_settings.Set(L"ClientIdOfSession", 123456789);
    m_queue.RunAll();
    EXPECT_EQ(m_settings.Settings().GetInt(L"CGSIDLabelContent"), 1);
}

// The list has its own order, which is neither that of the numbers nor that of activation: 8 wins
// over 1, and 2 wins over 9 although 9 is activated first.
TEST_F(CGUIStateManagerTest, TheFirstActiveStateOfTheListSetsTheLine)
{
    m_manager->StartAll();
    m_queue.RunAll();
    // With no state active and no label set yet, the line says not connected, with priority 2.
    EXPECT_EQ(m_settings.ComplexStatus(), Status(2, L"IDS_STATUS_NOTCONNECTED"));

    const struct
    {
        std::vector<std::int32_t> active;
        const wchar_t* textId;
    } cases[] = {
        {{1}, L"IDS_STATUS_CONNECTTOMASTER"},     {{1, 8}, L"IDS_STATUS_AUTHENTICATING"},
        {{9, 2}, L"IDS_STATUS_CONNECTKEEPALIVE"}, {{5, 4}, L"IDS_STATUS_CONNECTING"},
        {{3, 6, 7}, L"IDS_STATUS_WAITFORAUTH"},   {{9}, L"IDS_STATUS_BEACON_CONNECTING"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.active));
        for (const auto id : c.active)
        {
            Feed(kltest::GuiStateBeacon(id, true));
        }
        EXPECT_EQ(m_settings.ComplexStatus(), Status(1, c.textId));
        // Each id is taken back as often as it was activated. A count left above zero would keep
        // its state active and spoil the next row.
        for (const auto id : c.active)
        {
            Feed(kltest::GuiStateBeacon(id, false));
        }
        EXPECT_EQ(m_settings.ComplexStatus(), Status(2, L"IDS_STATUS_NOTCONNECTED"));
    }

    // With no state active the label decides: 1 is ready and 2 is LAN only. The 5 is neither, yet
    // it gets priority 0 and not the line for not connected.
    for (const auto& [label, status] : {std::make_pair(1, Status(0, L"IDS_STATUS_READY")),
                                        std::make_pair(2, Status(0, L"IDS_STATUS_ONLYLAN")),
                                        std::make_pair(5, std::vector<std::wstring>{L"0", L""})})
    {
        m_settings.Set(L"CGSIDLabelContent", label);
        m_queue.RunAll();
        EXPECT_EQ(m_settings.ComplexStatus(), status);
    }
}

// While the network side cannot listen on the LAN port, the LAN status says
// so instead of being ready; the ID's status does not depend on it.
TEST_F(CGUIStateManagerTest, TheLanStatusSaysWhenItsPortIsInUse)
{
    m_manager->StartAll();
    m_queue.RunAll();
    // The number in the text is the one set in LanPortInUse, and the priority is the 2 that the
    // line for not connected has as well.
    const std::vector<std::wstring> inUse{
        L"2", L"Not ready: the port for local connections (5938) is in use."};
    // A port of 0 means that no port is in use. Between the last two rows only the label changes,
    // from 1 to 2 with the port still at 5938, so the text has to come back from the label alone.
    const struct
    {
        int label;
        int portInUse;
        std::vector<std::wstring> status;
    } cases[] = {
        {2, 5938, inUse},
        {2, 0, Status(0, L"IDS_STATUS_ONLYLAN")},
        {1, 5938, Status(0, L"IDS_STATUS_READY")},
        {2, 5938, inUse},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "label " << c.label << ", port " << c.portInUse);
        // Both settings are written before the queue runs, so the check sees the line for the
        // finished pair.
        m_settings.Set(L"CGSIDLabelContent", c.label);
        m_settings.Set(L"LanPortInUse", c.portInUse);
        m_queue.RunAll();
        EXPECT_EQ(m_settings.ComplexStatus(), c.status);
    }
}

// A helper program that cannot run leaves the machine not ready whatever
// the ID shows; a connect under way still says so first.
TEST_F(CGUIStateManagerTest, AMissingHelperProgramIsNamedInsteadOfReady)
{
    // This value lives outside the fixture and would stay set for later tests in the same process,
    // so the test clears it at its end.
    klnetwork::SetHelperProgramMissingAtStart(klnetwork::MissingHelperProgram{
        "/opt/kl/app/Helpers/Kolmarinth_Desktop", "kolmarinth_desktop", "Permission denied"});
    m_manager->StartAll();
    // Labels 1 and 2 would give a ready line of priority 0 without the missing program; here all
    // three give the same text.
    for (const int label : {0, 1, 2})
    {
        SCOPED_TRACE(label);
        m_settings.Set(L"CGSIDLabelContent", label);
        m_queue.RunAll();
        const std::vector<std::wstring> status = m_settings.ComplexStatus();
        // Stops here on a wrong size, as the lines below index both parts.
        ASSERT_EQ(status.size(), 2u);
        EXPECT_EQ(status[0], L"2");
        // rfind() with position 0 can only match at the start, so a result of 0 means the text
        // begins with this part. The rest depends on the build folder and is checked below.
        EXPECT_EQ(status[1].rfind(L"Not ready: The desktop program "
                                  L"/opt/kl/app/Helpers/Kolmarinth_Desktop cannot run "
                                  L"(Permission denied). Build every program with 'bash "
                                  L"scripts/run.sh', or this one with 'cmake --build ",
                                  0),
                  0u)
            << klhelper::WStringToUtf8(status[1]);
        // The build folder is the one above the running executable's.
        const std::string executable = klplatform::ExecutableDirectory();
        // With the executable in /b/bin, cutting at the last slash leaves /b, and the text has to
        // end in "--build /b --target kolmarinth_desktop'.".
        EXPECT_EQ(klhelper::WStringToUtf8(status[1].substr(status[1].rfind(L"--build "))),
                  "--build " + executable.substr(0, executable.rfind('/')) +
                      " --target kolmarinth_desktop'.");
    }
    // An active state goes ahead of the missing program, although its line carries priority 1 and
    // the other one 2.
    Feed(kltest::GuiStateBeacon(4, true));
    EXPECT_EQ(m_settings.ComplexStatus(), Status(1, L"IDS_STATUS_CONNECTING"));
    Feed(kltest::GuiStateBeacon(4, false));
    klnetwork::SetHelperProgramMissingAtStart(std::nullopt);
    // Moves the label from 2 to 1, and the ready line shows again now that no program is missing.
    m_settings.Set(L"CGSIDLabelContent", 1);
    m_queue.RunAll();
    EXPECT_EQ(m_settings.ComplexStatus(), Status(0, L"IDS_STATUS_READY"));
}

TEST_F(CGUIStateManagerTest, AMessageShowsForEightSecondsUnlessAHigherStateHidesIt)
{
    m_manager->StartAll();
    Feed(kltest::GuiStateBeacon(4, true));
    EXPECT_EQ(m_settings.ComplexStatus(), Status(1, L"IDS_STATUS_CONNECTING"));

    // Priority 0 loses against the state and is dropped for good.
    Feed(kltest::StatusTextCommand(0, L"IDS_STATUS_READY"));
    EXPECT_EQ(m_settings.ComplexStatus(), Status(1, L"IDS_STATUS_CONNECTING"));
    Feed(kltest::GuiStateBeacon(4, false));
    EXPECT_EQ(m_settings.ComplexStatus(), Status(2, L"IDS_STATUS_NOTCONNECTED"));

    Feed(kltest::GuiStateBeacon(4, true));
    // Priority 1 equals that of the state and is enough to show: a state hides a message only when
    // its own priority is higher.
    Feed(kltest::StatusTextCommand(1, L"IDS_STATUS_ONLYLAN"));
    EXPECT_EQ(m_settings.ComplexStatus(), Status(1, L"IDS_STATUS_ONLYLAN"));
    // One millisecond short of the 8000 the message still stands; the next one ends it, and the
    // line falls back to the state, which is active all the while.
    m_timers->Advance(std::chrono::milliseconds(7999));
    m_queue.RunAll();
    EXPECT_EQ(m_settings.ComplexStatus(), Status(1, L"IDS_STATUS_ONLYLAN"));
    m_timers->Advance(std::chrono::milliseconds(1));
    m_queue.RunAll();
    EXPECT_EQ(m_settings.ComplexStatus(), Status(1, L"IDS_STATUS_CONNECTING"));

    // Without a state, a message of priority 0 shows too; a new message
    // replaces the old one's timer.
    Feed(kltest::GuiStateBeacon(4, false));
    Feed(kltest::StatusTextCommand(0, L"IDS_STATUS_READY"));
    m_timers->Advance(std::chrono::seconds(5));
    // The first message would end at 8 seconds. This one comes at 5 and lasts until 13, so at 10
    // seconds it still shows, and the single pending timer is its own.
    Feed(kltest::StatusTextCommand(3, L"IDS_STATUS_CONNECTING"));
    m_timers->Advance(std::chrono::seconds(5));
    m_queue.RunAll();
    EXPECT_EQ(m_settings.ComplexStatus(), Status(3, L"IDS_STATUS_CONNECTING"));
    EXPECT_EQ(m_timers->Pending(), 1u);
}

TEST_F(CGUIStateManagerTest, AfterStopMessagesAreNoLongerTimed)
{
    m_manager->StartAll();
    m_queue.RunAll();
    // Stops the status text alone. The manager still accepts commands, so the message is written
    // but gets no timer to take it away again.
    m_manager->GetStatusTextState()->Stop();
    Feed(kltest::StatusTextCommand(1, L"IDS_STATUS_READY"));
    EXPECT_EQ(m_timers->Pending(), 0u);
    EXPECT_EQ(m_settings.ComplexStatus(), Status(1, L"IDS_STATUS_READY"));
}

// The number in a mark picks the replacement, not its place: "%2% before %1%" with a and b becomes
// "b before a". A text that cannot be filled completely comes back untouched and not filled in
// part, so "Partner %1% at %2%" with Ann alone keeps both marks.
TEST(StatusMessageTextTest, PlaceholdersAreFilledOnlyWithAFirstReplacement)
{
    // An identifier without translation is its own text.
    const struct
    {
        const wchar_t* textId;
        const wchar_t* first;
        const wchar_t* second;
        const wchar_t* text;
    } cases[] = {
        {L"Partner %1% at %2%", L"", L"x", L"Partner %1% at %2%"},
        {L"Partner %1%", L"Ann", L"", L"Partner Ann"},
        {L"Partner %1% at %2%", L"Ann", L"home", L"Partner Ann at home"},
        {L"%2% before %1%", L"a", L"b", L"b before a"},
        // Too few replacements, or a broken format: the plain text.
        {L"Partner %1% at %2%", L"Ann", L"", L"Partner %1% at %2%"},
        {L"100% %1%", L"Ann", L"", L"100% %1%"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.textId);
        EXPECT_EQ(CGUIStateManager::GetStatusMessageText(c.textId, c.first, c.second), c.text);
    }
}

}  // namespace
}  // namespace klgui
