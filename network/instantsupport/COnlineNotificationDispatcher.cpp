#include "network/instantsupport/COnlineNotificationDispatcher.h"

#include <mutex>
#include <vector>

#include <unistd.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/master/MasterMessageFields.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "network/instantsupport/InstantSupportCommandHandler.h"
#include "network/keepalive/CSendCommandToMaster.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"

namespace klnetwork
{
namespace
{
const wchar_t* const kOnDoNotify = L"Restore_Session_Do_Notify";
const wchar_t* const kOnNotifyID = L"Restore_Session_Notify_ID";
const wchar_t* const kOnToken = L"Restore_Session_Token";
const wchar_t* const kOnTokenTime = L"Restore_Session_Token_Time";
const wchar_t* const kOnOwnID = L"Restore_Session_Own_TS_ID";
const wchar_t* const kOnOSSession = L"Restore_Session_WinSession_Id";
const wchar_t* const kOnInstantSupport = L"Restore_Session_InstantSupport_Id";

std::mutex& OnDummyListMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::shared_ptr<klhelper::CProcessConnector>>& OnDummyList()
{
    static std::vector<std::shared_ptr<klhelper::CProcessConnector>> list;
    return list;
}

// The digits at `at` (exactly `width` of them) as a number; false otherwise.
bool OnDigits(const std::string& text, std::size_t at, std::size_t width, int& value)
{
    if (at + width > text.size())
    {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + width; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
        {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "YYYYMMDD" "T" "HHMMSS" with an optional fraction; not-a-date-time when
// the text is not such a time.
boost::posix_time::ptime OnParseTokenTime(const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 15 || text[8] != 'T' || !OnDigits(text, 0, 4, year) ||
        !OnDigits(text, 4, 2, month) || !OnDigits(text, 6, 2, day) || !OnDigits(text, 9, 2, hour) ||
        !OnDigits(text, 11, 2, minute) || !OnDigits(text, 13, 2, second) || hour > 23 ||
        minute > 59 || second > 59)
    {
        return boost::posix_time::not_a_date_time;
    }
    std::int64_t micro = 0;
    if (text.size() > 15)
    {
        if (text[15] != '.' && text[15] != ',')
        {
            return boost::posix_time::not_a_date_time;
        }
        std::int64_t scale = 100000;
        for (std::size_t i = 16; i < text.size(); ++i)
        {
            if (text[i] < '0' || text[i] > '9')
            {
                return boost::posix_time::not_a_date_time;
            }
            micro += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    try
    {
        return boost::posix_time::ptime(boost::gregorian::date(static_cast<unsigned short>(year),
                                                               static_cast<unsigned short>(month),
                                                               static_cast<unsigned short>(day)),
                                        boost::posix_time::time_duration(hour, minute, second) +
                                            boost::posix_time::microseconds(micro));
    }
    catch (const std::exception&)
    {
        return boost::posix_time::not_a_date_time;
    }
}

int OnIntSetting(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) ? settings.GetInt(key) : 0;
}

void OnSetSetting(klhelper::ISettings& settings, const wchar_t* key,
                  const klhelper::PropertyValue& value)
{
    settings.SetProperty(key, value, false, klhelper::ChangedByLogic);
}
}  // namespace

DummyProcessConnectorForInstantSupportRegistration::
    DummyProcessConnectorForInstantSupportRegistration(std::int32_t connectorID)
    : CProcessConnector(nullptr)
{
    SetID(connectorID);
    SetUserID(static_cast<std::int32_t>(getuid()));
}

std::shared_ptr<DummyProcessConnectorForInstantSupportRegistration>
DummyProcessConnectorForInstantSupportRegistration::Create(std::int32_t connectorID)
{
    const auto connector =
        MakeConnector<DummyProcessConnectorForInstantSupportRegistration>(connectorID);
    std::lock_guard<std::mutex> lock(OnDummyListMutex());
    OnDummyList().push_back(connector);
    return connector;
}

bool DummyProcessConnectorForInstantSupportRegistration::SendBCommand(
    const klhelper::BCommand& command)
{
    // No interface runs yet: what was meant for it is gone. Only the kind is
    // logged, since a command may carry session codes or keys.
    klhelper::Log(
        klhelper::LogFormat(L"DummyProcessConnectorForInstantSupportRegistration: "
                            L"command dropped: type %1%, class %2%") %
            static_cast<int>(command.GetCommandType()) %
            static_cast<int>(command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second),
        klhelper::LogLevelWarning);
    return true;
}

std::shared_ptr<klhelper::BCommand>
DummyProcessConnectorForInstantSupportRegistration::ReadBCommand()
{
    return nullptr;
}

void DummyProcessConnectorForInstantSupportRegistration::Stop() {}

void DummyProcessConnectorForInstantSupportRegistration::CloseConnection(EventFuncError) {}

int DummyProcessConnectorForInstantSupportRegistration::GetConnectorType() const
{
    return 0;
}

std::shared_ptr<klhelper::IOStrand> DummyProcessConnectorForInstantSupportRegistration::GetStrand()
    const
{
    return nullptr;
}

std::shared_ptr<klhelper::CProcessConnector> CreateDummyConnector(std::int32_t connectorID)
{
    return DummyProcessConnectorForInstantSupportRegistration::Create(connectorID);
}

COnlineNotificationDispatcher& COnlineNotificationDispatcher::Instance()
{
    static COnlineNotificationDispatcher instance;
    return instance;
}

COnlineNotificationDispatcher::COnlineNotificationDispatcher(Services services)
    : m_services(std::move(services))
{
}

COnlineNotificationDispatcher::Services COnlineNotificationDispatcher::Resolved() const
{
    Services services = m_services;
    if (!services.settings)
    {
        services.settings = GetSessionEnvironment().settings();
    }
    if (!services.sendToMaster)
    {
        services.sendToMaster = [](klhelper::BCommand& command, std::uint32_t ownID)
        { return CSendCommandToMaster::SendBCommandToMaster(command, ownID) != 0; };
    }
    if (!services.now)
    {
        services.now = [] { return boost::posix_time::microsec_clock::universal_time(); };
    }
    if (!services.registerInstantSupport)
    {
        services.registerInstantSupport = [](std::int32_t number)
        {
            const auto handler = InstantSupportCommandHandler::Existing();
            if (!handler)
            {
                klhelper::Log(klhelper::LogFormat(L"COnlineNotificationDispatcher::Send() Couldn't "
                                                  L"register InstantSupport-Id %1% for reconnect, "
                                                  L"InstantSupportCommandHandler is NULL") %
                                  number,
                              klhelper::LogLevelError);
                return;
            }
            klhelper::Log(klhelper::LogFormat(L"COnlineNotificationDispatcher::Send() Register "
                                              L"InstantSupport-Id %1% for reconnect") %
                              number,
                          klhelper::LogLevelInfo);
            handler->SendProviderRegistrationAfterRemoteReboot(number);
        };
    }
    return services;
}

klhelper::BCommand COnlineNotificationDispatcher::MakeOnlineNotification(std::uint32_t ownID,
                                                                         std::uint32_t partnerID)
{
    namespace message = klhelper::mastermessage;
    klhelper::BCommand command(message::kType, message::kClass, nullptr);
    command.AddParamUInt(message::kMode, 0);
    command.AddParamUInt(message::kKind, message::kKindOnline);
    command.AddParamUInt(message::kSenderMachine, ownID);
    command.AddParamUInt(message::kRecipient, partnerID);
    if (klhelper::IsEditionCustomized() || klhelper::IsEditionModule23())
    {
        const std::uint8_t one = 1;
        command.AddParam(message::kInstantSupport, &one, 1);
    }
    return command;
}

bool COnlineNotificationDispatcher::IsTokenValid(const std::wstring& tokenTime,
                                                 const boost::posix_time::ptime& now)
{
    if (tokenTime.empty())
    {
        return false;
    }
    const std::string text = klhelper::WStringToUtf8(tokenTime);
    boost::posix_time::ptime issued = OnParseTokenTime(text);
    if (issued.is_not_a_date_time())
    {
        klhelper::Log(klhelper::LogFormat(L"COnlineNotificationDispatcher::Send: Invalid token "
                                          L"time: %1%") %
                          tokenTime,
                      klhelper::LogLevelInfo);
        issued = boost::posix_time::ptime(boost::posix_time::min_date_time);
    }
    return issued + boost::posix_time::hours(1) >= now;
}

bool COnlineNotificationDispatcher::Send(bool loginRequired)
{
    const Services services = Resolved();
    if (!services.settings)
    {
        return false;
    }
    klhelper::ISettings& settings = *services.settings;
    if (loginRequired)
    {
        m_loginRequired = true;
    }
    const int clientID = OnIntSetting(settings, klhelper::BaseSettingsKeys::ClientID);
    const int storedOwnID = OnIntSetting(settings, kOnOwnID);
    const int ownID = storedOwnID != 0 ? storedOwnID : clientID;
    const int doNotify = OnIntSetting(settings, kOnDoNotify);
    const int partnerID = OnIntSetting(settings, kOnNotifyID);
    bool result = false;
    if (doNotify != 0 && partnerID != 0)
    {
        if (m_loginRequired && !settings.GetBool(MachineSettingsClientKeys::Is_Logged_In))
        {
            return false;
        }
        if (ownID == 0 || clientID == 0)
        {
            return false;
        }
        klhelper::BCommand notification = MakeOnlineNotification(
            static_cast<std::uint32_t>(ownID), static_cast<std::uint32_t>(partnerID));
        services.sendToMaster(notification, static_cast<std::uint32_t>(ownID));
        klhelper::Log(klhelper::LogFormat(L"COnlineNotificationDispatcher::Send() RestoreSession: "
                                          L"OnlineNotification was sent to %1%") %
                          partnerID,
                      klhelper::LogLevelInfo);
        const int instantSupport = OnIntSetting(settings, kOnInstantSupport);
        if (instantSupport != 0)
        {
            services.registerInstantSupport(instantSupport);
        }
        OnSetSetting(settings, kOnDoNotify, 0);
        result = true;
    }
    else
    {
        const std::wstring tokenTime =
            settings.IsPropertyRegistered(kOnTokenTime) ? settings.GetString(kOnTokenTime) : L"";
        if (partnerID == 0 || IsTokenValid(tokenTime, services.now()))
        {
            return false;
        }
        OnSetSetting(settings, kOnNotifyID, 0);
        OnSetSetting(settings, kOnToken, 0);
        OnSetSetting(settings, kOnTokenTime, std::wstring());
    }
    OnSetSetting(settings, kOnOwnID, 0);
    OnSetSetting(settings, kOnOSSession, -1);
    OnSetSetting(settings, kOnInstantSupport, 0);
    return result;
}

void COnlineNotificationDispatcher::StartWatchingLogin(klhelper::ISettings& settings)
{
    if (!settings.IsPropertyRegistered(MachineSettingsClientKeys::Is_Logged_In))
    {
        return;
    }
    // The store reports the new value only; every change counts.
    m_login = settings.ConnectValueChanged(
        MachineSettingsClientKeys::Is_Logged_In,
        [this](const std::wstring&, const klhelper::PropertyValue&) { LoginChanged(); });
}

void COnlineNotificationDispatcher::LoginChanged()
{
    const Services services = Resolved();
    if (!services.settings)
    {
        return;
    }
    klhelper::ISettings& settings = *services.settings;
    const int storedOwnID = OnIntSetting(settings, kOnOwnID);
    if (!settings.GetBool(MachineSettingsClientKeys::Is_Logged_In))
    {
        return;
    }
    if (storedOwnID != 0 &&
        storedOwnID != OnIntSetting(settings, klhelper::BaseSettingsKeys::ClientID))
    {
        return;
    }
    Send(false);
}

}  // namespace klnetwork
