#include "network/sessions/members/KLConsoleHandler.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/logging/Logging.h"
#include "core/text/JsonEscape.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/ConsoleReportNotice.h"
#include "network/instantsupport/InstantSupportSessionRecord.h"
#include "network/keepalive/CKeepAliveClientClient.h"
#include "network/keepalive/CSendCommandToMaster.h"
#include "network/routerclock/KLRouterClock.h"
#include "network/securenetwork/neighbours/MeetingAuthenticationSender.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/ConsoleLogCommands.h"
#include "network/sessions/registry/SessionSetup.h"
#include "settings/classes/AsioSettings.h"
#include "transport/base/TransportSettings.h"

namespace klnetwork
{
namespace
{

using klhelper::Log;
using klhelper::LogFormat;

constexpr std::uint8_t kConsoleRequestClass = 8;
constexpr std::uint8_t kMasterRecordClass = 3;

// The ISO form of the date and time library: "not-a-date-time" for the
// invalid time, which the console reads as such.
std::string ConsoleTime(const boost::posix_time::ptime& time)
{
    return boost::posix_time::to_iso_string(time);
}

void AddUtf8(klhelper::BCommand& command, std::uint8_t number, const std::string& text)
{
    command.AddParam(number, text);
}

// The instant-support answer's two values name the account and company the
// session belongs to.
void TakeInstantSupportOwner(const KLSessionInformation& session, std::uint32_t& accountID,
                             std::uint32_t& companyID)
{
    const InstantSupportSessionData* data =
        session.setup ? &session.setup->instantSupport : nullptr;
    if (data && data->secondValue != 0)
    {
        if (data->secondValue != companyID)
        {
            companyID = data->secondValue;
            accountID = data->firstValue;
        }
        else if (accountID == 0)
        {
            accountID = data->firstValue;
        }
    }
}

}  // namespace

boost::posix_time::ptime KLConsoleHandler::GetCurrentRouterTime()
{
    std::wstring error = L"R-Time invalid.";
    boost::posix_time::ptime time(boost::posix_time::not_a_date_time);
    const auto client = CKeepAliveClientClient::GetClientInstance();
    if (!client)
    {
        error = L"KA invalid.";
    }
    else if (const auto clock = client->GetRouterClock())
    {
        time = clock->GetTime();
    }
    else
    {
        error = L"R-Clock invalid.";
    }
    if (time.is_special())
    {
        time = boost::posix_time::second_clock::universal_time();
        Log(LogFormat(L"KLConsoleHandler::GetCurrentRouterTime(): Could not get time from router "
                      L"clock, error %1%") %
                error,
            klhelper::LogLevelWarning);
    }
    return time;
}

void KLConsoleHandler::Received_Session_KLConsole(const klhelper::BCommand& command)
{
    const std::uint32_t type = command.GetParamUInt(klhelper::consolereport::kKind).second;
    std::uint32_t accountID = command.GetParamUInt(klhelper::consolereport::kAccount).second;
    std::uint32_t companyID = command.GetParamUInt(klhelper::consolereport::kCompany).second;
    const std::wstring clientGuid =
        command.GetParamString(klhelper::consolereport::kClientGuid).second;
    const std::wstring userText = command.GetParamString(klhelper::consolereport::kUserText).second;

    std::string extraClientData = m_extraClientData;
    switch (type)
    {
        case 1:
        case 2:
        case 12:
            extraClientData = klhelper::WStringToUtf8(
                L"{\"LocalSystemUser\":\"" + klhelper::EscapeJsonString(userText, false) + L"\"}");
            m_sessionReporting = true;
            break;
        case 11:
        {
            TakeInstantSupportOwner(GetSession(), accountID, companyID);
            extraClientData = InstantSupportSessionRecord(&GetSession()).ToJson(userText);
            if (companyID != 0)
            {
                m_sessionReporting = true;
            }
            break;
        }
        default:
            break;
    }
    if (!m_sessionReporting)
    {
        return;
    }
    m_accountID = accountID;
    m_companyID = companyID;
    m_startTime = GetCurrentRouterTime();
    m_type = static_cast<std::int32_t>(type);
    m_clientGuid = clientGuid;
    m_extraClientData = extraClientData;

    SendConsoleLogRequest();
}

void KLConsoleHandler::SendConsoleLogRequest()
{
    klhelper::BCommand request(kLogRequestType, kConsoleRequestClass, nullptr);
    request.AddParamUInt(consolelog::kRequestAccount, m_accountID);
    request.AddParamUInt(consolelog::kRequestCompany, m_companyID);
    request.AddParamUInt(consolelog::kRequestKind, static_cast<std::uint32_t>(m_type));
    AddUtf8(request, consolelog::kRequestClientGuid, klhelper::WStringToUtf8(m_clientGuid));
    AddUtf8(request, consolelog::kRequestClientData, m_extraClientData);
    KLSessionInformation& session = GetSession();
    if (session.meetingAuthenticationSender)
    {
        session.meetingAuthenticationSender->Send(request);
    }
    else
    {
        Log(LogFormat(L"KLConsoleHandler[%1%]::Received_Session_KLConsole(): no sender for the "
                      L"console log request") %
                session.logNumber,
            klhelper::LogLevelWarning);
    }
    const std::uint32_t connectionNumber = session.setup ? session.setup->GetConnectionNumber() : 0;
    const std::uint64_t transportNumber = session.setup ? session.setup->transportNumber : 0;
    Log(LogFormat(L"KLConsoleHandler[%1%]::Received_Session_KLConsole(): KLSession %2% should be "
                  L"logged in KLConsole. AccountID: %3% CompanyID: %4% Type: %5% "
                  L"AdditionalClientData: %6%") %
            transportNumber % connectionNumber % m_accountID % m_companyID % m_type %
            klhelper::Utf8ToWString(m_extraClientData),
        klhelper::LogLevelInfo);
}

void KLConsoleHandler::Received_KLConsoleLogSessionResponse(const klhelper::BCommand& command)
{
    m_sessionGuid =
        klhelper::Utf8ToWString(command.GetParamStringA(consolelog::kAnswerSessionGuid).second);
    const std::uint64_t transportNumber =
        GetSession().setup ? GetSession().setup->transportNumber : 0;
    Log(LogFormat(L"KLConsoleHandler[%1%]::Received_KLConsoleLogSessionResponse(): SessionGUID "
                  L"%2% ClientGUID %3%") %
            transportNumber % m_sessionGuid % m_clientGuid,
        klhelper::LogLevelInfo);
}

void KLConsoleHandler::OnSessionEnded()
{
    if (!m_sessionReporting)
    {
        return;
    }
    const KLSessionInformation& session = GetSession();
    klhelper::BCommand record(kSessionRecordType, kMasterRecordClass, nullptr);
    record.AddParamUInt(consolelog::kRecordAccount, m_accountID);
    record.AddParamUInt(consolelog::kRecordCompany, m_companyID);
    record.AddParamUInt(consolelog::kRecordLocalEndpoint,
                        session.setup ? session.setup->localEndpoint : 0);
    record.AddParamUInt(consolelog::kRecordPartner, session.partnerID2);
    record.AddParamUInt(consolelog::kRecordKind, static_cast<std::uint32_t>(m_type));
    AddUtf8(record, consolelog::kRecordStart, ConsoleTime(m_startTime));
    AddUtf8(record, consolelog::kRecordEnd, ConsoleTime(GetCurrentRouterTime()));
    AddUtf8(record, consolelog::kRecordClientGuid, klhelper::WStringToUtf8(m_clientGuid));
    AddUtf8(record, consolelog::kRecordClientData, m_extraClientData);
    const auto settings = klasiolib::GetTransportSettings();
    if (!settings)
    {
        Log(L"KLConsoleHandler::OnSessionEnded(): no settings, the console record is lost",
            klhelper::LogLevelWarning);
        return;
    }
    if (CSendCommandToMaster::SendBCommandToMaster(
            *settings, record, static_cast<std::uint32_t>(settings->GetInt(L"ClientID"))) == 0)
    {
        Log(L"KLConsoleHandler::OnSessionEnded(): the console record could not be sent",
            klhelper::LogLevelWarning);
    }
}

}  // namespace klnetwork
