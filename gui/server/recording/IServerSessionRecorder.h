#pragma once

#include <functional>
#include <memory>

namespace klhelper
{
class BCommand;
}

namespace klgui
{

class IRecordedSession;

// What an incoming session asks of its recorder. The recorder of incoming
// sessions (over CSessionRecorder, with the screen copy that key frames are
// made from) implements it; the session creates one through the factory
// below and keeps it for its whole life.
//
// Threads: RecordCommand and the key-frame questions come from the thread
// that delivers the session's commands; the control operations from the
// main thread or the service's link thread. The recorder holds the session
// weakly and never calls into it from these operations' callers' locks.
class IServerSessionRecorder
{
public:
    virtual ~IServerSessionRecorder() = default;

    // Right after creation: the session the recorder records (held weakly).
    virtual void Attach(const std::weak_ptr<IRecordedSession>& session) = 0;
    // Starts a recording by itself where the settings ask for it.
    virtual void AutoStart() = 0;

    virtual bool CanCreateKeyFrame() = 0;
    virtual bool IsKeyFrameDue() = 0;
    virtual void CreateKeyFrame() = 0;
    virtual void RecordCommand(const klhelper::BCommand& command) = 0;

    virtual bool IsRecording() const = 0;
    virtual bool IsStarting() const = 0;
    virtual bool StopRecording() = 0;
    // The service's picture of this computer's screen (class 2, type 25);
    // main thread.
    virtual void ReceivedScreenImage(const std::shared_ptr<klhelper::BCommand>& command) = 0;
    // The session ends: the recording is finished and the session let go.
    virtual void OnSessionEnded() = 0;
};

// Makes the recorder of each new incoming session: the recorder of
// incoming sessions (CServerSessionRecorder over IncomingRecorderEnvironment)
// unless a test installs another factory; empty restores it. Any thread.
using ServerSessionRecorderFactory = std::function<std::shared_ptr<IServerSessionRecorder>()>;
void SetServerSessionRecorderFactory(ServerSessionRecorderFactory factory);
std::shared_ptr<IServerSessionRecorder> CreateServerSessionRecorder();

struct RecorderEnvironment;
// The process's surroundings of an incoming session's recorder: the
// incoming side's main-thread poster and the user settings.
RecorderEnvironment IncomingRecorderEnvironment();

}  // namespace klgui
