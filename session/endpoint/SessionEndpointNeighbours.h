#pragma once

#include <memory>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class BCommand;
}

// The smallest interfaces of the neighbours that a session endpoint hands
// commands to, until their layers provide them: the session's data
// transceiver (file transfer, clipboard, cloud-storage files) and the
// session recorder's consent table.
namespace klgui
{

// The session's data-transceiver manager as the endpoint sees it. Runs on
// the caller's thread and serialises itself.
class IDataTransceiverManagerGUI
{
public:
    virtual ~IDataTransceiverManagerGUI() = default;
    // A session command of the partner; true when the manager took it as
    // its own. `side` is the opposite side of the session (1 incoming,
    // 2 outgoing).
    virtual bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command, int side) = 0;
    // The cloud-storage file notice (88), on the main thread; true when its
    // cloud-storage file controller took it.
    virtual bool HandleCloudStorageFileNotice(
        const std::shared_ptr<klhelper::BCommand>& command) = 0;
    // Sets up the session's file-sharing and cloud-storage controllers.
    virtual void CompleteFileSharingSetup() = 0;
};

// The recorder of one recording, as the participants' answers reach it.
class IRecordingConsent
{
public:
    virtual ~IRecordingConsent() = default;
    virtual void SetParticipantRecording(const klhelper::ParticipantIdentifier& participant,
                                         bool record) = 0;
};

}  // namespace klgui
