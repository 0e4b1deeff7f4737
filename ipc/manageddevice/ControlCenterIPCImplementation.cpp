#include "ipc/manageddevice/ControlCenterIPCImplementation.h"

#include "ipc/manageddevice/ManagedDeviceCommands.h"

#include <cstring>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "core/errors/CException.h"
#include "core/errors/ManagedDeviceErrorCategory.h"
#include "core/errors/RCommandErrorCategory.h"
#include "core/identity/Guid.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/threads/RecurringTimer.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/errors/ErrorCodeFromCategoryName.h"
#include "crypto/keys/CryptoKey.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "ipc/InterProcessBase.h"
#include "transport/router/CRCmdAck.h"

namespace Kolmarinth_ManagedDevice
{
namespace
{

using klhelper::BCommand;
using klhelper::ByteArrayTuple;
using klhelper::Log;
using klhelper::LogFormat;
using Guid = ControlCenterImplementationInterface::Guid;
using namespace managed_device;

constexpr std::uint8_t kManagedDeviceType = klhelper::ipclink::Control_ManagedDevice;
constexpr std::uint32_t kServiceMask = 1;
// "IPC not available" of the managed-device errors.
constexpr int kIpcNotAvailable = 16;
// The account record's wire form.
constexpr std::uint8_t kAccountInfoType = 1;
constexpr std::uint8_t kAccountInfoClass = 17;
// A managed-device command of the service: never handed to a subscriber.
constexpr std::uint8_t kManagedDeviceCommandClass = 14;
constexpr std::uint8_t kManagedDeviceCommandType = 31;

BCommand Message(Function function)
{
    BCommand message(kManagedDeviceType, klhelper::ipclink::ClassControl, nullptr);
    message.AddParamUInt(managed_device::kParamFunction, function);
    return message;
}

Guid NewGuid()
{
    const klhelper::Guid random = klhelper::CreateGuid();
    Guid guid{};
    std::memcpy(guid.data(), random.bytes, guid.size());
    return guid;
}

void AddGuid(BCommand& command, std::uint8_t number, const Guid& guid)
{
    command.AddParamGUID(number, guid.data());
}

std::uint8_t CommandClassOf(const BCommand& command)
{
    return command.GetParamUChar(BCommand::kParamCommandClass).second;
}

// Takes the entry of a GUID out of a map under its mutex.
template <typename Map>
auto TakePending(std::mutex& mutex, Map& pending, const Guid& guid)
    -> decltype(pending.begin()->second.handler)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = pending.find(guid);
    if (found == pending.end())
    {
        return nullptr;
    }
    auto handler = std::move(found->second.handler);
    pending.erase(found);
    return handler;
}

// Takes out the entries whose deadline has come, oldest map order first.
template <typename Map>
auto TakeExpired(std::mutex& mutex, Map& pending, std::chrono::steady_clock::time_point now)
    -> std::vector<decltype(pending.begin()->second.handler)>
{
    std::vector<decltype(pending.begin()->second.handler)> expired;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto entry = pending.begin(); entry != pending.end();)
    {
        if (entry->second.deadline <= now)
        {
            expired.push_back(std::move(entry->second.handler));
            entry = pending.erase(entry);
        }
        else
        {
            ++entry;
        }
    }
    return expired;
}

void LogExpired(const wchar_t* request, std::size_t count)
{
    if (count != 0)
    {
        Log(LogFormat(L"ControlCenterIPCImplementation: %1% %2% request(s) unanswered after %3% "
                      L"seconds, answered empty") %
                count % request % ControlCenterIPCImplementation::kRequestTimeout.count(),
            klhelper::LogLevelWarning);
    }
}

// How often the process-wide centre looks for expired requests.
constexpr long kExpiryTimerMilliseconds = 1000;

}  // namespace

// --- records -----------------------------------------------------------------

ByteArrayTuple ControlCenterImplementationInterface::AccountInfo::Serialize() const
{
    BCommand record(kAccountInfoType, kAccountInfoClass, nullptr);
    record.AddParamUInt(account_info::kAccountID, accountID);
    record.AddParamUInt(account_info::kSecondAccountNumber, secondAccountNumber);
    AddGuid(record, account_info::kGuid, guid);
    if (!accountData.Empty())
    {
        record.AddParam(account_info::kAccountData, accountData);
    }
    if (signatureKey)
    {
        record.AddParam(account_info::kSignatureKey, signatureKey->ExportFullKey());
    }
    record.AddParamUInt(account_info::kNumber6, number6);
    if (macKey)
    {
        record.AddParam(account_info::kMacKey, macKey->ExportFullKey());
    }
    if (!data8.Empty())
    {
        record.AddParam(account_info::kData8, data8);
    }
    if (!data9.Empty())
    {
        record.AddParam(account_info::kData9, data9);
    }
    return record.Serialize();
}

void ControlCenterImplementationInterface::AccountInfo::Deserialize(const ByteArrayTuple& bytes)
{
    if (bytes.Empty())
    {
        return;
    }
    BCommand record;
    try
    {
        record.Deserialize(bytes);
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(
            L"ControlCenterImplementationInterface::AccountInfo::Deserialize: invalid BCommand",
            error);
        return;
    }
    accountID = record.GetParamUInt(account_info::kAccountID).second;
    secondAccountNumber = record.GetParamUInt(account_info::kSecondAccountNumber).second;
    guid = record.GetParamGUID(account_info::kGuid).second;
    accountData = record.GetParam(account_info::kAccountData);
    number6 = record.GetParamUInt(account_info::kNumber6).second;
    signatureKey.reset();
    if (record.HasParam(account_info::kSignatureKey))
    {
        try
        {
            signatureKey = std::make_shared<klencrypt::CryptoKeyRSA>(
                record.GetParam(account_info::kSignatureKey));
        }
        catch (const std::exception& error)
        {
            klhelper::LogException(
                L"ControlCenterImplementationInterface::AccountInfo::"
                L"Deserialize : could not deserialize signatureKey",
                error);
        }
    }
    macKey.reset();
    const ByteArrayTuple mac = record.GetParam(account_info::kMacKey);
    if (!mac.Empty())
    {
        try
        {
            macKey = std::make_shared<klencrypt::CryptoKeyMAC>(mac);
        }
        catch (const std::exception& error)
        {
            klhelper::LogException(
                L"ControlCenterImplementationInterface::AccountInfo::"
                L"Deserialize : could not deserialize MAC key",
                error);
        }
    }
    data8 = record.GetParam(account_info::kData8);
    data9 = record.GetParam(account_info::kData9);
}

void ControlCenterImplementationInterface::CallbackData::Deserialize(const ByteArrayTuple& bytes)
{
    try
    {
        BCommand record;
        record.Deserialize(bytes);
        std::shared_ptr<BCommand> first;
        std::shared_ptr<BCommand> second;
        if (record.HasParam(callback_record::kCommand))
        {
            first = std::make_shared<BCommand>();
            first->Deserialize(record.GetParam(callback_record::kCommand));
        }
        if (record.HasParam(callback_record::kSecondCommand))
        {
            second = std::make_shared<BCommand>();
            second->Deserialize(record.GetParam(callback_record::kSecondCommand));
        }
        command = first;
        secondCommand = second;
        number1 = record.GetParamUInt(callback_record::kNumber1).second;
        senderID = record.GetParamUInt(callback_record::kSenderID).second;
        guid = record.GetParamGUID(callback_record::kGuid).second;
        number6 = record.GetParamUInt(callback_record::kNumber6).second;
        accountID = record.GetParamUInt(callback_record::kAccountID).second;
        number8 = record.GetParamUInt(callback_record::kNumber8).second;
        number9 = record.GetParamUInt(callback_record::kNumber9).second;
        number10 = record.GetParamUInt(callback_record::kNumber10).second;
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(
            L"ControlCenterImplementationInterface::CallbackData::Deserialize: invalid BCommand",
            error);
        *this = CallbackData();
    }
}

// --- send callbacks ----------------------------------------------------------

std::mutex ControlCenterIPCbase::s_sendCallbackMutex;
std::uint32_t ControlCenterIPCbase::s_sendCallbackCounter = 0;
std::map<std::uint32_t, ControlCenterIPCbase::SendHandler> ControlCenterIPCbase::s_sendCallbacks;

std::uint32_t ControlCenterIPCbase::RegisterSendCallback(SendHandler handler)
{
    std::lock_guard<std::mutex> lock(s_sendCallbackMutex);
    const std::uint32_t id = ++s_sendCallbackCounter;
    s_sendCallbacks[id] = std::move(handler);
    return id;
}

void ControlCenterIPCbase::InvokeSendCallback(std::uint32_t id,
                                              const boost::system::error_code& error,
                                              const BCommand& reply)
{
    SendHandler handler;
    {
        std::lock_guard<std::mutex> lock(s_sendCallbackMutex);
        const auto found = s_sendCallbacks.find(id);
        if (found == s_sendCallbacks.end())
        {
            return;
        }
        handler = std::move(found->second);
        s_sendCallbacks.erase(found);
    }
    if (handler)
    {
        handler(error, reply);
    }
}

BCommand ControlCenterIPCbase::MakeSendCallbackReply(std::uint32_t id,
                                                     const boost::system::error_code& error,
                                                     const ByteArrayTuple& reply)
{
    BCommand message = Message(SendCallbackReplyFunction);
    message.AddParamUInt(callback_reply::kCallbackID, id);
    message.AddParamUInt(callback_reply::kErrorValue, static_cast<std::uint32_t>(error.value()));
    if (error.value() != 0)
    {
        message.AddParam(callback_reply::kErrorCategory,
                         klhelper::Utf8ToWString(error.category().name()));
    }
    if (!reply.Empty())
    {
        message.AddParam(callback_reply::kReply, reply);
    }
    return message;
}

void ControlCenterIPCbase::HandleSendCallback(const BCommand& command)
{
    BCommand reply;
    if (command.HasParam(callback_reply::kReply))
    {
        try
        {
            reply.Deserialize(command.GetParam(callback_reply::kReply));
        }
        catch (const klhelper::CException&)
        {
            Log(L"ControlCenterIPCbase::HandleSendCallback(): Could not deserialize innerBcmd",
                klhelper::LogLevelError);
            return;
        }
    }
    boost::system::error_code error;
    const std::uint32_t value = command.GetParamUInt(callback_reply::kErrorValue).second;
    if (value != 0)
    {
        try
        {
            error = klclientbase::ErrorCodeFromCategoryName(
                klhelper::ToUtf8(command.GetParamString(callback_reply::kErrorCategory).second),
                static_cast<int>(value));
        }
        catch (const klclientbase::CategoryParseError& parseError)
        {
            Log(LogFormat(L"ControlCenterIPCbase::HandleSendCallback(): Caught "
                          L"CategoryParseError-Exception. %1%") %
                    klhelper::Utf8ToWString(parseError.what()),
                klhelper::LogLevelError);
            return;
        }
    }
    InvokeSendCallback(command.GetParamUInt(callback_reply::kCallbackID).second, error, reply);
}

// --- the control centre ------------------------------------------------------

struct ControlCenterIPCImplementation::Signals
{
    using Signal = boost::signals2::signal<void(const CallbackData&)>;
    std::map<CallbackKey, std::shared_ptr<Signal>> byKey;
};

bool ControlCenterIPCImplementation::CallbackKey::operator<(const CallbackKey& other) const
{
    return std::tie(commandClass, commandType, guid) <
           std::tie(other.commandClass, other.commandType, other.guid);
}

ControlCenterIPCImplementation::ControlCenterIPCImplementation(Sender sender, Clock clock)
    : m_sender(std::move(sender)), m_clock(std::move(clock)), m_signals(std::make_unique<Signals>())
{
}

ControlCenterIPCImplementation::~ControlCenterIPCImplementation()
{
    std::shared_ptr<klhelper::RecurringTimer> timer;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        timer = std::move(m_expiryTimer);
    }
    if (timer)
    {
        timer->Stop();
    }
}

std::chrono::steady_clock::time_point ControlCenterIPCImplementation::Now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

template <typename Handler>
ControlCenterIPCImplementation::Guid ControlCenterIPCImplementation::StorePending(
    std::mutex& mutex, std::map<Guid, Pending<Handler>>& pending, Handler handler)
{
    const Guid guid = NewGuid();
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending[guid] = Pending<Handler>{std::move(handler), Now() + kRequestTimeout};
    }
    StartExpiryTimer();
    return guid;
}

void ControlCenterIPCImplementation::StartExpiryTimer()
{
    if (m_clock)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_timerMutex);
    if (m_expiryTimer)
    {
        return;
    }
    const std::weak_ptr<ControlCenterIPCImplementation> weak = weak_from_this();
    m_expiryTimer = klhelper::RecurringTimer::Create(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->ExpireRequests();
            }
        },
        boost::posix_time::milliseconds(kExpiryTimerMilliseconds), false);
    m_expiryTimer->Start();
}

void ControlCenterIPCImplementation::ExpireRequests()
{
    const auto now = Now();
    const auto accounts = TakeExpired(m_accountRequestsMutex, m_accountRequests, now);
    const auto keys = TakeExpired(m_keyRequestsMutex, m_keyRequests, now);
    const auto flags = TakeExpired(m_flagsRequestsMutex, m_flagsRequests, now);
    LogExpired(L"account-information", accounts.size());
    LogExpired(L"key", keys.size());
    LogExpired(L"flags", flags.size());
    for (const AccountInfoHandler& handler : accounts)
    {
        if (handler)
        {
            handler(std::make_shared<AccountInfo>(), false);
        }
    }
    for (const KeyHandler& handler : keys)
    {
        if (handler)
        {
            handler(nullptr);
        }
    }
    for (const FlagsHandler& handler : flags)
    {
        if (handler)
        {
            handler(0);
        }
    }
}

std::uint32_t ControlCenterIPCImplementation::Send(BCommand& command, bool onlyToKnown)
{
    if (m_sender)
    {
        return m_sender(command, onlyToKnown);
    }
    const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint();
    return endpoint ? endpoint->SendCommand(command, kServiceMask, nullptr, 0, onlyToKnown) : 0;
}

bool ControlCenterIPCImplementation::SendWithCallback(BCommand& message, std::uint32_t callbackID)
{
    if (Send(message, true) != 0)
    {
        return true;
    }
    if (callbackID != 0)
    {
        InvokeSendCallback(callbackID, MakeErrorCode(kIpcNotAvailable), BCommand());
    }
    return false;
}

boost::signals2::connection ControlCenterIPCImplementation::RegisterCommandCallback(
    std::uint32_t commandClass, std::uint8_t commandType, CallbackHandler handler)
{
    const CallbackKey key{commandClass, commandType, NewGuid()};
    boost::signals2::connection connection;
    {
        std::lock_guard<std::mutex> lock(m_signalsMutex);
        auto& signal = m_signals->byKey[key];
        if (!signal)
        {
            signal = std::make_shared<Signals::Signal>();
        }
        connection = signal->connect(std::move(handler));
    }
    BCommand message = Message(RegisterCallbackFunction);
    message.AddParamUInt(register_callback::kCommandClass, commandClass);
    message.AddParam(register_callback::kCommandType, &commandType, 1);
    AddGuid(message, register_callback::kKey, key.guid);
    Send(message, false);
    return connection;
}

void ControlCenterIPCImplementation::SendAccountCommand(std::uint32_t number,
                                                        const BCommand& command,
                                                        SendHandler handler,
                                                        std::shared_ptr<AccountInfo> account)
{
    BCommand message = Message(SendAccountCommandFunction);
    message.AddParamUInt(send_account_command::kNumber, number);
    message.AddParam(send_account_command::kCommand, command.Serialize());
    const std::uint32_t callbackID = handler ? RegisterSendCallback(std::move(handler)) : 0;
    if (callbackID != 0)
    {
        message.AddParamUInt(send_account_command::kCallbackID, callbackID);
    }
    if (account)
    {
        message.AddParam(send_account_command::kAccount, account->Serialize());
    }
    SendWithCallback(message, callbackID);
}

void ControlCenterIPCImplementation::SendAccountCommandEx(std::uint32_t number,
                                                          const BCommand& command,
                                                          SendHandler handler,
                                                          std::uint32_t secondNumber,
                                                          std::shared_ptr<AccountInfo> account)
{
    BCommand message = Message(SendAccountCommandExFunction);
    message.AddParamUInt(send_account_command::kNumber, number);
    message.AddParam(send_account_command::kCommand, command.Serialize());
    const std::uint32_t callbackID = handler ? RegisterSendCallback(std::move(handler)) : 0;
    if (callbackID != 0)
    {
        message.AddParamUInt(send_account_command::kCallbackID, callbackID);
    }
    message.AddParamUInt(send_account_command::kExSecondNumber, secondNumber);
    if (account)
    {
        message.AddParam(send_account_command::kExAccount, account->Serialize());
    }
    SendWithCallback(message, callbackID);
}

void ControlCenterIPCImplementation::SendAccountCommandWithReply(
    std::uint32_t number, const BCommand& command, std::shared_ptr<AccountInfo> account,
    AccountInfoHandler accountHandler, SendHandler sendHandler)
{
    BCommand message = Message(SendAccountCommandWithReplyFunction);
    message.AddParamUInt(send_account_command::kNumber, number);
    message.AddParam(send_account_command::kCommand, command.Serialize());
    message.AddParam(send_account_command::kWithReplyAccount,
                     account ? account->Serialize() : AccountInfo().Serialize());
    const std::uint32_t callbackID = sendHandler ? RegisterSendCallback(std::move(sendHandler)) : 0;
    if (callbackID != 0)
    {
        message.AddParamUInt(send_account_command::kWithReplyCallbackID, callbackID);
    }
    Guid pending{};
    if (accountHandler)
    {
        pending =
            StorePending(m_accountRequestsMutex, m_accountRequests, std::move(accountHandler));
        AddGuid(message, send_account_command::kWithReplyPending, pending);
    }
    if (SendWithCallback(message, callbackID) ||
        !message.HasParam(send_account_command::kWithReplyPending))
    {
        return;
    }
    if (const AccountInfoHandler handler =
            TakePending(m_accountRequestsMutex, m_accountRequests, pending))
    {
        handler(std::make_shared<AccountInfo>(), false);
    }
}

void ControlCenterIPCImplementation::SendCommandWithIds(std::uint32_t a, std::uint32_t b,
                                                        std::uint32_t c, const Guid& guid,
                                                        const BCommand& command,
                                                        SendHandler handler)
{
    BCommand message = Message(SendCommandWithIdsFunction);
    message.AddParam(send_with_ids::kCommand, command.Serialize());
    message.AddParamUInt(send_with_ids::kFirst, a);
    message.AddParamUInt(send_with_ids::kSecond, b);
    message.AddParamUInt(send_with_ids::kThird, c);
    AddGuid(message, send_with_ids::kGuid, guid);
    const std::uint32_t callbackID = handler ? RegisterSendCallback(std::move(handler)) : 0;
    if (callbackID != 0)
    {
        message.AddParamUInt(send_with_ids::kCallbackID, callbackID);
    }
    SendWithCallback(message, callbackID);
}

void ControlCenterIPCImplementation::SendKey(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                             std::shared_ptr<klencrypt::CryptoKey> key)
{
    BCommand message = Message(SendKeyFunction);
    message.AddParamUInt(send_key::kFirst, a);
    message.AddParamUInt(send_key::kSecond, b);
    message.AddParamUInt(send_key::kThird, c);
    if (key)
    {
        message.AddParam(send_key::kKey, key->ExportEncryptionKey());
    }
    Send(message, false);
}

void ControlCenterIPCImplementation::SendValues(std::uint32_t a, std::uint32_t b)
{
    BCommand message = Message(SendValuesFunction);
    message.AddParamUInt(send_values::kFirst, a);
    message.AddParamUInt(send_values::kSecond, b);
    Send(message, false);
}

void ControlCenterIPCImplementation::SendReset()
{
    BCommand message = Message(SendResetFunction);
    Send(message, false);
}

void ControlCenterIPCImplementation::RequestFlags(const Guid& identity, FlagsHandler handler)
{
    BCommand message = Message(FlagsFunction);
    AddGuid(message, key_or_flags::kPending,
            StorePending(m_flagsRequestsMutex, m_flagsRequests, std::move(handler)));
    AddGuid(message, key_or_flags::kIdentity, identity);
    Send(message, false);
}

void ControlCenterIPCImplementation::RequestKey(const Guid& identity, KeyHandler handler)
{
    BCommand message = Message(KeyFunction);
    AddGuid(message, key_or_flags::kPending,
            StorePending(m_keyRequestsMutex, m_keyRequests, std::move(handler)));
    AddGuid(message, key_or_flags::kIdentity, identity);
    Send(message, false);
}

// --- from the service --------------------------------------------------------

void ControlCenterIPCImplementation::HandleIpcCommand(const BCommand& command)
{
    const auto self = shared_from_this();
    const std::uint32_t function = command.GetParamUInt(managed_device::kParamFunction).second;
    switch (function)
    {
        case SendCallbackReplyFunction:
            HandleSendCallback(command);
            return;
        case CallbackDataFunction:
            HandleCallbackData(command);
            return;
        case AccountInfoReplyFunction:
            HandleAccountInfoReply(command);
            return;
        case KeyFunction:
            HandleGetKeyCallback(command);
            return;
        case FlagsFunction:
            HandleFlagsReply(command);
            return;
        default:
            Log(LogFormat(L"ControlCenterIPCImplementation: Received Unexpected packed with "
                          L"function %1%") %
                    function,
                klhelper::LogLevelError);
            return;
    }
}

void ControlCenterIPCImplementation::HandleCallbackData(const BCommand& command)
{
    CallbackData data;
    data.Deserialize(command.GetParam(callback_data::kData));
    const std::uint32_t acknowledgementID =
        command.GetParamUInt(callback_data::kAcknowledgementID).second;
    if (acknowledgementID != 0)
    {
        // The sender hears how the subscribers took the command once the
        // last of them lets go of the acknowledgement.
        const std::weak_ptr<ControlCenterIPCImplementation> weak = shared_from_this();
        data.acknowledgement = klhelper::CRCmdAck::Create(
            [weak, acknowledgementID](klhelper::CRCmdAck::TContent& content)
            {
                const auto self = weak.lock();
                if (!self)
                {
                    return;
                }
                BCommand reply = MakeSendCallbackReply(
                    acknowledgementID,
                    klrcmd::make_error_code(klrcmd::ErrorCodeOfAckResult(content.ackResult)),
                    content.payload);
                self->Send(reply, false);
            });
    }
    const Guid guid = command.GetParamGUID(callback_data::kKey).second;
    const std::shared_ptr<BCommand> keyed = data.secondCommand ? data.secondCommand : data.command;
    std::shared_ptr<Signals::Signal> signal;
    if (keyed && !(!data.secondCommand && CommandClassOf(*keyed) == kManagedDeviceCommandClass &&
                   keyed->GetCommandType() == kManagedDeviceCommandType))
    {
        const CallbackKey key{CommandClassOf(*keyed), keyed->GetCommandType(), guid};
        std::lock_guard<std::mutex> lock(m_signalsMutex);
        const auto found = m_signals->byKey.find(key);
        if (found != m_signals->byKey.end())
        {
            signal = found->second;
        }
    }
    if (signal)
    {
        (*signal)(data);
    }
}

void ControlCenterIPCImplementation::HandleAccountInfoReply(const BCommand& command)
{
    const AccountInfoHandler handler =
        TakePending(m_accountRequestsMutex, m_accountRequests,
                    command.GetParamGUID(account_reply::kPending).second);
    if (!handler)
    {
        return;
    }
    auto account = std::make_shared<AccountInfo>();
    account->Deserialize(command.GetParam(account_reply::kAccount));
    handler(account, command.GetParamBool(account_reply::kFound).second);
}

void ControlCenterIPCImplementation::HandleGetKeyCallback(const BCommand& command)
{
    const KeyHandler handler = TakePending(m_keyRequestsMutex, m_keyRequests,
                                           command.GetParamGUID(key_or_flags::kPending).second);
    if (!handler)
    {
        return;
    }
    std::shared_ptr<klencrypt::CryptoKeyRSA> key;
    if (command.HasParam(key_or_flags::kAnswer))
    {
        try
        {
            key =
                std::make_shared<klencrypt::CryptoKeyRSA>(command.GetParam(key_or_flags::kAnswer));
        }
        catch (const std::exception& error)
        {
            klhelper::LogException(
                L"ControlCenterIPCImplementation::HandleGetKeyCallback: Could not parse Key from "
                L"Command",
                error);
        }
    }
    handler(key);
}

void ControlCenterIPCImplementation::HandleFlagsReply(const BCommand& command)
{
    const FlagsHandler handler = TakePending(m_flagsRequestsMutex, m_flagsRequests,
                                             command.GetParamGUID(key_or_flags::kPending).second);
    if (handler)
    {
        handler(command.GetParamUInt(key_or_flags::kAnswer).second);
    }
}

std::shared_ptr<ControlCenterIPCImplementation> GetControlCenterIPC()
{
    // Never destroyed: its expiry timer lives on the I/O service, which may
    // be gone by the time static objects are torn down at exit.
    static const auto* const instance = new std::shared_ptr<ControlCenterIPCImplementation>(
        std::make_shared<ControlCenterIPCImplementation>());
    return *instance;
}

}  // namespace Kolmarinth_ManagedDevice
