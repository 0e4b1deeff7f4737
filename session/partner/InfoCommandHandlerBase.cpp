#include "session/partner/InfoCommandHandlerBase.h"

#include <boost/signals2/signal.hpp>

#include "core/wire/BCommand.h"
#include "session/channel/CGeneralSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/helpers/WindowsSessionStateManager.h"

namespace klshared
{
namespace
{

// The parameters of the partner's connection-information command.
enum InfoParameter : std::uint8_t
{
    ParamClientID = 0,
    ParamUserName = 5,
    ParamVersion = 13,
    ParamOS = 19,
    ParamTextMarker = 26,
    ParamText27 = 27,
    ParamText28 = 28,
    ParamCapability29 = 29,
    ParamCapability30 = 30,
    ParamCapability31 = 31,
    ParamLogonState = 41,
    ParamLockState = 42,
    ParamServerClientID = 45,
    ParamMultiUser = 46,
    ParamCapability47 = 47,
    ParamLevel = 58,
    ParamFirstOfPair = 61,
    ParamSecondOfPair = 62,
    ParamValue71 = 71,
    ParamUpdateVersion = 72,
    ParamWidth = 75,
    ParamHeight = 76,
};

// A text parameter counts only when it is a well-formed text (the reader
// answers a byte length of 0 for one that is not).
bool ReadInfoText(const klhelper::BCommand& command, std::uint8_t number, std::wstring& text)
{
    if (!command.HasParam(number))
    {
        return false;
    }
    auto read = command.GetParamString(number, true);
    if (read.first == 0)
    {
        return false;
    }
    text = std::move(read.second);
    return true;
}

void ReadInfoFlag(const klhelper::BCommand& command, std::uint8_t number, bool& flag)
{
    const auto read = command.GetParamBool(number);
    if (read.first != 0)
    {
        flag = read.second;
    }
}

}  // namespace

struct InfoCommandHandlerBase::Signals
{
    boost::signals2::signal<void(std::int32_t, std::int32_t)> os;
    boost::signals2::signal<void(const std::wstring&, const std::wstring&)> version;
    boost::signals2::signal<void(const std::wstring&, const std::wstring&)> updateVersion;
    boost::signals2::signal<void(std::int32_t, std::int32_t)> logonState;
    boost::signals2::signal<void(std::int32_t, std::int32_t)> lockState;
};

InfoCommandHandlerBase::InfoCommandHandlerBase(std::shared_ptr<CConnectParam> connectParam,
                                               AllCapabilitiesQuery allCapabilitiesMode)
    : m_connectParam(std::move(connectParam)),
      m_allCapabilitiesMode(std::move(allCapabilitiesMode)),
      m_signals(std::make_unique<Signals>())
{
}

InfoCommandHandlerBase::~InfoCommandHandlerBase() = default;

template <typename Value>
Value InfoCommandHandlerBase::Read(const Value& stored) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return stored;
}

void InfoCommandHandlerBase::SetPseudoSocket(std::shared_ptr<CGeneralSocket> socket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_socket = std::move(socket);
}

template <typename Value, typename Signal>
void InfoCommandHandlerBase::SetObserved(Value& stored, const Value& value, Signal& changed)
{
    Value old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = stored;
        stored = value;
    }
    changed(old, value);
}

void InfoCommandHandlerBase::ProcessInfoCommand(const klhelper::BCommand& command)
{
    std::shared_ptr<CGeneralSocket> socket;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        socket = m_socket;
    }
    if (!m_connectParam || !socket)
    {
        return;
    }

    const auto clientID = command.GetParamUInt(ParamClientID);
    if (clientID.first != 0)
    {
        m_connectParam->partnerID = clientID.second;
        if (clientID.second == kSpecialPartnerID)
        {
            socket->SetSessionValue(kSpecialPartnerSessionValue, 1);
        }
    }
    TakeOverPartner(command);

    const auto os = command.GetParamInt(ParamOS);
    if (os.first != 0)
    {
        SetObserved(m_os, os.second, m_signals->os);
    }
    std::wstring text;
    if (ReadInfoText(command, ParamVersion, text))
    {
        SetObserved(m_version, text, m_signals->version);
    }
    if (ReadInfoText(command, ParamUpdateVersion, text))
    {
        SetObserved(m_updateVersion, text, m_signals->updateVersion);
    }
    TakeOverFlags(command);

    const auto logon = command.GetParamInt(ParamLogonState);
    if (logon.first != 0)
    {
        SetObserved(m_logonState, logon.second, m_signals->logonState);
    }
    const auto locked = command.GetParamInt(ParamLockState);
    if (locked.first != 0)
    {
        SetObserved(m_lockState, locked.second, m_signals->lockState);
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    const auto value71 = command.GetParamInt(ParamValue71);
    if (value71.first != 0)
    {
        m_value71 = value71.second;
    }
    ReadInfoFlag(command, ParamCapability47, m_capability47);
    const auto width = command.GetParamInt(ParamWidth);
    if (width.first != 0)
    {
        m_width = width.second;
    }
    const auto height = command.GetParamInt(ParamHeight);
    if (height.first != 0)
    {
        m_height = height.second;
    }
}

// The partner's identity in the connect parameters, and the two texts.
void InfoCommandHandlerBase::TakeOverPartner(const klhelper::BCommand& command)
{
    const auto serverClientID = command.GetParamUInt(ParamServerClientID);
    if (serverClientID.first != 0)
    {
        m_connectParam->historyValue1 = serverClientID.second;
    }
    ReadInfoFlag(command, ParamMultiUser, m_connectParam->historyFlag);

    const bool hasMarker = command.GetParamInt(ParamTextMarker).first != 0;
    std::wstring text27;
    std::wstring text28;
    std::wstring userName;
    const bool has27 = ReadInfoText(command, ParamText27, text27);
    const bool has28 = ReadInfoText(command, ParamText28, text28);
    const bool hasUserName = ReadInfoText(command, ParamUserName, userName);
    if (hasMarker || has27)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text27 = text27;
        m_text28 = text28;
    }
    if (has28)
    {
        m_connectParam->partnerName = text28;
    }
    else if (hasUserName)
    {
        m_connectParam->partnerName = userName;
    }
}

void InfoCommandHandlerBase::TakeOverFlags(const klhelper::BCommand& command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ReadInfoFlag(command, ParamCapability29, m_capability29);
    ReadInfoFlag(command, ParamCapability30, m_capability30);
    ReadInfoFlag(command, ParamCapability31, m_capability31);

    const auto level = command.GetParamInt(ParamLevel);
    if (level.first != 0)
    {
        m_aboveZero = level.second > 0;
        m_equalsOne = level.second == 1;
    }

    // Unlike the other values, the pair does not outlive a command that
    // lacks one of its halves.
    const auto first = command.GetParamInt(ParamFirstOfPair);
    const auto second = command.GetParamInt(ParamSecondOfPair);
    if (first.first != 0 && second.first != 0)
    {
        m_value61 = first.second;
        m_value62 = second.second;
    }
    else
    {
        m_value61 = -1;
        m_value62 = -1;
    }
}

void InfoCommandHandlerBase::SetPartnerSessionEvent(int event)
{
    namespace e = windowssessionevent;
    using Events = WindowsSessionStateManager;
    switch (event)
    {
        case Events::SessionLogon:
            SetObserved(m_logonState, std::int32_t{e::LoggedOnOrLocked}, m_signals->logonState);
            break;
        case Events::SessionLogoff:
            SetObserved(m_logonState, std::int32_t{e::LoggedOffOrUnlocked}, m_signals->logonState);
            break;
        case Events::SessionLock:
            SetObserved(m_lockState, std::int32_t{e::LoggedOnOrLocked}, m_signals->lockState);
            break;
        case Events::SessionUnlock:
            SetObserved(m_lockState, std::int32_t{e::LoggedOffOrUnlocked}, m_signals->lockState);
            break;
        default:
            break;
    }
}

bool InfoCommandHandlerBase::AllCapabilities() const
{
    return m_allCapabilitiesMode && m_allCapabilitiesMode();
}

// The manager is asked outside the mutex: it takes locks of its own.
bool InfoCommandHandlerBase::HasCapability29() const
{
    return AllCapabilities() || Read(m_capability29);
}

bool InfoCommandHandlerBase::HasCapability30() const
{
    return AllCapabilities() || Read(m_capability30);
}

bool InfoCommandHandlerBase::HasCapability31() const
{
    return AllCapabilities() || Read(m_capability31);
}

bool InfoCommandHandlerBase::HasCapability47() const
{
    return AllCapabilities() || Read(m_capability47);
}

std::int32_t InfoCommandHandlerBase::GetOS() const
{
    return Read(m_os);
}

std::wstring InfoCommandHandlerBase::GetVersion() const
{
    return Read(m_version);
}

std::wstring InfoCommandHandlerBase::GetUpdateVersion() const
{
    return Read(m_updateVersion);
}

std::wstring InfoCommandHandlerBase::GetText27() const
{
    return Read(m_text27);
}

std::wstring InfoCommandHandlerBase::GetText28() const
{
    return Read(m_text28);
}

std::int32_t InfoCommandHandlerBase::GetLogonState() const
{
    return Read(m_logonState);
}

std::int32_t InfoCommandHandlerBase::GetLockState() const
{
    return Read(m_lockState);
}

std::pair<std::int32_t, std::int32_t> InfoCommandHandlerBase::GetSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_width, m_height};
}

bool InfoCommandHandlerBase::GetAboveZeroFlag() const
{
    return Read(m_aboveZero);
}

bool InfoCommandHandlerBase::GetEqualsOneFlag() const
{
    return Read(m_equalsOne);
}

std::pair<std::int32_t, std::int32_t> InfoCommandHandlerBase::GetPair6162() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_value61, m_value62};
}

std::int32_t InfoCommandHandlerBase::GetValue71() const
{
    return Read(m_value71);
}

namespace
{

// Connects at the back, then tells everyone connected the present value.
template <typename Signal, typename Slot, typename Value>
boost::signals2::connection ConnectAndReplay(Signal& signal, const Slot& slot, const Value& now)
{
    boost::signals2::connection connection = signal.connect(slot, boost::signals2::at_back);
    signal(now, now);
    return connection;
}

}  // namespace

boost::signals2::connection InfoCommandHandlerBase::ConnectOSChanged(const IntSlot& slot)
{
    return ConnectAndReplay(m_signals->os, slot, GetOS());
}

boost::signals2::connection InfoCommandHandlerBase::ConnectVersionChanged(const TextSlot& slot)
{
    return ConnectAndReplay(m_signals->version, slot, GetVersion());
}

boost::signals2::connection InfoCommandHandlerBase::ConnectUpdateVersionChanged(
    const TextSlot& slot)
{
    return ConnectAndReplay(m_signals->updateVersion, slot, GetUpdateVersion());
}

boost::signals2::connection InfoCommandHandlerBase::ConnectLogonStateChanged(const IntSlot& slot)
{
    return ConnectAndReplay(m_signals->logonState, slot, GetLogonState());
}

boost::signals2::connection InfoCommandHandlerBase::ConnectLockStateChanged(const IntSlot& slot)
{
    return ConnectAndReplay(m_signals->lockState, slot, GetLockState());
}

}  // namespace klshared
