#include "ipc/manageddevice/ControlCenterIPCImplementation.h"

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

enum Function : std::uint32_t
{
    RegisterCallbackFunction = 1,
    SendKeyFunction = 2,
    SendAccountCommandFunction = 3,
    SendAccountCommandExFunction = 4,
    SendCallbackReplyFunction = 5,
    CallbackDataFunction = 6,
    SendValuesFunction = 7,
    SendResetFunction = 8,
    SendAccountCommandWithReplyFunction = 9,
    AccountInfoReplyFunction = 10,
    SendCommandWithIdsFunction = 11,
    KeyFunction = 12,
    FlagsFunction = 13
};

BCommand Message(Function function)
{
    BCommand message(kManagedDeviceType, klhelper::ipclink::ClassControl, nullptr);
    message.AddParamUInt(1, function);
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
    record.AddParamUInt(1, accountID);
    record.AddParamUInt(2, secondAccountNumber);
    AddGuid(record, 3, guid);
    if (!accountData.Empty())
    {
        record.AddParam(4, accountData);
    }
    if (signatureKey)
    {
        record.AddParam(5, signatureKey->ExportFullKey());
    }
    record.AddParamUInt(6, number6);
    if (macKey)
    {
        record.AddParam(7, macKey->ExportFullKey());
    }
    if (!data8.Empty())
    {
        record.AddParam(8, data8);
    }
    if (!data9.Empty())
    {
        record.AddParam(9, data9);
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
    accountID = record.GetParamUInt(1).second;
    secondAccountNumber = record.GetParamUInt(2).second;
    guid = record.GetParamGUID(3).second;
    accountData = record.GetParam(4);
    number6 = record.GetParamUInt(6).second;
    signatureKey.reset();
    if (record.HasParam(5))
    {
        try
        {
            signatureKey = std::make_shared<klencrypt::CryptoKeyRSA>(record.GetParam(5));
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
    const ByteArrayTuple mac = record.GetParam(7);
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
    data8 = record.GetParam(8);
    data9 = record.GetParam(9);
}

void ControlCenterImplementationInterface::CallbackData::Deserialize(const ByteArrayTuple& bytes)
{
    try
    {
        BCommand record;
        record.Deserialize(bytes);
        std::shared_ptr<BCommand> first;
        std::shared_ptr<BCommand> second;
        if (record.HasParam(2))
        {
            first = std::make_shared<BCommand>();
            first->Deserialize(record.GetParam(2));
        }
        if (record.HasParam(4))
        {
            second = std::make_shared<BCommand>();
            second->Deserialize(record.GetParam(4));
        }
        command = first;
        secondCommand = second;
        number1 = record.GetParamUInt(1).second;
        senderID = record.GetParamUInt(3).second;
        guid = record.GetParamGUID(5).second;
        number6 = record.GetParamUInt(6).second;
        accountID = record.GetParamUInt(7).second;
        number8 = record.GetParamUInt(8).second;
        number9 = record.GetParamUInt(9).second;
        number10 = record.GetParamUInt(10).second;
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
    message.AddParamUInt(2, id);
    message.AddParamUInt(3, static_cast<std::uint32_t>(error.value()));
    if (error.value() != 0)
    {
        message.AddParam(4, klhelper::Utf8ToWString(error.category().name()));
    }
    if (!reply.Empty())
    {
        message.AddParam(5, reply);
    }
    return message;
}

void ControlCenterIPCbase::HandleSendCallback(const BCommand& command)
{
    BCommand reply;
    if (command.HasParam(5))
    {
        try
        {
            reply.Deserialize(command.GetParam(5));
        }
        catch (const klhelper::CException&)
        {
            Log(L"ControlCenterIPCbase::HandleSendCallback(): Could not deserialize innerBcmd",
                klhelper::LogLevelError);
            return;
        }
    }
    boost::system::error_code error;
    const std::uint32_t value = command.GetParamUInt(3).second;
    if (value != 0)
    {
        try
        {
            error = klclientbase::ErrorCodeFromCategoryName(
                klhelper::ToUtf8(command.GetParamString(4).second), static_cast<int>(value));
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
    InvokeSendCallback(command.GetParamUInt(2).second, error, reply);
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
    message.AddParamUInt(2, commandClass);
    message.AddParam(3, &commandType, 1);
    AddGuid(message, 4, key.guid);
    Send(message, false);
    return connection;
}

void ControlCenterIPCImplementation::SendAccountCommand(std::uint32_t number,
                                                        const BCommand& command,
                                                        SendHandler handler,
                                                        std::shared_ptr<AccountInfo> account)
{
    BCommand message = Message(SendAccountCommandFunction);
    message.AddParamUInt(2, number);
    message.AddParam(3, command.Serialize());
    const std::uint32_t callbackID = handler ? RegisterSendCallback(std::move(handler)) : 0;
    if (callbackID != 0)
    {
        message.AddParamUInt(4, callbackID);
    }
    if (account)
    {
        message.AddParam(5, account->Serialize());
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
    message.AddParamUInt(2, number);
    message.AddParam(3, command.Serialize());
    const std::uint32_t callbackID = handler ? RegisterSendCallback(std::move(handler)) : 0;
    if (callbackID != 0)
    {
        message.AddParamUInt(4, callbackID);
    }
    message.AddParamUInt(5, secondNumber);
    if (account)
    {
        message.AddParam(6, account->Serialize());
    }
    SendWithCallback(message, callbackID);
}

void ControlCenterIPCImplementation::SendAccountCommandWithReply(
    std::uint32_t number, const BCommand& command, std::shared_ptr<AccountInfo> account,
    AccountInfoHandler accountHandler, SendHandler sendHandler)
{
    BCommand message = Message(SendAccountCommandWithReplyFunction);
    message.AddParamUInt(2, number);
    message.AddParam(3, command.Serialize());
    message.AddParam(4, account ? account->Serialize() : AccountInfo().Serialize());
    const std::uint32_t callbackID = sendHandler ? RegisterSendCallback(std::move(sendHandler)) : 0;
    if (callbackID != 0)
    {
        message.AddParamUInt(5, callbackID);
    }
    Guid pending{};
    if (accountHandler)
    {
        pending =
            StorePending(m_accountRequestsMutex, m_accountRequests, std::move(accountHandler));
        AddGuid(message, 6, pending);
    }
    if (SendWithCallback(message, callbackID) || !message.HasParam(6))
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
    message.AddParam(2, command.Serialize());
    message.AddParamUInt(3, a);
    message.AddParamUInt(4, b);
    message.AddParamUInt(5, c);
    AddGuid(message, 6, guid);
    const std::uint32_t callbackID = handler ? RegisterSendCallback(std::move(handler)) : 0;
    if (callbackID != 0)
    {
        message.AddParamUInt(7, callbackID);
    }
    SendWithCallback(message, callbackID);
}

void ControlCenterIPCImplementation::SendKey(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                             std::shared_ptr<klencrypt::CryptoKey> key)
{
    BCommand message = Message(SendKeyFunction);
    message.AddParamUInt(2, a);
    message.AddParamUInt(3, b);
    message.AddParamUInt(4, c);
    if (key)
    {
        message.AddParam(5, key->ExportEncryptionKey());
    }
    Send(message, false);
}

void ControlCenterIPCImplementation::SendValues(std::uint32_t a, std::uint32_t b)
{
    BCommand message = Message(SendValuesFunction);
    message.AddParamUInt(2, a);
    message.AddParamUInt(3, b);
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
    AddGuid(message, 2, StorePending(m_flagsRequestsMutex, m_flagsRequests, std::move(handler)));
    AddGuid(message, 3, identity);
    Send(message, false);
}

void ControlCenterIPCImplementation::RequestKey(const Guid& identity, KeyHandler handler)
{
    BCommand message = Message(KeyFunction);
    AddGuid(message, 2, StorePending(m_keyRequestsMutex, m_keyRequests, std::move(handler)));
    AddGuid(message, 3, identity);
    Send(message, false);
}

// --- from the service --------------------------------------------------------

void ControlCenterIPCImplementation::HandleIpcCommand(const BCommand& command)
{
    const auto self = shared_from_this();
    const std::uint32_t function = command.GetParamUInt(1).second;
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
    data.Deserialize(command.GetParam(2));
    const std::uint32_t acknowledgementID = command.GetParamUInt(3).second;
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
    const Guid guid = command.GetParamGUID(4).second;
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
        TakePending(m_accountRequestsMutex, m_accountRequests, command.GetParamGUID(3).second);
    if (!handler)
    {
        return;
    }
    auto account = std::make_shared<AccountInfo>();
    account->Deserialize(command.GetParam(2));
    handler(account, command.GetParamBool(4).second);
}

void ControlCenterIPCImplementation::HandleGetKeyCallback(const BCommand& command)
{
    const KeyHandler handler =
        TakePending(m_keyRequestsMutex, m_keyRequests, command.GetParamGUID(2).second);
    if (!handler)
    {
        return;
    }
    std::shared_ptr<klencrypt::CryptoKeyRSA> key;
    if (command.HasParam(4))
    {
        try
        {
            key = std::make_shared<klencrypt::CryptoKeyRSA>(command.GetParam(4));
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
    const FlagsHandler handler =
        TakePending(m_flagsRequestsMutex, m_flagsRequests, command.GetParamGUID(2).second);
    if (handler)
    {
        handler(command.GetParamUInt(4).second);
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
