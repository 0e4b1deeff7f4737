#pragma once

#include <mutex>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "settings/records/RCAccessControl.h"

namespace klshared
{

// Whether the partner's key and mouse commands may reach this computer:
// only while the session's record allows remote control. The record starts
// as this side's own (the incoming settings); each access-control command
// of the partner (session command type 23) makes it the stricter of this
// side's and the partner's, so the partner can narrow it but never widen it
// past this side's. This side offers its record first; the partner answers with its own.
// Any thread (one lock).
class PartnerInputGate
{
public:
    explicit PartnerInputGate(const klclientbase::RCAccessControl& local);

    // This side's record as the command the partner answers.
    klhelper::BCommand OfferCommand(const klhelper::ParticipantIdentifier& partner) const;
    // False for a command that is no access-control record; else the
    // session's record becomes the stricter of this side's and the
    // partner's.
    bool TakePartnerRecord(const klhelper::BCommand& command);
    bool AllowsInput() const;
    klclientbase::RCAccessControl GetSessionRecord() const;

private:
    const klclientbase::RCAccessControl m_local;
    mutable std::mutex m_mutex;
    klclientbase::RCAccessControl m_session;
};

}  // namespace klshared
