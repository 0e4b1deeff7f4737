#pragma once

#include "core/identity/ParticipantIdentifier.h"
#include "session/EventType.h"

namespace klshared
{
class CEventProperties;
}

namespace kldatatransceiver
{
namespace FileSharing
{

// The meeting's events that both file-share controllers (the file box's and
// the cloud storage's) answer alike: a change of the local participant's
// rights on file sharing, of the meeting-wide setting that lets everyone see
// all shared files, or of the meeting's properties. A controller derives
// from it and says what each change means for its own files.
//
// Threads: the main thread, where the controllers keep their state. The
// steps may change the controller's records but must not destroy it.
class FileShareRuleEvents
{
public:
    // Answers `type` when it is one of the events above; any other event is
    // left alone. `own` is the local participant: only a change of its own
    // rights counts.
    void HandleRuleEvent(klshared::eEventType type, const klshared::CEventProperties& properties,
                         const klhelper::ParticipantIdentifier& own);

protected:
    ~FileShareRuleEvents() = default;

private:
    // The receive right was taken away.
    virtual void StopDownloads() = 0;
    // Some rights remain, but not the share right.
    virtual void StopSharingAll() = 0;
    // Every change of the own rights, after the two steps above.
    virtual void NotifyRightsChanged() = 0;
    // What the local participant may see may have changed.
    virtual void RefreshVisibility() = 0;
};

}  // namespace FileSharing
}  // namespace kldatatransceiver
