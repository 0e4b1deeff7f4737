// Pending-participant commands as the network side distributes them: the
// input is a sequence of commands applied to one enabled list. Whatever
// they hold, the list stays consistent: every waiting entry it offers
// back is an add command that a fresh list takes as one new entry.
#include <cstdint>
#include <memory>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "participants/CParticipantManagerBase.h"

namespace
{
class AcceptingManager : public klclientbase::CParticipantManagerBase
{
public:
    AcceptingManager() : CParticipantManagerBase(2) {}
    bool ValidateAndDistributeCommand(klhelper::BCommand&) override { return true; }
    klclientbase::RCAccessControl GetRCAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
    std::uint32_t GetAccessValue(std::uint32_t) const override { return 0; }
    void ApplyAccessControlCommand(const klhelper::BCommand&) override {}
    void SendMeetingCommand(const std::shared_ptr<klhelper::BCommand>&) override {}
    void ForwardCommand(const klhelper::BCommand&, std::uint32_t) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    AcceptingManager manager;
    klclientbase::PendingParticipantsList& list = manager.GetPendingParticipants();
    list.SetEnabled(true);
    klfuzz::ForEachCommandRecord(data, size, 64,
                                 [&](const klhelper::BCommand& command)
                                 { list.PendingParticipantChanged(command); });
    list.SetEnabled(false);

    AcceptingManager copy;
    for (const klhelper::BCommand& add : list.GetPendingAddCommands())
    {
        klfuzz::Require(copy.GetPendingParticipants().PendingParticipantChanged(add));
    }
    klfuzz::Require(copy.GetPendingParticipants().GetPendingAddCommands().size() ==
                    list.GetPendingAddCommands().size());
    return 0;
}
