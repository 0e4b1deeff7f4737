#include "gui/mainwindow/ads/CAdHandler.h"

#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/mainwindow/CAdDisplayPoint.h"
#include "app/mainwindow/CMessageLayer.h"
#include "core/identity/ProductEdition.h"

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"

#include "core/threads/CThread.h"
#include "core/threads/RecurringTimer.h"
#include "gui/mainwindow/ads/AdHandlerShared.h"
#include "gui/mainwindow/ads/AdTrigger.h"
#include "gui/mainwindow/ads/CAdProxyHolder.h"

namespace klgui
{
namespace
{

using klhelper::Log;
using klhelper::LogFormat;

using adhandler::ClientIdOfSession;
using adhandler::Globals;
using adhandler::Installed;
using adhandler::kFirstPlace;
using adhandler::kFirstTriggerType;
using adhandler::kLastPlace;
using adhandler::kLastTriggerType;
using adhandler::ReadSetting;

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

bool IsOnMainThread(std::shared_ptr<MainThreadCall>& mainThread)
{
    mainThread = GetMainThreadCall();
    return !mainThread || mainThread->IsMainThread();
}

}  // namespace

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
