#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/wire/BCommand.h"
#include "participants/CParticipantManagerBase.h"

namespace kltest
{

// A participant manager that applies what it is told to (or refuses all
// when `apply` is false), keeps every command it was asked to distribute
// and records its hooks as text lines in order; the test moves its
// synchronisation state.
class RecordingParticipantManager : public klclientbase::CParticipantManagerBase
{
public:
    explicit RecordingParticipantManager(std::uint32_t state) : CParticipantManagerBase(state) {}

    bool ValidateAndDistributeCommand(klhelper::BCommand& command) override
    {
        distributed.push_back(command);
        return apply;
    }
    klclientbase::RCAccessControl GetRCAccessControl() const override
    {
        return GetStoredRCAccessControl();
    }
    std::uint32_t GetAccessValue(std::uint32_t subject) const override
    {
        return static_cast<std::uint32_t>(
            GetStoredRCAccessControl().getAccess(static_cast<int>(subject)));
    }
    void ApplyAccessControlCommand(const klhelper::BCommand&) override {}
    void SendMeetingCommand(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        meetingCommands.push_back(*command);
    }
    void ForwardCommand(const klhelper::BCommand& command, std::uint32_t) override
    {
        forwarded.push_back(command);
    }
    using CParticipantManagerBase::GetStoredRCAccessControl;
    using CParticipantManagerBase::SetSynchronizationState;

    bool apply = true;
    std::vector<klhelper::BCommand> meetingCommands;
    std::vector<klhelper::BCommand> forwarded;
    // Hooks that ran while the manager's mutex was held by anyone.
    int hooksUnderLock = 0;
    std::vector<klhelper::BCommand> distributed;
    std::vector<std::string> hooks;

private:
    // Another thread tries the recursive mutex: this one could always
    // take it again.
    void NoteLock()
    {
        bool free = false;
        std::thread probe(
            [&]
            {
                if (m_mutex.try_lock())
                {
                    free = true;
                    m_mutex.unlock();
                }
            });
        probe.join();
        hooksUnderLock += free ? 0 : 1;
    }

protected:
    void OnParticipantChanged(const klhelper::ParticipantIdentifier& id,
                              const klhelper::CParticipant& record) override
    {
        NoteLock();
        hooks.push_back("changed " + std::to_string(id.ToInt64()) + " roles " +
                        std::to_string(record.GetRoles()));
    }
    void OnParticipantAdded(const klhelper::ParticipantIdentifier& id) override
    {
        NoteLock();
        hooks.push_back("added " + std::to_string(id.ToInt64()));
    }
    void OnRightsChanged(const klhelper::ParticipantIdentifier& id, std::uint32_t subject,
                         std::uint32_t bits) override
    {
        NoteLock();
        hooks.push_back("rights " + std::to_string(id.ToInt64()) + " " + std::to_string(subject) +
                        " " + std::to_string(bits));
    }
    void OnAccessRuleChanged(const klhelper::ParticipantIdentifier& owner, std::uint32_t subject,
                             std::uint32_t type, const ParticipantSet& participants) override
    {
        NoteLock();
        hooks.push_back("rule " + std::to_string(owner.ToInt64()) + " " + std::to_string(subject) +
                        " " + std::to_string(type) + " " + std::to_string(participants.size()));
    }
    void OnGeneralRightChanged(const klhelper::ParticipantIdentifier& id, std::uint32_t type,
                               bool value) override
    {
        NoteLock();
        hooks.push_back("general " + std::to_string(id.ToInt64()) + " " + std::to_string(type) +
                        " " + std::to_string(value));
        CParticipantManagerBase::OnGeneralRightChanged(id, type, value);
    }
    void OnMeetingSettingChanged(std::uint32_t type, bool value) override
    {
        NoteLock();
        hooks.push_back("setting " + std::to_string(type) + " " + std::to_string(value));
    }
    void OnModeFlagsChanged() override
    {
        NoteLock();
        hooks.push_back("mode " + std::to_string(GetModeFlags()));
    }
    void OnParticipantRoleChanged(const klhelper::ParticipantIdentifier& id, std::uint32_t oldRoles,
                                  std::uint32_t newRoles) override
    {
        NoteLock();
        hooks.push_back("role " + std::to_string(id.ToInt64()) + " " + std::to_string(oldRoles) +
                        "->" + std::to_string(newRoles));
    }
};

}  // namespace kltest
