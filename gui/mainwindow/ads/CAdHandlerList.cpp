// The ad handler's list: its address, the request thread that fetches it
// and the answer read into triggers and display points.
#include "gui/mainwindow/ads/CAdHandler.h"

#include <json/json.h>

#include <utility>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "app/mainwindow/CMessageLayer.h"

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/PercentEncoding.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"
#include "core/threads/RecurringTimer.h"
#include "gui/mainwindow/ads/AdHandlerShared.h"
#include "gui/mainwindow/ads/AdTrigger.h"

namespace klgui
{
namespace
{

using adhandler::ClientIdOfSession;
using adhandler::Globals;
using adhandler::kFirstPlace;
using adhandler::kFirstTriggerType;
using adhandler::kLastPlace;
using adhandler::kLastTriggerType;
using adhandler::ReadSetting;
using klhelper::Log;
using klhelper::LogFormat;

constexpr std::size_t kAnswerExcerpt = 25;

const char* const kConditionNames[CAdHandler::kConditionCount] = {
    "connectiontype",    "connectionstart", "sessiondurationinsec",
    "idledurationinsec", "startuptype",     "maximizetype"};

std::shared_ptr<CAdHandler::ListDownloader> Downloader()
{
    std::lock_guard<std::mutex> lock(Globals().mutex);
    return Globals().downloader;
}

std::shared_ptr<CAdHandler::DisplayFactory> Factory()
{
    std::lock_guard<std::mutex> lock(Globals().mutex);
    return Globals().factory;
}

// Values go into the query percent-encoded (the transfer library refuses
// blanks in an address); the server reads the same texts.
std::wstring QueryValue(const std::wstring& value)
{
    return klhelper::Utf8ToWString(klhelper::PercentEncode(klhelper::WStringToUtf8(value), "-._~"));
}

std::string Trim(const std::string& text)
{
    const char* const blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
    {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The answer parsed as one JSON object; false when it is none.
bool ParseJsonObject(const std::string& text, Json::Value& root)
{
    Json::CharReaderBuilder builder;
    std::string parseErrors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &root, &parseErrors) &&
           root.isObject();
}
}  // namespace

// The body of the list request thread.
struct CAdHelper
{
    static void ListRequestThreadRun(const std::shared_ptr<CAdHandler>& handler);
};

void CAdHandler::OnMasterMessage(int messageID)
{
    if (messageID == kListAddressMessage && UpdateListAddress())
    {
        StartListRequest();
    }
}

void CAdHandler::RequestListAddress()
{
    const bool loggedIn = ReadSetting<bool>(
        L"Is_Logged_In", [](klhelper::ISettings& s, const wchar_t* k) { return s.GetBool(k); },
        false);
    if (m_enabled && loggedIn && ClientIdOfSession() != 0)
    {
        CMessageLayer::RequestMessage(kListAddressMessage, true);
    }
}

bool CAdHandler::UpdateListAddress()
{
    const std::wstring text = CMessageLayer::GetMessageText(kListAddressMessage);
    if (text == L"noRetry")
    {
        m_enabled = false;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_addressMutex);
    m_listAddress = text;
    return !text.empty();
}

std::wstring CAdHandler::GetListAddress() const
{
    std::lock_guard<std::mutex> lock(m_addressMutex);
    return m_listAddress;
}

std::wstring CAdHandler::BuildRequestURL() const
{
    const std::pair<const wchar_t*, std::wstring> query[] = {
        {L"language", m_language},
        {L"klModul", std::to_wstring(m_module)},
        {L"klVersion", m_version},
        {L"os", m_os},
        {L"osVersion", m_osVersion},
        {L"accId", std::to_wstring(m_accountID)},
        {L"clientId", std::to_wstring(m_clientID)},
        {L"dps", m_displayPlaces},
        {L"jVer", L"2"},
        {L"oem", m_oem},
        {L"canupdate", m_canUpdate ? L"1" : L"0"},
    };
    std::wstring url = GetListAddress();
    const wchar_t* separator = L"?";
    for (const auto& [key, value] : query)
    {
        url += separator;
        url += key;
        url += L'=';
        url += QueryValue(value);
        separator = L"&";
    }
    return url;
}

void CAdHandler::StartListRequest()
{
    std::lock_guard<std::mutex> lock(m_requestMutex);
    if (m_requestRunning)
    {
        return;
    }
    if (m_requestThread)
    {
        if (m_requestThread->IsOwnThread())
        {
            // The request ends itself; the next one starts after it.
            return;
        }
        m_requestThread->Join();
    }
    const std::shared_ptr<CAdHandler> self = shared_from_this();
    m_requestThread =
        std::make_shared<klhelper::CThread>([self] { CAdHelper::ListRequestThreadRun(self); });
    m_requestRunning = true;
    m_requestThread->Start();
}

void CAdHandler::WaitForListRequest()
{
    std::shared_ptr<klhelper::CThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        thread = m_requestThread;
    }
    if (thread && !thread->IsOwnThread())
    {
        thread->WaitForEnd(std::chrono::minutes(1));
    }
}

void CAdHelper::ListRequestThreadRun(const std::shared_ptr<CAdHandler>& handler)
{
    klhelper::LogThreadName(L"AdHandlerListRequest");
    const auto finish = [&handler]
    {
        std::lock_guard<std::mutex> lock(handler->m_requestMutex);
        handler->m_requestRunning = false;
    };
    const std::wstring address = handler->GetListAddress();
    if (handler->IsStopRequested() || address.empty())
    {
        finish();
        return;
    }
    const std::wstring url = handler->BuildRequestURL();
    const auto downloader = Downloader();
    if (!handler->IsStopRequested() && downloader)
    {
        std::string answer;
        const int result = (*downloader)(url, answer);
        handler->RemoveMessages(true);
        if (result != 0)
        {
            const wchar_t* what = result == 2   ? L" timed out."
                                  : result == 3 ? L" uses an unsupported protocol."
                                                : L" failed.";
            Log(L"Communication with " + address + what, klhelper::LogLevelWarning);
        }
        else
        {
            handler->ProcessListAnswer(answer);
            if (handler->IsStopRequested())
            {
                finish();
                return;
            }
            handler->ShowPendingTriggers();
        }
    }
    else if (!downloader)
    {
        Log(L"TAF: no list downloader installed, the list is not requested",
            klhelper::LogLevelWarning);
    }
    if (handler->m_validHours > 0)
    {
        handler->ArmTimer();
    }
    finish();
}

void CAdHandler::ArmTimer()
{
    const int hours = m_validHours;
    const std::weak_ptr<CAdHandler> weak = weak_from_this();
    auto timer = klhelper::RecurringTimer::Create(
        [weak]
        {
            if (const auto handler = weak.lock())
            {
                handler->OnTimer();
            }
        },
        boost::posix_time::hours(hours), false, false);
    std::shared_ptr<klhelper::RecurringTimer> previous;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        previous = m_timer.lock();
        m_timer = timer;
    }
    if (previous)
    {
        previous->Stop();
    }
    timer->Start();
}

void CAdHandler::OnTimer()
{
    if (m_validHours > 0)
    {
        ArmTimer();
        RequestListAddress();
    }
}

void CAdHandler::ParseTrigger(TriggerVector& triggers, int messageID, const void* element) const
{
    const Json::Value& ad = *static_cast<const Json::Value*>(element);
    const Json::Value& type = ad["trigger"];
    // Absent reads as 0; a negative or non-integer value creates no trigger.
    std::int64_t value = 0;
    if (type.isInt64())
    {
        value = type.asInt64();
    }
    else if (!type.isNull())
    {
        value = -1;
    }
    if (value < kFirstTriggerType || value > kLastTriggerType)
    {
        return;
    }
    auto trigger = std::make_shared<AdTrigger>(static_cast<std::int32_t>(value), messageID);
    for (int index = 0; index < kConditionCount; ++index)
    {
        const Json::Value& condition = ad[kConditionNames[index]];
        if (condition.isInt())
        {
            trigger->AddCondition(index, condition.asInt());
        }
    }
    triggers.push_back(std::move(trigger));
}

void CAdHandler::TakeAdList(const void* list)
{
    const Json::Value& ads = *static_cast<const Json::Value*>(list);
    const auto factory = Factory();
    MessageMap added;
    TriggerVector triggers;
    for (const Json::Value& ad : ads)
    {
        if (!ad.isObject())
        {
            continue;
        }
        const Json::Value& place = ad["dp"];
        const Json::Value& url = ad["url"];
        if (!place.isInt64() || !url.isString())
        {
            continue;
        }
        const std::int64_t number = place.asInt64();
        if (number < kFirstPlace || number > kLastPlace)
        {
            continue;
        }
        const int id = ++m_messageCounter;
        auto display = factory ? (*factory)(id, klhelper::Utf8ToWString(url.asString()),
                                            static_cast<int>(number))
                               : nullptr;
        if (display)
        {
            added[id] = std::move(display);
            ParseTrigger(triggers, id, &ad);
        }
    }
    {
        std::unique_lock<std::shared_mutex> lock(m_messagesMutex);
        m_messages.insert(added.begin(), added.end());
    }
    std::lock_guard<std::mutex> lock(m_triggerMutex);
    m_triggers = std::move(triggers);
}

void CAdHandler::ProcessListAnswer(const std::string& answer)
{
    if (answer.empty())
    {
        Log(L"TAF: Received answer is empty.", klhelper::LogLevelInfo);
        return;
    }
    const std::string text = Trim(answer);
    if (text.empty() || text.front() != '{' || text.back() != '}')
    {
        const std::wstring wide = klhelper::Utf8ToWString(text);
        Log(LogFormat(L"TAF: Received answer is not valid. Request url: %1% - Answer: "
                      L"\"%2%%3%\"") %
                GetListAddress() % wide.substr(0, kAnswerExcerpt) %
                (wide.size() > kAnswerExcerpt ? L"..." : L""),
            klhelper::LogLevelWarning);
        return;
    }
    bool error = false;
    Json::Value root;
    if (!ParseJsonObject(text, root))
    {
        Log(L"TAF: Answer cannot be parsed.", klhelper::LogLevelWarning);
        error = true;
    }
    else
    {
        const Json::Value& validHours = root["validHours"];
        if (validHours.isInt())
        {
            m_validHours = validHours.asInt();
        }
        else
        {
            Log(L"TAF: Cannot get valid duration from answer.", klhelper::LogLevelInfo);
            error = true;
        }
        const Json::Value& loadTimeout = root["loadTimeout_msec"];
        if (loadTimeout.isInt())
        {
            m_loadTimeout = loadTimeout.asInt();
        }
        else
        {
            Log(L"TAF: Cannot get timeout value from answer.", klhelper::LogLevelInfo);
            error = true;
        }
        const Json::Value& ads = root["ads"];
        if (!ads.isArray() || ads.empty())
        {
            Log(L"TAF: No list found.", klhelper::LogLevelInfo);
            error = true;
        }
        else if (!IsStopRequested())
        {
            TakeAdList(&ads);
        }
    }
    if (error && !IsStopRequested())
    {
        Log(LogFormat(L"TAF: Request url was %1%") % GetListAddress(), klhelper::LogLevelInfo);
    }
}

}  // namespace klgui
