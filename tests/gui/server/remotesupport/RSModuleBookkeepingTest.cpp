#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include "datatransfer/transceiver/LegacyFileInfoGroup.h"
#include "gui/server/remotesupport/CAutoDownloadManager.h"
#include "gui/server/remotesupport/RSModule.h"
#include "gui/server/remotesupport/RSModuleManager_Server.h"
#include "gui/server/remotesupport/RemoteSupportSessionManager.h"
#include "ipc/InterProcessBase.h"
#include "tests/gui/server/remotesupport/RemoteSupportTestSupport.h"
#include "tests/support/LogFileCapture.h"

namespace klremotesupport
{
namespace
{

kldatatransceiver::LegacyFileInfoGroup Offered(std::initializer_list<std::uint32_t> ids)
{
    kldatatransceiver::LegacyFileInfoGroup group;
    for (const auto id : ids)
    {
        LegacyFileInfo info(id, "file" + std::to_string(id) + ".bin", "", 1000, 0,
                            kldatatransceiver::PackedCalendarTime(),
                            kldatatransceiver::PackedCalendarTime());
        group.Add(info);
    }
    return group;
}

TEST(CAutoDownloadManagerTest, EntriesMoveOnlyAlongTheAllowedTransitions)
{
    using S = AutoDownloadState;
    struct Step
    {
        const char* name;
        std::function<void(CAutoDownloadManager&, std::uint32_t)> operation;
        S from;
        S expected;
    };
    const kldatatransceiver::LegacyFileLoad load(1000);
    const Step steps[] = {
        {"schedule offered", [](auto& m, auto id) { m.ScheduleTransfer(id); }, S::Offered,
         S::Scheduled},
        {"schedule conflicted", [](auto& m, auto id) { m.ScheduleTransfer(id); }, S::Conflicted,
         S::Conflicted},
        {"resolve conflicted", [](auto& m, auto id) { m.ResolveConflict(id); }, S::Conflicted,
         S::Scheduled},
        {"resolve offered", [](auto& m, auto id) { m.ResolveConflict(id); }, S::Offered,
         S::Offered},
        {"start scheduled", [&](auto& m, auto id) { m.StartTransfer(id, load); }, S::Scheduled,
         S::Running},
        {"start offered", [&](auto& m, auto id) { m.StartTransfer(id, load); }, S::Offered,
         S::Offered},
        {"finish scheduled", [](auto& m, auto id) { m.FinishTransfer(id, L""); }, S::Scheduled,
         S::Success},
        {"finish skipped", [](auto& m, auto id) { m.FinishTransfer(id, L""); }, S::Skipped,
         S::Skipped},
        {"skip running", [](auto& m, auto id) { m.SkipTransfer(id); }, S::Running, S::Skipped},
        {"abort succeeded", [](auto& m, auto id) { m.AbortTransfer(id); }, S::Success, S::Success},
        {"abort conflicted", [](auto& m, auto id) { m.AbortTransfer(id); }, S::Conflicted,
         S::Aborted},
    };
    // Brings entry 7 into a state along allowed transitions.
    const auto reach = [&](CAutoDownloadManager& manager, S state)
    {
        auto group = Offered({7});
        manager.AddRemoteFiles(group);
        switch (state)
        {
            case S::Conflicted:
                manager.MarkConflicted(7, L"/downloads/file7.bin");
                break;
            case S::Scheduled:
                manager.ScheduleTransfer(7);
                break;
            case S::Running:
                manager.ScheduleTransfer(7);
                manager.StartTransfer(7, load);
                break;
            case S::Success:
                manager.ScheduleTransfer(7);
                manager.FinishTransfer(7, L"");
                break;
            case S::Skipped:
                manager.SkipTransfer(7);
                break;
            default:
                break;
        }
        ASSERT_EQ(manager.GetFileInfo(7).state, state);
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        CAutoDownloadManager manager;
        reach(manager, step.from);
        step.operation(manager, 7);
        EXPECT_EQ(manager.GetFileInfo(7).state, step.expected);
    }
}

TEST(CAutoDownloadManagerTest, ListsAndTheAggregateFollowTheEntries)
{
    CAutoDownloadManager manager;
    EXPECT_FALSE(manager.AreAllFinished());
    auto group = Offered({5, 7, 9, 11});
    EXPECT_EQ(manager.AddRemoteFiles(group), (std::vector<std::uint32_t>{5, 7, 9, 11}));
    // The same offer again adds nothing and keeps the states.
    manager.ScheduleTransfer(5);
    EXPECT_TRUE(manager.AddRemoteFiles(group).empty());
    EXPECT_EQ(manager.GetFileInfo(5).state, AutoDownloadState::Scheduled);

    manager.ScheduleFiles({7, 9});
    EXPECT_EQ(manager.GetIds(AutoDownloadState::Scheduled, 1), std::vector<std::uint32_t>{5});
    manager.StartTransfer(9, kldatatransceiver::LegacyFileLoad(1000));
    manager.UpdateTransferProgress(9, 250);
    manager.SkipFiles({11});
    auto aggregate = manager.GetAggregateInfo();
    EXPECT_EQ(aggregate.currentName, L"file9.bin");
    EXPECT_EQ(aggregate.running, 1u);
    EXPECT_EQ(aggregate.scheduled, 2u);
    EXPECT_EQ(aggregate.skipped, 1u);
    EXPECT_EQ(aggregate.FilesInTransfer(), 3u);
    // Two scheduled files of 1000 and the running one: 250 of 3000.
    EXPECT_EQ(aggregate.GetTotal(), 3000u);
    EXPECT_EQ(aggregate.GetPercent(), 8u);

    manager.AbortAll();
    EXPECT_EQ(manager.GetIds(AutoDownloadState::Aborted), (std::vector<std::uint32_t>{5, 7, 9}));
    EXPECT_EQ(manager.GetIds(AutoDownloadState::Skipped), std::vector<std::uint32_t>{11});
    EXPECT_TRUE(manager.AreAllFinished());
    EXPECT_EQ(manager.GetFileInfo(42).info.GetId(), 0u);
}

// A module whose hooks answer as told.
class ScriptedModule : public RSModule
{
public:
    explicit ScriptedModule(const std::weak_ptr<RSModuleManager_Base>& manager)
        : RSModule(RSModuleType::Nudge, 3, 0, manager)
    {
    }
    bool initAnswer = true;

protected:
    bool init(const std::shared_ptr<CRemoteSupportSession>&) override { return initAnswer; }
};

class StateListener : public IModuleStateListener
{
public:
    void OnModuleStateChanged(RSModuleType, int state) override { states.push_back(state); }
    std::vector<int> states;
};

TEST(RSModuleTest, RunStatesFollowTheTransitionTableAndReportOnlyChanges)
{
    const auto manager = RSModuleManager_Server::GetOrCreateForSession(4610);
    const auto listener = std::make_shared<StateListener>();
    manager->RegisterModuleStateListener(listener);
    const auto module = std::make_shared<ScriptedModule>(manager);

    EXPECT_FALSE(module->setFeatureFlags(4));
    EXPECT_TRUE(module->setFeatureFlags(1));
    EXPECT_EQ(module->setRunState(RunStateStarted, nullptr), RunStateUndefined);
    EXPECT_EQ(module->GetRunState(), RunStateUndefined);
    module->setRunState(RunStateInitialized, nullptr);
    module->setRunState(RunStateStarted, nullptr);
    // Pending from started changes nothing; 64 is no request.
    module->setRunState(RunStatePending, nullptr);
    {
        kltest::LogFileCapture log(klhelper::LogLevelError);
        module->setRunState(RunStateDisabled, nullptr);
        EXPECT_TRUE(log.Contains("RSModule::setRunState: Unhandled state"));
    }
    EXPECT_FALSE(module->setFeatureFlags(1));
    klhelper::BCommand command(18, 12, nullptr);
    // Started without a session: nothing can go out.
    EXPECT_EQ(module->TrySendModuleCommand(command, 15), RSModule::SendFailed);
    module->setRunState(RunStateStopped, nullptr);
    EXPECT_EQ(module->TrySendModuleCommand(command, 15), RSModule::SendStopped);
    // A failing init puts it into error once; a second failure reports nothing.
    module->initAnswer = false;
    module->setRunState(RunStateInitialized, nullptr);
    module->setRunState(RunStateInitialized, nullptr);
    EXPECT_EQ(listener->states, (std::vector<int>{RunStateInitialized, RunStateStarted,
                                                  RunStateStopped, RunStateError}));
    RSModuleManager_Server::RemoveForSession(4610);
}

TEST(RemoteSupportSessionManagerTest, MeetingCommandsReachTheParticipantManagerOfARegisteredSession)
{
    kltest::RemoteSupportSide side;
    side.Start();
    const auto registry = std::make_shared<RemoteSupportSessionManager>();
    IpcRemoteSupportSessionCommandHandler handler(registry);
    klinterprocessbase::CommandMap commands;
    handler.GetCommands(commands);
    EXPECT_EQ(commands[6][klinterprocessbase::PriorityDefault].size(), 17u);
    EXPECT_EQ(commands[6][klinterprocessbase::PriorityDefault].count(12), 0u);

    auto stream = kltest::ScriptedNetworkSide::RegisterStream(777, side.partner, 14);
    stream->AddParamUInt(252, kltest::RemoteSupportSide::kSession);
    EXPECT_FALSE(handler.HandleCommand(stream));
    registry->AddSession(side.session);
    EXPECT_EQ(registry->FindSession(-1), side.session);
    EXPECT_TRUE(handler.HandleCommand(stream));
    // The participant manager now knows the partner's stream.
    bool known = false;
    side.Participants()->ConnectStreamRegistered([&](const klhelper::DataStream& registered)
                                                 { known |= registered.streamID == 777; });
    EXPECT_TRUE(known);
    registry->RemoveSession(side.session);
    EXPECT_FALSE(registry->FindSession(kltest::RemoteSupportSide::kSession));
    EXPECT_FALSE(handler.HandleCommand(stream));
}

}  // namespace
}  // namespace klremotesupport
