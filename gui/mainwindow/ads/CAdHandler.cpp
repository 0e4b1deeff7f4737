#include "gui/mainwindow/ads/CAdHandler.h"

#include <json/json.h>

#include <utility>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "app/mainwindow/CAdDisplayPoint.h"
#include "app/mainwindow/CMessageLayer.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/PercentEncoding.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"
#include "core/threads/RecurringTimer.h"
#include "gui/mainwindow/ads/AdTrigger.h"
#include "gui/mainwindow/ads/CAdProxyHolder.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

using klhelper::Log;
using klhelper::LogFormat;

constexpr int kFirstPlace = 1;
constexpr int kLastPlace = 10;
constexpr int kFirstTriggerType = 1;
constexpr int kLastTriggerType = 5;
constexpr std::size_t kAnswerExcerpt = 25;

const char* const kConditionNames[CAdHandler::kConditionCount] = {
    "connectiontype",    "connectionstart", "sessiondurationinsec",
    "idledurationinsec", "startuptype",     "maximizetype"};

struct Installed
{
    std::mutex mutex;
    std::shared_ptr<CAdHandler> instance;
    std::shared_ptr<CAdHandler::ListDownloader> downloader;
    std::shared_ptr<CAdHandler::DisplayFactory> factory;
};

Installed& Globals()
{
    static Installed installed;
    return installed;
}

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

template <typename T, typename Read>
T ReadSetting(const wchar_t* key, Read read, T fallback)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings || !settings->IsPropertyRegistered(key))
    {
        return fallback;
    }
    return read(*settings, key);
}

std::int32_t ClientIdOfSession()
{
    return ReadSetting<std::int32_t>(
        L"ClientIdOfSession", [](klhelper::ISettings& s, const wchar_t* k) { return s.GetInt(k); },
        0);
}

std::wstring DisplayPlacesOfEdition()
{
    if (klhelper::IsEditionUnattended())
    {
        return L"[ 1, 2, 3, 8, 9 ]";
    }
    if (klhelper::IsEditionPockethelp())
    {
        return L"[ 1, 2, 3, 7, 8 ]";
    }
    if (klhelper::IsEditionPocketmeet())
    {
        return L"[ 2, 3, 5 ]";
    }
    return L"[ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 ]";
}

// Values go into the query percent-encoded (the transfer library refuses
// blanks in an address); the server reads the same texts.
std::wstring QueryValue(const std::wstring& value)
{
    return klhelper::Utf8ToWString(klhelper::PercentEncode(klhelper::WStringToUtf8(value), "-._~"));
}

bool IsOnMainThread(std::shared_ptr<MainThreadCall>& mainThread)
{
    mainThread = GetMainThreadCall();
    return !mainThread || mainThread->IsMainThread();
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

CAdHandler::CAdHandler()
    : m_module(static_cast<std::int32_t>(klhelper::GetEdition())),
      m_version(ReadSetting<std::wstring>(
          L"Version", [](klhelper::ISettings& s, const wchar_t* k) { return s.GetString(k); },
          std::wstring())),
      m_os(L"OSX"),
      m_osVersion(klhelper::GetOSVersionString()),
      m_language(klshared::GetLanguageSetting()),
      m_clientID(ClientIdOfSession()),
      m_displayPlaces(DisplayPlacesOfEdition())
{
    for (int place = kFirstPlace; place <= kLastPlace; ++place)
    {
        m_placeSuppression[place] = 0;
    }
}

CAdHandler::~CAdHandler()
{
    std::shared_ptr<klhelper::CThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        thread = std::move(m_requestThread);
    }
    if (thread && !thread->IsOwnThread())
    {
        thread->Stop();
        thread->Join();
    }
    std::lock_guard<std::mutex> lock(m_timerMutex);
    if (const auto timer = m_timer.lock())
    {
        timer->Stop();
    }
}

std::shared_ptr<CAdHandler> CAdHandler::GetInstance()
{
    std::shared_ptr<CAdHandler> created;
    {
        Installed& globals = Globals();
        std::lock_guard<std::mutex> lock(globals.mutex);
        if (globals.instance)
        {
            return globals.instance;
        }
        created = std::make_shared<CAdHandler>();
        globals.instance = created;
    }
    created->m_registration = CMessageLayer::RegisterMasterMessageHandler(
        std::weak_ptr<IMasterMessageHandler>(created), kListAddressMessage, false);
    created->OnTimer();
    return created;
}

std::shared_ptr<CAdHandler> CAdHandler::Peek()
{
    std::lock_guard<std::mutex> lock(Globals().mutex);
    return Globals().instance;
}

void CAdHandler::Release()
{
    std::shared_ptr<CAdHandler> released;
    {
        std::lock_guard<std::mutex> lock(Globals().mutex);
        released = std::move(Globals().instance);
    }
}

void CAdHandler::SetListDownloader(ListDownloader downloader)
{
    std::lock_guard<std::mutex> lock(Globals().mutex);
    Globals().downloader =
        downloader ? std::make_shared<ListDownloader>(std::move(downloader)) : nullptr;
}

void CAdHandler::SetDisplayFactory(DisplayFactory factory)
{
    std::lock_guard<std::mutex> lock(Globals().mutex);
    Globals().factory = factory ? std::make_shared<DisplayFactory>(std::move(factory)) : nullptr;
}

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

void CAdHandler::RemoveMessages(bool keepShown)
{
    MessageMap all;
    {
        std::unique_lock<std::shared_mutex> lock(m_messagesMutex);
        all.swap(m_messages);
    }
    MessageMap kept;
    for (auto& [id, display] : all)
    {
        if (!display->IsPresented())
        {
            continue;
        }
        if (keepShown)
        {
            display->SetToBeDeleted();
            kept[id] = display;
        }
        else
        {
            display->Close();
        }
    }
    std::unique_lock<std::shared_mutex> lock(m_messagesMutex);
    m_messages.insert(kept.begin(), kept.end());
}

void CAdHandler::OnTrigger(int place, int value)
{
    switch (place)
    {
        case 1:
        case 7:
            m_place1Variant = value != 0;
            return;
        case 5:
        case 6:
            m_place5Variant = static_cast<std::uint8_t>(value);
            return;
        case 9:
        {
            std::unique_lock<std::shared_mutex> lock(m_messagesMutex);
            for (auto& [id, display] : m_messages)
            {
                if (display->GetDisplayPoint() == 9)
                {
                    display->SetUrlParameter(L"klVersion", m_version);
                    display->SetUrlParameter(L"klModul", std::to_wstring(m_module));
                    display->SetUrlParameter(L"hasmajorupdate", std::wstring());
                    display->SetUrlParameter(L"hasminorupdate", std::wstring());
                }
            }
            return;
        }
        case 0:
        case 11:
            Log(LogFormat(L"TAF: extra info for type %1%") % place, klhelper::LogLevelWarning);
            return;
        default:
            return;
    }
}

std::shared_ptr<CAdDisplayPoint> CAdHandler::FindMessageForPlace(int place) const
{
    std::shared_lock<std::shared_mutex> lock(m_messagesMutex);
    for (const auto& [id, display] : m_messages)
    {
        if (display->GetDisplayPoint() == place && !display->IsToBeDeleted())
        {
            return display;
        }
    }
    return nullptr;
}

int CAdHandler::GetMessageForPlace(int place, bool readyOnly)
{
    if (place == 1 && m_place1Variant)
    {
        place = 7;
    }
    else if (place == 5)
    {
        place = 5 + m_place5Variant;
    }
    else if (place == 0 || place == 11)
    {
        Log(LogFormat(L"TAF: requesting type %1%") % place, klhelper::LogLevelWarning);
    }
    const auto display = FindMessageForPlace(place);
    if (!display)
    {
        return 0;
    }
    if (readyOnly && !display->IsReady())
    {
        return 0;
    }
    return display->GetId();
}

std::shared_ptr<CAdDisplayPoint> CAdHandler::GetDisplayPoint(int messageID) const
{
    std::shared_lock<std::shared_mutex> lock(m_messagesMutex);
    const auto found = m_messages.find(messageID);
    return found != m_messages.end() ? found->second : nullptr;
}

std::vector<int> CAdHandler::GetMessageIDs() const
{
    std::shared_lock<std::shared_mutex> lock(m_messagesMutex);
    std::vector<int> ids;
    for (const auto& entry : m_messages)
    {
        ids.push_back(entry.first);
    }
    return ids;
}

bool CAdHandler::ShowMessage(int messageID, std::function<void()> callback)
{
    std::shared_ptr<CAdDisplayPoint> display;
    {
        std::shared_lock<std::shared_mutex> lock(m_messagesMutex);
        const auto found = m_messages.find(messageID);
        if (found == m_messages.end() || found->second->IsToBeDeleted())
        {
            return false;
        }
        display = found->second;
    }
    {
        std::lock_guard<std::mutex> lock(m_placeMutex);
        const auto suppression = m_placeSuppression.find(display->GetDisplayPoint());
        if (suppression != m_placeSuppression.end() && suppression->second != 0)
        {
            return true;
        }
    }
    // Outside the lock: loading may call back into the handler.
    return display->LoadAndShow(std::move(callback));
}

void CAdHandler::SetMessageAction(int messageID, int action, std::function<void()> callback)
{
    if (const auto display = GetDisplayPoint(messageID))
    {
        display->SetButtonCallback(action, std::move(callback));
    }
}

void CAdHandler::SetPlaceSuppressed(int place, int value)
{
    std::lock_guard<std::mutex> lock(m_placeMutex);
    m_placeSuppression[place] = value;
}

void CAdHandler::SetDisplayPointRequested(int displayPoint, bool requested)
{
    std::lock_guard<std::mutex> lock(m_placeMutex);
    m_requestedDisplayPoints[displayPoint] = requested;
}

void CAdHandler::Shutdown()
{
    m_validHours = 0;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        if (const auto timer = m_timer.lock())
        {
            timer->Stop();
        }
        m_timer.reset();
    }
    std::shared_ptr<klhelper::CThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_stopRequested = true;
        thread = std::move(m_requestThread);
        // No further request starts.
        m_requestRunning = true;
    }
    if (thread && !thread->IsOwnThread())
    {
        thread->Stop();
        thread->Join();
    }
    {
        std::lock_guard<std::mutex> lock(m_valueMutex);
        m_pending.clear();
        m_values.clear();
    }
    RemoveMessages(false);
    {
        std::lock_guard<std::mutex> lock(m_triggerMutex);
        m_triggers.clear();
    }
    if (const auto holder = m_proxyHolder.lock())
    {
        holder->Shutdown();
    }
    m_registration.disconnect();
}

void CAdHandler::SetConnectionTrigger(std::uint64_t seconds, std::uint32_t startType,
                                      std::uint32_t mode)
{
    std::shared_ptr<MainThreadCall> mainThread;
    if (!IsOnMainThread(mainThread))
    {
        const std::shared_ptr<CAdHandler> self = shared_from_this();
        mainThread->Post([self, seconds, startType, mode]
                         { self->SetConnectionTrigger(seconds, startType, mode); });
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_valueMutex);
        m_values[kSessionDuration] = static_cast<std::int32_t>(seconds);
        m_values[kConnectionStart] =
            AdTriggerConnectionStart::FromTConnectionStartType(static_cast<int>(startType));
        m_values[kConnectionType] =
            AdTriggerConnectionMode::FromTConnectionMode(static_cast<int>(mode));
    }
    TryTrigger(2, true);
}

std::int32_t CAdHandler::GetTriggerValue(int index) const
{
    std::lock_guard<std::mutex> lock(m_valueMutex);
    const auto found = m_values.find(index);
    return found != m_values.end() ? found->second : 0;
}

int CAdHandler::TryTrigger(int type, bool show)
{
    std::lock_guard<std::mutex> lock(m_triggerMutex);
    if (m_triggers.empty())
    {
        std::lock_guard<std::mutex> values(m_valueMutex);
        m_pending[type] = true;
        return 0;
    }
    int candidate = 0;
    for (const auto& trigger : m_triggers)
    {
        if (trigger->GetType() != type || !trigger->IsSatisfied())
        {
            continue;
        }
        candidate = trigger->GetAdId();
        if (candidate == 0)
        {
            continue;
        }
        if (!show || ShowMessage(candidate, {}))
        {
            break;
        }
    }
    return candidate;
}

void CAdHandler::ShowPendingTriggers()
{
    std::shared_ptr<MainThreadCall> mainThread;
    if (!IsOnMainThread(mainThread))
    {
        const std::shared_ptr<CAdHandler> self = shared_from_this();
        mainThread->Post([self] { self->ShowPendingTriggers(); });
        return;
    }
    for (int type = kFirstTriggerType; type <= kLastTriggerType; ++type)
    {
        if (!IsTypePending(type))
        {
            continue;
        }
        if (TryTrigger(type, true) != 0)
        {
            std::lock_guard<std::mutex> lock(m_valueMutex);
            m_pending.erase(type);
        }
    }
}

bool CAdHandler::IsTypePending(int type) const
{
    std::lock_guard<std::mutex> lock(m_valueMutex);
    const auto found = m_pending.find(type);
    return found != m_pending.end() && found->second;
}

std::size_t CAdHandler::GetTriggerCount() const
{
    std::lock_guard<std::mutex> lock(m_triggerMutex);
    return m_triggers.size();
}

}  // namespace klgui
