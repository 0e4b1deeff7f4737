#pragma once

#include <cstdint>

#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

// Settles two of the partners' confirmation questions on the network side,
// so that the connection guard's rules hold for the OS user session: a
// network-only direction change is answered here, a presenter hand-over is
// refused while the OS session is remote-controlled, an own "yes" to a
// hand-over becomes "no" when this OS session may not host, and an accepted
// hand-over of the hosted meeting is recorded. It has no state of its own;
// it works through the filter slots of the session-command receiver and
// sender.
//
// Threads: the slots run where the commands are dispatched (the I/O worker).
class AskConfirmationWatcher : public KLSessionInformationMember
{
public:
    static constexpr std::uint8_t kTypeAskConfirmation = 22;
    static constexpr std::uint32_t kAllowPresenterHandOver = 7;
    static constexpr std::uint32_t kChangeDirAskNetworkOnly = 10;

    using KLSessionInformationMember::KLSessionInformationMember;

    // Connects both filters, tracked by the record (which must be held by a
    // shared pointer: std::bad_weak_ptr otherwise).
    void OnSessionCreated() override;

    // A partner's class-4 command; true when it was settled here.
    bool FilterIncomingAskConfirmation(klhelper::BCommand& command);
    // A class-4 command on its way to the partner; never consumed, but a
    // refused "yes" leaves as "no".
    bool ObserveOutgoingAskConfirmation(klhelper::BCommand& command);
};

}  // namespace klnetwork
