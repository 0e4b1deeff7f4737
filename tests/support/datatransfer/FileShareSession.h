#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "datatransfer/filesharing/IFileInfoUpdateObserver.h"
#include "datatransfer/filesharing/IFileShareController.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace kltest
{

// Records every change signal as a line ("update 1", "added 4", "info 3 4")
// and answers file-info event 7 with `takeOverwrite`.
class RecordingFileShareObserver : public kldatatransceiver::FileSharing::IFileInfoUpdateObserver
{
public:
    void OnFSUpdateEvent(const std::weak_ptr<kldatatransceiver::FileSharing::IFileShareController>&,
                         const kldatatransceiver::FileSharing::FSUpdateEvent& event) override
    {
        lines.push_back("update " + std::to_string(event));
    }
    bool OnFSFileInfoEvent(const kldatatransceiver::FileSharing::FSFileInfoEvent& event,
                           std::uint32_t fileId) override
    {
        lines.push_back("info " + std::to_string(event) + " " + std::to_string(fileId));
        return event == kldatatransceiver::FileSharing::FSFileInfoConfirmOverwrite && takeOverwrite;
    }
    void OnFileAdded(const std::weak_ptr<kldatatransceiver::FileSharing::IFileShareController>&,
                     std::uint32_t fileId) override
    {
        lines.push_back("added " + std::to_string(fileId));
    }
    void OnObserverAdded() override { lines.push_back("observer added"); }

    // The lines recorded since the last call.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }

    std::vector<std::string> lines;
    bool takeOverwrite = false;
};

// One participant's view of a session: connect parameters whose
// participant manager knows the participants with their roles (1 presenter,
// 2 viewer, 4 organizer) as the network side announced them.
struct FileShareSession
{
    using Identifier = klhelper::ParticipantIdentifier;
    using Script = ScriptedNetworkSide;

    FileShareSession(std::uint32_t sessionId, std::uint32_t mode, const Identifier& me,
                     const std::vector<std::pair<Identifier, std::uint32_t>>& participants)
        : connectParam(klshared::CreateConnectParam(nullptr, false))
    {
        connectParam->sessionID = sessionId;
        connectParam->connectionMode = mode;
        auto& manager = *connectParam->GetParticipantManager();
        manager.SetMyParticipantIdentifier(me);
        manager.SetSynchronisationRunning();
        for (const auto& [identifier, roles] : participants)
        {
            manager.Received_MeetingCommand(Script::Participant(identifier, roles, L"P"));
        }
        manager.Received_MeetingCommand(Script::SynchronizationComplete());
    }

    // A command of the network side for this session (rights, settings).
    void Feed(const Script::Command& command)
    {
        connectParam->GetParticipantManager()->Received_MeetingCommand(command);
    }

    std::shared_ptr<klshared::CConnectParam> connectParam;
};

// The test's thread is the main thread: posted work runs inline.
class MainThreadHere
{
public:
    MainThreadHere() { SetMainThreadCall(std::make_shared<MainThreadCall>()); }
    ~MainThreadHere() { SetMainThreadCall(nullptr); }
    MainThreadHere(const MainThreadHere&) = delete;
    MainThreadHere& operator=(const MainThreadHere&) = delete;
};

}  // namespace kltest
