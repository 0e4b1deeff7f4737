#pragma once

#include <memory>

#include "core/identity/ParticipantIdentifier.h"

// The smallest interface of a neighbour that a session endpoint hands
// commands to, until its layer provides it: the session recorder's consent
// table.
namespace klgui
{

// The recorder of one recording, as the participants' answers reach it.
class IRecordingConsent
{
public:
    virtual ~IRecordingConsent() = default;
    virtual void SetParticipantRecording(const klhelper::ParticipantIdentifier& participant,
                                         bool record) = 0;
};

}  // namespace klgui
