#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace klasiolib
{
class CAcceptServer;
}

namespace klnetwork
{

class KLSessionInformation;
class OSSessionControl;

// The process's registry of network sessions. It creates the session
// records with their members under a random free session ID, finds them by
// session ID or meeting number, lists them by OS session, closes them all
// when the network side goes offline and tells when the last one has ended.
// It holds the records weakly: a record lives as long as its creator, its
// transport's handler or a caller holds it, and its key stays until
// Shutdown.
//
// Threads: any; the map is guarded by a mutex that is never held while a
// record or member is called.
class KLSessionInformationManager
{
public:
    static KLSessionInformationManager& GetInstance();

    KLSessionInformationManager(const KLSessionInformationManager&) = delete;
    KLSessionInformationManager& operator=(const KLSessionInformationManager&) = delete;

    // A new record with its members, registered under the requested ID, or
    // a random free non-zero one when the request is 0 or taken.
    std::shared_ptr<KLSessionInformation> CreateSession(std::uint32_t requestedID);
    // Absent when the ID was never registered; present but empty when its
    // record is gone.
    std::optional<std::shared_ptr<KLSessionInformation>> FindSessionByKLSessionID(
        std::uint32_t sessionID);
    // The first live record, in session-ID order, whose meeting identifier
    // has the number; absent (and logged) when there is none.
    std::optional<std::shared_ptr<KLSessionInformation>> FindSessionByKLMeetingID(
        std::int32_t meetingNumber);
    // The live records of an OS session (-1: all), in session-ID order.
    std::vector<std::shared_ptr<KLSessionInformation>> GetSessions(int osSession);
    void CloseAllSessions(std::uint32_t reason);
    // Live records whose transport still has a carrier that is not ending.
    std::uint32_t GetNumberOfOpenSessions();
    // Whether an OS session still has a record with such a carrier.
    bool HasOpenSession(int osSession);
    // Whether the record's transport is alive with a carrier not ending.
    static bool IsSessionConnected(const KLSessionInformation& session);
    // A session of the OS session has finished: the desktop-session flag of
    // the OS session when a desktop process runs there, the OS-session
    // control's last-session step when no open session remains.
    void SessionTerminated(int osSession);
    // The platform's OS-session control, made on first use.
    std::shared_ptr<OSSessionControl> GetOSSessionControl();
    // Replaces the OS-session control with a new one of the platform.
    void CreateOSSessionControl();
    // The LAN accept server on 0.0.0.0 and the LAN port, once; logged when
    // the port cannot be opened (tried again on the next call).
    void CreateLanAcceptServer();
    void StopLanAcceptServer();
    bool IsLanAcceptServerRunning();
    // Stops every accept server of the transport and forgets every record.
    void Shutdown();

private:
    KLSessionInformationManager() = default;

    std::vector<std::shared_ptr<KLSessionInformation>> Snapshot();

    std::mutex m_mutex;
    // Keyed as signed IDs, so that they list in that order.
    std::map<std::int32_t, std::weak_ptr<KLSessionInformation>> m_sessions;
    std::shared_ptr<OSSessionControl> m_osSessionControl;
    std::mutex m_lanMutex;
    std::weak_ptr<klasiolib::CAcceptServer> m_lanServer;
};

}  // namespace klnetwork
