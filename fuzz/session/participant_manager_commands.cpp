// Participant-manager commands as the other side distributes them: the
// input is a sequence of commands applied to one synchronised manager. A
// command never crashes it; only a malformed participant list may throw
// the core library's exception, and then the rule it names stays as it was.
#include <cstdint>
#include <memory>

#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "participants/CParticipantManagerBase.h"

namespace
{
class ApplyingManager : public klclientbase::CParticipantManagerBase
{
public:
    ApplyingManager() : CParticipantManagerBase(kSyncComplete) {}
    bool ValidateAndDistributeCommand(klhelper::BCommand&) override { return true; }
    klclientbase::RCAccessControl GetRCAccessControl() const override
    {
        return GetStoredRCAccessControl();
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
    ApplyingManager manager;
    klfuzz::ForEachCommandRecord(
        data, size, 64,
        [&](const klhelper::BCommand& command)
        {
            const klhelper::ParticipantIdentifier owner =
                klhelper::DeserializeParticipantIdentifier(command.GetParam(130));
            const std::uint32_t subject = command.GetParamUInt(132).second;
            const auto before = manager.GetAccessRule(owner, subject);
            try
            {
                const std::uint32_t result = manager.UpdateManagerByCommand(command);
                klfuzz::Require(result == 1 || result == 2);
            }
            catch (const klhelper::CException&)
            {
                const auto after = manager.GetAccessRule(owner, subject);
                klfuzz::Require(before.has_value() == after.has_value());
                klfuzz::Require(!after || (after->type == before->type &&
                                           after->participants == before->participants));
            }
        });
    for (const klhelper::ParticipantIdentifier& identifier : manager.GetParticipantIdentifiers())
    {
        manager.GetParticipantShownState(identifier);
        manager.RemoveParticipant(identifier);
    }
    klfuzz::Require(manager.GetParticipantCount() == 0);
    return 0;
}
