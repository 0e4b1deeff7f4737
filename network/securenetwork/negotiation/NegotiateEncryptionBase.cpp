#include "network/securenetwork/negotiation/NegotiateEncryptionBase.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/StatusTextNotice.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/securenetwork/negotiation/NegotiateEncryptionV1.h"
#include "network/securenetwork/negotiation/NegotiateEncryptionV2.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/securenetwork/neighbours/SessionReceivedCommandSignal.h"

namespace klnetwork
{

std::shared_ptr<NegotiateEncryptionBase> NegotiateEncryptionBase::Create(
    NegotiationCompletion completion, KLSessionInformation& session, int version, int mode,
    std::shared_ptr<SecureNetworkContext> context)
{
    if (!context)
    {
        context = SecureNetworkContext::Default();
    }
    std::shared_ptr<NegotiateEncryptionBase> negotiation;
    if (version == 1)
    {
        negotiation = NegotiateEncryptionV1::Create(std::move(completion), session, mode, context);
    }
    else if (version == 2)
    {
        negotiation = NegotiateEncryptionV2::Create(std::move(completion), session, mode, context);
    }
    if (!negotiation)
    {
        return nullptr;
    }
    NegotiateEncryptionBase* raw = negotiation.get();
    session.GetReceivedCommandSignal().connect(
        KLSessionInformation::ReceivedCommandSignal::slot_type(
            [raw](const klhelper::CCommand& command)
            { return raw->ReceivedEncryptCommand(command); })
            .track_foreign(std::weak_ptr<NegotiateEncryptionBase>(negotiation)));
    return negotiation;
}

int NegotiateEncryptionBase::ChooseVersion(std::uint16_t versionFlags)
{
    return (versionFlags & 1) + 1;
}

NegotiateEncryptionBase::NegotiateEncryptionBase(NegotiationCompletion completion,
                                                 KLSessionInformation& session, int mode,
                                                 std::shared_ptr<SecureNetworkContext> context)
    : m_session(session),
      m_mode(mode),
      m_context(std::move(context)),
      m_completion(std::move(completion))
{
    if (m_mode == kModeInitiator)
    {
        m_session.encryptionStatus = kStatusAwaitingConfirmation;
    }
}

NegotiateEncryptionBase::~NegotiateEncryptionBase() = default;

bool NegotiateEncryptionBase::ReceivedEncryptCommand(const klhelper::CCommand& command)
{
    switch (command.GetCommandType())
    {
        case klhelper::CMD_REQUESTNOENCRYPTION:
            klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionBase[%1%]::"
                                              L"ReceivedEncryptCommand(): CMD_REQUESTNOENCRYPTION "
                                              L"rejected!") %
                              m_session.logNumber,
                          klhelper::LogLevelError);
            Complete(false);
            return true;
        case klhelper::CMD_ENCRYPTIONREQUESTFAILED:
            klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionBase[%1%]::"
                                              L"ReceivedEncryptCommand(): Encryption failed by "
                                              L"partner, terminating session") %
                              m_session.logNumber,
                          klhelper::LogLevelError);
            Complete(false);
            return true;
        case klhelper::CMD_CONFIRMENCRYPTION:
            CmdConfirmEncryption();
            return true;
        default:
            return false;
    }
}

void NegotiateEncryptionBase::CmdConfirmEncryption()
{
    if (m_session.encryptionStatus == kStatusAwaitingConfirmation)
    {
        PostStatusText(L"IDS_STATUS_ENCRYPT_ACTIVATED", klhelper::statustext::kKindMessage);
        klhelper::Log(L"Encryption confirmed by partner", klhelper::LogLevelInfo);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CmdConfirmEncryption: invalid encryption status %1%") %
                      m_session.encryptionStatus,
                  klhelper::LogLevelError);
    Complete(false);
}

void NegotiateEncryptionBase::Complete(bool succeeded)
{
    NegotiationCompletion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
    {
        completion(succeeded);
    }
}

void NegotiateEncryptionBase::SendCCommand(std::uint16_t type, const std::uint8_t* payload,
                                           std::uint32_t length)
{
    if (m_session.commandSender)
    {
        m_session.commandSender->SendCommand(klhelper::CCommand(type, payload, length), kPriority);
    }
}

void NegotiateEncryptionBase::PostStatusText(const std::wstring& identifier, std::uint32_t kind)
{
    const auto ipcNetwork = m_context->GetNeighbours().ipcNetwork;
    if (!ipcNetwork)
    {
        return;
    }
    ipcNetwork->SendToOSSession(
        klhelper::statustext::MakeCommand(kind, identifier, std::wstring(), std::wstring()),
        m_session.osSession);
}

}  // namespace klnetwork
