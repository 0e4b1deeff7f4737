#pragma once

#include <memory>
#include <optional>

#include "network/securenetwork/channel/SecureNetwork.h"

namespace klnetwork
{

class SecureNetworkContext;

// The network side's secure-channel facade: the machine's own ID from the
// settings ("ClientID"), the IDs of the machine's other OS sessions, the
// router clock's time, commands to other machines through the keep-alive
// client's router path (to the own IDs: delivered locally), the certificate
// data persisted in "Certificate" and "CertificateKey", the root chosen by
// "UseTestMasterKeys", and retrying secure sends. Cheap: make one with
// std::make_shared wherever the facade is needed; all share the context.
//
// Threads: any, as the facade.
class SecureNetwork : public klencrypt::SecureNetwork
{
public:
    // On the process's context.
    SecureNetwork();
    explicit SecureNetwork(std::shared_ptr<SecureNetworkContext> context);
    ~SecureNetwork() override;

    // Through the context's retry logic: up to three attempts.
    void SendSecureCommand(std::uint32_t destination, const klhelper::BCommand& command,
                           Completion completion) override;
    // The own machine ID, or the other OS session's of SecureNetworkSender.
    std::uint32_t GetSenderID() final;
    std::uint32_t GetOwnQuorlixID() override;
    void GetCurrentTime(TimeCallback callback) override;
    std::vector<std::uint32_t> GetProviderIDs() override;
    void SendBCommand(std::uint32_t destination, const klhelper::BCommand& command,
                      Completion completion, bool sendAsMachine) override;
    klencrypt::CertificateData GetCertificateData() override;
    void SetCertificateData(const klencrypt::CertificateData& data) override;
    klencrypt::Certificate GetRootCertificate() override;
    std::vector<std::uint32_t> GetOwnIDs() override;

    const std::shared_ptr<SecureNetworkContext>& GetContext() const { return m_context; }

    // The reply time-out of router commands.
    static constexpr std::chrono::seconds kRouterReplyTimeout{12};

protected:
    // Sending under another machine ID.
    SecureNetwork(std::shared_ptr<SecureNetworkContext> context, std::uint32_t senderID);

private:
    // The ID sent under when not sent as the machine: the other machine ID
    // of SecureNetworkSender, else the own one (`ownID` when the caller read
    // it already).
    std::uint32_t SenderID(std::optional<std::uint32_t> ownID);

    const std::shared_ptr<SecureNetworkContext> m_context;
    // Set for another machine ID than the own one; a plain value, so that a
    // router command learns its sender without a second look at the settings.
    const std::optional<std::uint32_t> m_senderID;
};

// The binding sending under another machine ID (another OS session's): the
// sender of router commands not sent as the machine.
class SecureNetworkSender : public SecureNetwork
{
public:
    explicit SecureNetworkSender(std::uint32_t senderID);
    SecureNetworkSender(std::uint32_t senderID, std::shared_ptr<SecureNetworkContext> context);
    ~SecureNetworkSender() override;
};

}  // namespace klnetwork
