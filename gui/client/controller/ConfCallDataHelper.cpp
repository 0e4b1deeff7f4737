#include "gui/client/controller/ConfCallDataHelper.h"

#include <exception>
#include <utility>

#include <boost/format.hpp>

#include "app/text/LocaleDialCode.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/DialInCountryNames.h"
#include "gui/widgets/audioconference/DialInText.h"
#include "session/connect/ConferencePhoneNumberWire.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{

namespace
{

using klhelper::BCommand;
using Endpoint = klshared::ISettingsIpcEndpoint;

constexpr std::uint8_t kParamConfCallRequestKind = 3;
constexpr std::uint8_t kParamAnsweredTelephoneList = 1;
constexpr std::uint8_t kParamAnsweredSessionNumber = 2;

void LogConfCallError(const std::exception& error)
{
    klhelper::Log(
        klhelper::LogFormat(L"ConfCallDataHelper: %1%") % klhelper::Utf8ToWString(error.what()),
        klhelper::LogLevelError);
}

std::wstring FormatConfCallNote(const std::wstring& pattern, const std::wstring& value)
{
    return (boost::wformat(pattern) % value).str();
}

}  // namespace

std::shared_ptr<ConfCallDataHelper> ConfCallDataHelper::Create(Services services)
{
    return std::make_shared<ConfCallDataHelper>(PrivateTag{}, std::move(services));
}

ConfCallDataHelper::ConfCallDataHelper(PrivateTag, Services services)
    : m_services(std::move(services)), m_countryNames(LocalisedDialInCountryNames())
{
}

std::int64_t ConfCallDataHelper::Now() const
{
    if (m_services.clock)
    {
        return m_services.clock();
    }
    return static_cast<std::int64_t>(klhelper::GetTickCount() / 1000);
}

void ConfCallDataHelper::StartRequests()
{
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        if (!m_dialInText.empty())
        {
            return;
        }
    }
    const auto settings = klshared::GetUserSettings();
    if (!settings || !settings->GetBool(L"Is_Logged_In"))
    {
        return;
    }
    RequestSessionNumber(nullptr);
    RequestPhoneList(nullptr);
}

void ConfCallDataHelper::RequestSessionNumber(SessionNumberCallback callback)
{
    const std::wstring cached = m_sessionNumber.Refresh(std::move(callback), Now());
    if (!cached.empty())
    {
        DeliverSessionNumber(cached);
        return;
    }
    if (m_sessionNumberInFlight.exchange(true))
    {
        return;
    }
    SendRequest(Kind::SessionNumber);
    if (m_services.incomingSessions)
    {
        m_services.incomingSessions(kIncomingSessionParameter, 1);
    }
    else
    {
        klhelper::Log(
            L"ConfCallDataHelper: no incoming-session manager to tell about the "
            L"session number request",
            klhelper::LogLevelWarning);
    }
}

void ConfCallDataHelper::RequestPhoneList(TelephoneListCallback callback)
{
    const TelephoneList cached = m_list.Refresh(std::move(callback), Now());
    if (!cached.empty())
    {
        DeliverPhoneList(cached);
        return;
    }
    if (m_listInFlight.exchange(true))
    {
        return;
    }
    SendRequest(Kind::TelephoneList);
}

void ConfCallDataHelper::SetDataMissingCallback(DataMissingCallback callback)
{
    std::lock_guard<std::mutex> lock(m_readyMutex);
    m_dataMissingCallback = std::move(callback);
}

void ConfCallDataHelper::SendRequest(Kind kind)
{
    BCommand command(kRequestType, kRequestClass, nullptr);
    command.AddParamUInt(kParamConfCallRequestKind, kind == Kind::SessionNumber
                                                        ? kRequestSessionNumber
                                                        : kRequestTelephoneList);
    const std::weak_ptr<ConfCallDataHelper> weak = weak_from_this();
    auto answered = [weak, kind](const BCommand& answer, Endpoint::ResponseResult result)
    {
        const std::shared_ptr<ConfCallDataHelper> self = weak.lock();
        if (!self)
        {
            return;
        }
        const bool failed = result != Endpoint::ResponseAnswered;
        if (kind == Kind::SessionNumber)
        {
            self->OnSessionNumberAnswer(answer, failed);
        }
        else
        {
            self->OnTelephoneListAnswer(answer, failed);
        }
    };
    const std::shared_ptr<Endpoint> endpoint = klshared::GetSettingsIpcEndpoint();
    if (!endpoint)
    {
        klhelper::Log(L"ConfCallDataHelper: no link to the network side for the request",
                      klhelper::LogLevelWarning);
        answered(BCommand(), Endpoint::ResponseCancelled);
        return;
    }
    endpoint->SendCommandWithResponse(command, Endpoint::kServiceProcessType, std::move(answered),
                                      kRequestTimeoutSeconds);
}

void ConfCallDataHelper::OnSessionNumberAnswer(const BCommand& answer, bool failed)
{
    m_sessionNumberInFlight = false;
    if (failed)
    {
        klhelper::Log(
            L"ConfCallDataHelper: Session number not received from master Server. "
            L"Timeout/Canceled",
            klhelper::LogLevelInfo);
        ResetData();
        return;
    }
    if (!answer.HasParam(kParamAnsweredSessionNumber))
    {
        klhelper::Log(
            L"ConfCallDataHelper: No data for session number received from master "
            L"server.",
            klhelper::LogLevelInfo);
        ResetData();
        return;
    }
    SetSessionNumber(answer.GetParamString(kParamAnsweredSessionNumber).second);
}

void ConfCallDataHelper::OnTelephoneListAnswer(const BCommand& answer, bool failed)
{
    m_listInFlight = false;
    if (failed)
    {
        klhelper::Log(
            L"ConfCallDataHelper: Telephone list not received from master Server. "
            L"Timeout/Canceled",
            klhelper::LogLevelError);
        ResetData();
        return;
    }
    TelephoneList list;
    bool present = false;
    try
    {
        present = klshared::ReadConferencePhoneListParam(answer, kParamAnsweredTelephoneList, list);
    }
    catch (const std::exception& error)
    {
        LogConfCallError(error);
        ResetData();
        return;
    }
    if (!present)
    {
        klhelper::Log(L"ConfCallDataHelper: Cannot display country names, no list receieved!",
                      klhelper::LogLevelError);
        ResetData();
        return;
    }
    SetPhoneList(std::move(list));
}

void ConfCallDataHelper::SetSessionNumber(const std::wstring& sessionNumber)
{
    m_sessionNumber.Store(sessionNumber, Now());
    DeliverSessionNumber(sessionNumber);
}

void ConfCallDataHelper::SetPhoneList(TelephoneList list)
{
    for (TelephoneEntry& entry : list)
    {
        const std::wstring name = CountryNameOfDialCode(entry.texts[TelephoneEntry::kDialCode]);
        if (!name.empty())
        {
            entry.texts[TelephoneEntry::kCountryName] = name;
        }
    }
    m_list.Store(list, Now());
    DeliverPhoneList(list);
}

// Delivery leaves every lock before it calls out: a callback may ask the
// helper for its text or request again, and the build reads both kinds of
// data, so holding one data lock while taking the other could deadlock two
// answers arriving at once.
void ConfCallDataHelper::DeliverSessionNumber(const std::wstring& sessionNumber)
{
    if (const SessionNumberCallback callback = m_sessionNumber.GetCallback())
    {
        callback(sessionNumber);
    }
    if (MarkReceived(Kind::SessionNumber))
    {
        BuildDialInText();
    }
}

void ConfCallDataHelper::DeliverPhoneList(const TelephoneList& list)
{
    if (const TelephoneListCallback callback = m_list.GetCallback())
    {
        callback(list);
    }
    if (MarkReceived(Kind::TelephoneList))
    {
        BuildDialInText();
    }
}

bool ConfCallDataHelper::MarkReceived(Kind kind)
{
    std::lock_guard<std::mutex> lock(m_readyMutex);
    (kind == Kind::SessionNumber ? m_sessionNumberReceived : m_listReceived) = true;
    if (m_sessionNumberReceived && m_listReceived && m_buildWhenComplete)
    {
        m_buildWhenComplete = false;
        return true;
    }
    return false;
}

void ConfCallDataHelper::ResetData()
{
    m_sessionNumber.Clear();
    m_list.Clear();
    DataMissingCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_readyMutex);
        m_sessionNumberReceived = false;
        m_listReceived = false;
        m_buildWhenComplete = false;
        callback = m_dataMissingCallback;
    }
    if (callback)
    {
        callback();
    }
}

std::wstring ConfCallDataHelper::CountryNameOfDialCode(const std::wstring& dialCode) const
{
    const auto found = m_countryNames.find(dialCode);
    return found == m_countryNames.end() ? std::wstring() : found->second;
}

int ConfCallDataHelper::GetSelectedCountryIndex() const
{
    const TelephoneList list = GetPhoneList();
    if (const auto settings = klshared::GetUserSettings())
    {
        const int lastCountry = settings->GetInt(klshared::UserSettingsKeys::Last_Tel_Conf_Country);
        for (std::size_t index = 0; index < list.size(); ++index)
        {
            if (list[index].number == lastCountry)
            {
                return static_cast<int>(index);
            }
        }
    }
    const std::wstring localDialCode = DialCodeOfCurrentLocale();
    if (!localDialCode.empty())
    {
        for (std::size_t index = 0; index < list.size(); ++index)
        {
            if (list[index].texts[TelephoneEntry::kDialCode] == localDialCode)
            {
                return static_cast<int>(index);
            }
        }
    }
    return static_cast<int>(list.size()) - 1;
}

std::wstring ConfCallDataHelper::TextFor(const std::wstring& sessionNumber) const
{
    const TelephoneList list = GetPhoneList();
    const int index = GetSelectedCountryIndex();
    TelephoneEntry entry;
    if (index >= 0 && static_cast<std::size_t>(index) < list.size())
    {
        entry = list[static_cast<std::size_t>(index)];
    }
    std::wstring note;
    try
    {
        note = FormatConfCallNote(L"(%1%)", entry.texts[TelephoneEntry::kNote]);
    }
    catch (const std::exception& error)
    {
        LogConfCallError(error);
    }
    return GetDialInText(note, entry.texts[TelephoneEntry::kTelephoneNumber], sessionNumber);
}

void ConfCallDataHelper::BuildDialInText()
{
    std::wstring text = TextFor(GetSessionNumber());
    std::lock_guard<std::mutex> lock(m_textMutex);
    m_dialInText = std::move(text);
}

std::wstring ConfCallDataHelper::GetDialInTextFor(std::uint32_t sessionNumber) const
{
    if (sessionNumber == 0)
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        return m_dialInText;
    }
    return TextFor(std::to_wstring(sessionNumber));
}

std::wstring ConfCallDataHelper::GetDialInText(const std::wstring& noteInParentheses,
                                               const std::wstring& telephoneNumber,
                                               const std::wstring& sessionNumber)
{
    return klgui::BuildDialInText(noteInParentheses, telephoneNumber, sessionNumber);
}

std::wstring ConfCallDataHelper::GetSessionNumber() const
{
    return m_sessionNumber.Get();
}

ConfCallDataHelper::TelephoneList ConfCallDataHelper::GetPhoneList() const
{
    return m_list.Get();
}

}  // namespace klgui
