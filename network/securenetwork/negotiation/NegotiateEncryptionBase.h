#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace klhelper
{
class CCommand;
}

namespace klnetwork
{

class KLSessionInformation;
class SecureNetworkContext;

// The session encryption negotiation of one network session, in either
// version: created by the routing layer when the session's transport is up,
// started on the initiating end (mode 1), completed once with true (the
// session encryption is in place: held-back data may flow) or false (the
// routing layer closes the session with reason 24). The commands shared by
// both versions: 94 confirmation, 95 failure at the partner, 96 refused.
//
// Threads: the I/O worker, with the session. The owner keeps the object
// until its completion has run; the completion may release it.
class NegotiateEncryptionBase
{
public:
    using NegotiationCompletion = std::function<void(bool)>;

    static constexpr int kModeInitiator = 1;
    static constexpr int kModeResponder = 2;
    // The send priority of session-control commands.
    static constexpr int kPriority = 1003;
    // Encryption status values of the session.
    static constexpr std::int32_t kStatusNone = 0;
    static constexpr std::int32_t kStatusEstablished = 1;
    static constexpr std::int32_t kStatusMeetingSubSession = 2;
    static constexpr std::int32_t kStatusAwaitingConfirmation = 3;

    // Version 1 or 2 (else empty), connected at the end of the session's
    // received-command signal for as long as it lives. On the process's
    // secure-channel context unless one is given.
    static std::shared_ptr<NegotiateEncryptionBase> Create(
        NegotiationCompletion completion, KLSessionInformation& session, int version, int mode,
        std::shared_ptr<SecureNetworkContext> context = nullptr);
    // The version the routing layer chooses: bit 0 of the version flags.
    static int ChooseVersion(std::uint16_t versionFlags);

    virtual ~NegotiateEncryptionBase();
    NegotiateEncryptionBase(const NegotiateEncryptionBase&) = delete;
    NegotiateEncryptionBase& operator=(const NegotiateEncryptionBase&) = delete;

    // Begins the negotiation (initiator only).
    virtual void Start() = 0;
    // True when the command belonged to the negotiation.
    virtual bool ReceivedEncryptCommand(const klhelper::CCommand& command);
    // The partner confirmed the encryption.
    virtual void CmdConfirmEncryption();

protected:
    NegotiateEncryptionBase(NegotiationCompletion completion, KLSessionInformation& session,
                            int mode, std::shared_ptr<SecureNetworkContext> context);

    // Runs the completion, at most once. The completion may destroy this
    // object: touch nothing after it.
    void Complete(bool succeeded);
    void SendCCommand(std::uint16_t type, const std::uint8_t* payload, std::uint32_t length);
    // Posts a status text (string identifier) to the interface of the
    // session's OS session.
    void PostStatusText(const std::wstring& identifier, std::uint32_t kind);

    KLSessionInformation& m_session;
    const int m_mode;
    const std::shared_ptr<SecureNetworkContext> m_context;

private:
    NegotiationCompletion m_completion;
};

}  // namespace klnetwork
