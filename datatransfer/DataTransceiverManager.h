#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "settings/records/RCAccessControl.h"

namespace klhelper
{
class BCommand;
}

namespace kldatatransceiver
{

// The data transceiver of one session: file transfers, file sharing and the
// partner's rights for them. Until the transceiver's own transfers exist it
// is a stand-in: it keeps the rights it is given per participant and the
// commands it is handed (so that a session can rely on it), runs no
// transfer, and logs every command it cannot carry out as a warning.
//
// Threads: any thread; one mutex guards what it keeps.
class DataTransceiverManager
{
public:
    // 1 incoming side, 2 outgoing side.
    explicit DataTransceiverManager(int side);

    int GetSide() const { return m_side; }

    // A session command of the data transceiver (types 11, 61, 62, 63).
    void ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // A command of the classic file transfer, from the partner or the
    // service; `side` names who sent it (0 the service).
    void ForwardLegacyFileTransferCommand(const std::shared_ptr<klhelper::BCommand>& command,
                                          int side);
    // The rules the participant's requests are checked against.
    void SetParticipantAccessControl(const klhelper::ParticipantIdentifier& participant,
                                     const klclientbase::RCAccessControl& access);
    // Enables or disables one feature (4 remote control) for a participant.
    void SetFeatureEnabled(const klhelper::ParticipantIdentifier& participant, int feature,
                           bool enabled, const klclientbase::RCAccessControl& access);
    bool IsFeatureEnabled(const klhelper::ParticipantIdentifier& participant, int feature) const;
    bool HasAccessControl(const klhelper::ParticipantIdentifier& participant) const;
    klclientbase::RCAccessControl GetAccessControl(
        const klhelper::ParticipantIdentifier& participant) const;

    bool IsFileTransferRunning() const;
    // Ends every transfer of the session.
    void StopFileTransfers();
    bool IsStopped() const;
    std::size_t GetHandledCommandCount() const;

private:
    const int m_side;
    mutable std::mutex m_mutex;
    std::map<klhelper::ParticipantIdentifier, klclientbase::RCAccessControl> m_access;
    std::map<std::pair<klhelper::ParticipantIdentifier, int>, bool> m_features;
    std::size_t m_commands = 0;
    bool m_stopped = false;
};

}  // namespace kldatatransceiver
