#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace klhelper
{
class ParticipantIdentifier;
}

namespace klinterprocessbase
{
class InterProcessBase;
}

namespace klgui
{
class IpcCameraCommandHandler;
}

namespace klmultimedia
{

// The camera of this machine while a session uses it: whose participants
// get no camera video. The capture itself is not part of this build; the
// camera keeps the participants it was told to leave out.
//
// Threads: any; one mutex guards the set. Created and released by the
// video widget; its creation registers its receiver of the network side's
// reconnect notices.
class CCamera : public std::enable_shared_from_this<CCamera>
{
public:
    // Makes the process-wide camera and its command handler (registered at
    // `endpoint`, the process-wide one when null).
    static std::shared_ptr<CCamera> Create(
        std::shared_ptr<klinterprocessbase::InterProcessBase> endpoint = nullptr);
    // The camera when one exists.
    static std::shared_ptr<CCamera> GetInstance();
    static void Release();

    // Stops (ignore) or resumes sending camera video to the participant.
    void IgnoreParticipant(const klhelper::ParticipantIdentifier& participant, bool ignore);
    bool IsIgnored(const klhelper::ParticipantIdentifier& participant) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::int64_t> m_ignored;
    std::shared_ptr<klgui::IpcCameraCommandHandler> m_commandHandler;
};

}  // namespace klmultimedia
