#pragma once

#include <memory>

#include "core/threads/SignalConnectionDeclarations.h"

namespace klshared
{

class CParticipantManager;

// Subscribes the session's chat and screen streams of the other
// participants, as the participant manager announces them (those registered
// before it was made included, once the manager is synchronised): the
// network side hands this participant a partner's chat lines and a
// presenter's screen only on a subscribed stream, and nobody else asks for
// them.
//
// Threads: made and destroyed on any thread; the subscriptions go out on the
// thread that announces the stream. The slot holds the manager weakly; the
// destructor ends the connection.
class PartnerStreamSubscription
{
public:
    explicit PartnerStreamSubscription(const std::shared_ptr<CParticipantManager>& manager);
    ~PartnerStreamSubscription();
    PartnerStreamSubscription(const PartnerStreamSubscription&) = delete;
    PartnerStreamSubscription& operator=(const PartnerStreamSubscription&) = delete;

private:
    std::unique_ptr<boost::signals2::scoped_connection> m_registered;
};

}  // namespace klshared
