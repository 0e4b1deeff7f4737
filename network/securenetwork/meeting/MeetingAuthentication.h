#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class BCommand;
class CCommand;
}  // namespace klhelper

namespace klencrypt
{
class CryptoKey;
}

namespace klnetwork
{

class CSignedAndCryptedSessionKey;
class KLSessionInformation;
class SecureNetworkContext;
struct MasterKeyResponse;

// The session member that admits meeting participants and hands them the
// meeting's session key. At the host it answers authentication requests
// (type 1): admitted ones get the result (type 2) with the key sealed in a
// container of version 3 (when the participant accepts it, flags bit 16)
// or version 1; for those the host's interface decides on, it keeps a
// sub-session per participant and seals the key when the interface's answer
// passes its filter (version 2 when the interface gives a key). At the
// participant it opens the container, installs the key and completes the
// meeting login. Directed data (CCommand 109) go to the main session or a
// participant's sub-session.
//
// Threads: the I/O worker, with the session; master answers and key
// callbacks arrive there too. The participant map has its own mutex.
class MeetingAuthentication : public std::enable_shared_from_this<MeetingAuthentication>
{
public:
    // Authentication states and results.
    static constexpr std::uint32_t kStateHostDecides = 2;
    static constexpr std::uint32_t kResultAdmitted = 3;
    static constexpr std::uint32_t kResultAdmittedWithoutKey = 6;
    static constexpr std::uint32_t kResultOrganizerAlreadyInMeeting = 7;
    // Flags bit of participants that accept version-3 containers.
    static constexpr std::uint32_t kFlagContainerV3 = 0x10000;
    // The access bits a participant needs when the interface does not decide.
    static constexpr std::uint32_t kRequiredAccessFlags = 25;

    // On the process's secure-channel context unless one is given.
    explicit MeetingAuthentication(KLSessionInformation& session,
                                   std::shared_ptr<SecureNetworkContext> context = nullptr);
    ~MeetingAuthentication();

    void Received_RequestAuthentication(const klhelper::BCommand& command);
    void Received_AuthenticationResult(const klhelper::BCommand& command);
    void ReceivedCmdDataDirected(const klhelper::CCommand& command);
    // The filter of a participant's sub-session sender: takes the
    // interface's admitting answer over and sends it with a key container.
    bool FilterMeetingLoginResponse(klhelper::BCommand& command,
                                    const std::weak_ptr<KLSessionInformation>& subSession,
                                    std::uint32_t flags);

    // The certificate keys for a container of version 3: the machine's
    // public key from the authority and the own private key (both empty
    // when the public key cannot be had).
    using KeysCallback = std::function<void(const std::shared_ptr<klencrypt::CryptoKey>&,
                                            const std::shared_ptr<klencrypt::CryptoKey>&)>;
    void GetSecureNetworkKeys(std::uint32_t machineID, KeysCallback callback);

    std::size_t GetParticipantSessionCount() const;
    std::shared_ptr<KLSessionInformation> FindParticipantSession(std::int64_t participant) const;

private:
    using ReplyFunction = std::function<void(const klhelper::ByteArrayTuple& keyBytes)>;

    // Host.
    std::shared_ptr<KLSessionInformation> CreateParticipantSession(std::int64_t participant,
                                                                   std::uint32_t machineID,
                                                                   std::uint32_t flags);
    void SendParticipantRequestToGUI(KLSessionInformation& subSession, std::uint32_t machineID);
    void SealSessionKey(std::uint32_t machineID, std::uint32_t flags, ReplyFunction reply);
    void SendSignedAndCryptedSessionKeyV1(const MasterKeyResponse& answer, std::uint32_t machineID,
                                          const ReplyFunction& reply);
    void SendSignedAndCryptedSessionKeyV3(const std::shared_ptr<klencrypt::CryptoKey>& publicKey,
                                          const std::shared_ptr<klencrypt::CryptoKey>& privateKey,
                                          std::uint32_t machineID, const ReplyFunction& reply);
    // The container's bytes when it was made (logged either way).
    klhelper::ByteArrayTuple SealedBytes(const CSignedAndCryptedSessionKey& container,
                                         const wchar_t* method, std::uint32_t machineID) const;
    void SendAuthenticationResult(const klhelper::ByteArrayTuple& keyBytes,
                                  klhelper::BCommand result, std::int64_t participant);
    void RemoveParticipantSession(std::int64_t participant);
    void RequestUdpAfterLogin();
    ReplyFunction BindReply(const klhelper::BCommand& result, std::int64_t participant);

    // Participant.
    // The received session key's container checked by its version: with the
    // master's key (1) or the secure network's keys (3).
    void CheckReceivedSessionKey(std::uint32_t machineID,
                                 const std::shared_ptr<CSignedAndCryptedSessionKey>& container,
                                 const klhelper::BCommand& command);
    void ReceivedSessionKeyV1(const MasterKeyResponse& answer, std::uint32_t machineID,
                              const std::shared_ptr<CSignedAndCryptedSessionKey>& container,
                              const klhelper::BCommand& result);
    void ReceivedSessionKeyV3(const std::shared_ptr<klencrypt::CryptoKey>& publicKey,
                              const std::shared_ptr<klencrypt::CryptoKey>& privateKey,
                              std::uint32_t machineID,
                              const std::shared_ptr<CSignedAndCryptedSessionKey>& container,
                              const klhelper::BCommand& result);
    void CompleteAuthentication(bool succeeded, const klhelper::BCommand& answer);
    // The steps of CompleteAuthentication: a desktop session's interface
    // (false once the login failed and the session closes), and the join of
    // a login whose access flags decide (false once refused).
    bool ChooseDesktopInterface(bool allCapabilities);
    bool JoinWithAccessFlags(const klhelper::BCommand& answer, std::uint32_t accessFlags);
    void SendLoginCompleteToGUI();
    void SendStatus(std::uint32_t status);
    void Close();

    KLSessionInformation& m_session;
    const std::shared_ptr<SecureNetworkContext> m_context;
    mutable std::mutex m_mutex;
    std::map<std::int64_t, std::shared_ptr<KLSessionInformation>> m_participants;
    bool m_requestUdp = true;
};

}  // namespace klnetwork
