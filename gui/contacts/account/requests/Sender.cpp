#include "gui/contacts/account/requests/Sender.h"

#include <utility>

#include "core/logging/Logging.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "ipc/InterProcessBase.h"
#include "ipc/InterProcessGUI.h"
#include "ipc/manageddevice/ControlCenterIPCImplementation.h"
#include "session/securenetwork/SecureNetwork.h"

namespace klguibackend
{
namespace Detail
{
namespace
{

using klhelper::BCommand;
using ManagedDevice = Kolmarinth_ManagedDevice::ControlCenterImplementationInterface;

// Parameters of a request.
constexpr std::uint8_t kParamMode = 249;
constexpr std::uint8_t kParamAccountId = 6;
constexpr std::uint8_t kParamSessionNumber = 22;
constexpr std::uint8_t kParamSessionProof = 93;
// Encryption and chunking mode of an ordinary request (the login sets 3).
constexpr std::uint32_t kDefaultMode = 2;
// The network side.
constexpr std::uint32_t kNetworkSideMask = 1;

std::shared_ptr<ManagedDevice::AccountInfo> MakeAccountInfo(const SessionValues& session,
                                                            const BCommand::Guid& identifier)
{
    // The account key has no field in the record the service reads: it
    // stays in this process.
    auto info = std::make_shared<ManagedDevice::AccountInfo>();
    info->accountID = session.accountId;
    info->secondAccountNumber = session.sessionNumber;
    info->guid = identifier;
    info->accountData = session.sessionProof;
    return info;
}

}  // namespace

bool StampAccountRequest(BCommand& request, const SessionValues& session)
{
    const auto commandClass = request.GetParamUChar(BCommand::kParamCommandClass);
    if (commandClass.first != 0 && commandClass.second != 0 &&
        commandClass.second != klhelper::ipclink::ClassBuddy)
    {
        return false;
    }
    if (commandClass.first == 0 || commandClass.second == 0)
    {
        klhelper::AddParamUInt8(request, BCommand::kParamCommandClass,
                                klhelper::ipclink::ClassBuddy);
    }
    if (session.accountId != 0)
    {
        request.AddParamUInt(kParamAccountId, session.accountId);
    }
    if (session.sessionNumber != 0)
    {
        request.AddParamUInt(kParamSessionNumber, session.sessionNumber);
    }
    if (session.sessionProof.Length() != 0)
    {
        request.AddParam(kParamSessionProof, session.sessionProof);
    }
    if (!request.HasParam(BCommand::kParamCommandId))
    {
        request.AddParamUInt(BCommand::kParamCommandId, BCommand::NewCommandID());
    }
    if (!request.HasParam(kParamMode))
    {
        request.AddParamUInt(kParamMode, kDefaultMode);
    }
    return true;
}

Sender::Sender(std::weak_ptr<klinterprocessbase::InterProcessBase> endpoint,
               std::shared_ptr<klclientbase::IDispatcher> dispatcher,
               std::shared_ptr<klgui::GuiTimerSource> timers)
    : m_endpoint(std::move(endpoint)),
      m_responseHandler(CommandResponseHandler::Create(m_endpoint.lock(), std::move(dispatcher),
                                                       std::move(timers)))
{
}

Sender::~Sender()
{
    m_responseHandler->Clear();
}

void Sender::SetSessionData(std::uint32_t accountId, std::uint32_t sessionNumber,
                            const klhelper::ByteArrayTuple& sessionProof,
                            const klencrypt::StoredDataKeyHandle& dataEncryption)
{
    m_session.accountId = accountId;
    m_session.sessionNumber = sessionNumber;
    m_session.sessionProof = sessionProof;
    m_session.dataEncryption = dataEncryption;
}

bool Sender::SendCommand(BCommand& command, std::uint32_t destinationMask, Completion completion)
{
    const auto endpoint = m_endpoint.lock();
    if (!endpoint)
    {
        return false;
    }
    return endpoint->SendCommand(command, destinationMask, std::move(completion)) != 0;
}

bool Sender::SendRequest(BCommand& command, ResponseCallback onResponse, ErrorCallback onError,
                         TimeoutCallback onTimeout)
{
    // Nothing is stamped when the request is refused: the caller may still
    // send it elsewhere.
    const auto commandClass = command.GetParamUChar(BCommand::kParamCommandClass);
    if (commandClass.second != 0 && commandClass.second != klhelper::ipclink::ClassBuddy)
    {
        return false;
    }
    const auto endpoint = m_endpoint.lock();
    if (!endpoint)
    {
        return false;
    }
    StampAccountRequest(command, m_session);
    // Entered before it is sent, so that its answer finds it.
    m_responseHandler->RegisterRequest(command, std::move(onResponse), std::move(onError),
                                       std::move(onTimeout));
    if (endpoint->SendCommand(command, kNetworkSideMask) != 0)
    {
        return true;
    }
    // The caller reports the refusal itself; a time-out later would report
    // the same request a second time.
    m_responseHandler->ForgetRequest(command.GetParamUInt(BCommand::kParamCommandId).second);
    return false;
}

bool Sender::SendSecureNetworkRequest(BCommand& command, std::uint32_t destination,
                                      SecureResponse onResponse, SecureError onError)
{
    if (command.GetParamUChar(BCommand::kParamCommandClass).second == 0)
    {
        klhelper::Log(L"Undefined CommandClass", klhelper::LogLevelError);
        return false;
    }
    const auto endpoint = m_endpoint.lock();
    if (!endpoint)
    {
        return false;
    }
    if (!command.HasParam(BCommand::kParamCommandId))
    {
        command.AddParamUInt(BCommand::kParamCommandId, BCommand::NewCommandID());
    }
    const auto gui = std::dynamic_pointer_cast<klgui::InterProcessGUI>(endpoint);
    const std::shared_ptr<klshared::SecureNetwork> secureNetwork =
        gui ? gui->GetSecureNetwork() : nullptr;
    if (!secureNetwork)
    {
        return false;
    }
    secureNetwork->SendSecureCommand(
        destination, command,
        [handler = m_responseHandler, onResponse = std::move(onResponse),
         onError = std::move(onError)](const boost::system::error_code& error,
                                       const BCommand& answer)
        { handler->HandleSecureNetworkResponse(onResponse, onError, error, answer); });
    return true;
}

void Sender::SendManagedDeviceRequest(std::int32_t kind, const BCommand& command,
                                      ProviderCompletion completion)
{
    SendManagedDeviceRequest(kind, command, BCommand::Guid{}, std::move(completion));
}

void Sender::SendManagedDeviceRequest(std::int32_t kind, const BCommand& command,
                                      const BCommand::Guid& identifier,
                                      ProviderCompletion completion)
{
    const auto info = MakeAccountInfo(m_session, identifier);
    const auto managedDevice = Kolmarinth_ManagedDevice::GetControlCenterIPC();
    if (!managedDevice)
    {
        return;
    }
    managedDevice->SendAccountCommand(
        static_cast<std::uint32_t>(kind), command,
        [handler = m_responseHandler, completion = std::move(completion)](
            const boost::system::error_code& error, const BCommand& answer)
        { handler->HandleProviderResponse(completion, error, answer); },
        info);
}

void Sender::SendManagedDeviceRequestTo(std::uint32_t value, std::uint32_t kind,
                                        const BCommand::Guid& identifier, const BCommand& command,
                                        ProviderCompletion completion)
{
    const auto info = MakeAccountInfo(m_session, identifier);
    const auto managedDevice = Kolmarinth_ManagedDevice::GetControlCenterIPC();
    if (!managedDevice)
    {
        return;
    }
    managedDevice->SendAccountCommandEx(kind, command, std::move(completion), value, info);
}

}  // namespace Detail
}  // namespace klguibackend
