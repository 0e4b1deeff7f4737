#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "app/mainwindow/IMasterMessageHandler.h"

namespace klhelper
{
class CThread;
class RecurringTimer;
}  // namespace klhelper

namespace klgui
{

class AdTrigger;
class CAdDisplayPoint;
class CAdProxyHolder;

// The in-app message handler: learns the list address from server message
// 35, downloads the list on a thread of its own, keeps one display point
// per listed message and the triggers of the list, answers which message a
// place shows, and asks for the list again after the list's valid hours.
// Log lines begin with "TAF: ".
//
// Threads: the list request runs on its own thread ("AdHandlerListRequest"),
// the re-request timer on the I/O worker, OnMasterMessage on the thread that
// delivers server messages; OnTrigger, GetMessageForPlace, ShowMessage and
// the trigger values on the main thread. Lock order: the trigger lock before
// the messages' lock; no callback runs under the request lock.
class CAdHandler : public IMasterMessageHandler, public std::enable_shared_from_this<CAdHandler>
{
public:
    // What the list download answers: 0 success, 1 failed, 2 timed out,
    // 3 unsupported protocol; the text receives the answer.
    using ListDownloader = std::function<int(const std::wstring& url, std::string& answer)>;
    // Makes the display point of a listed message; empty when none can be
    // made.
    using DisplayFactory = std::function<std::shared_ptr<CAdDisplayPoint>(
        int messageID, const std::wstring& address, int place)>;

    // Condition indices of the triggers and the values they compare.
    enum ConditionIndex : int
    {
        kConnectionType = 0,
        kConnectionStart = 1,
        kSessionDuration = 2,
        kIdleDuration = 3,
        kStartupType = 4,
        kMaximizeType = 5,
        kConditionCount = 6
    };
    static constexpr int kListAddressMessage = 35;

    CAdHandler();
    ~CAdHandler() override;

    // The process-wide handler: created on first use, then registered for
    // message 35 and its timer run once.
    static std::shared_ptr<CAdHandler> GetInstance();
    static std::shared_ptr<CAdHandler> Peek();
    // Drops the process-wide handler (after Shutdown).
    static void Release();

    // The downloader and the display factory of every handler; empty until
    // the start-up installs them (then no list is fetched, no message made).
    static void SetListDownloader(ListDownloader downloader);
    static void SetDisplayFactory(DisplayFactory factory);

    void OnMasterMessage(int messageID) override;

    void OnTrigger(int place, int value);
    // The id of the first message of the place that is not marked deleted,
    // 0 for none; with `readyOnly` only when its page is ready.
    int GetMessageForPlace(int place, bool readyOnly);
    bool ShowMessage(int messageID, std::function<void()> callback);
    void SetMessageAction(int messageID, int action, std::function<void()> callback);
    void SetPlaceSuppressed(int place, int value);
    void SetDisplayPointRequested(int displayPoint, bool requested);
    void Shutdown();

    // Triggers.
    void SetConnectionTrigger(std::uint64_t seconds, std::uint32_t startType, std::uint32_t mode);
    int TryTrigger(int type, bool show);
    void ShowPendingTriggers();
    std::int32_t GetTriggerValue(int index) const;

    // Steps of the list request, public for the request thread's helper and
    // for tests.
    void RequestListAddress();
    bool UpdateListAddress();
    void StartListRequest();
    void ProcessListAnswer(const std::string& answer);
    void RemoveMessages(bool keepShown);
    void OnTimer();
    // Waits until the running list request (if any) has ended.
    void WaitForListRequest();

    std::wstring BuildRequestURL() const;
    std::wstring GetListAddress() const;
    int GetValidHours() const { return m_validHours; }
    int GetLoadTimeout() const { return m_loadTimeout; }
    bool IsEnabled() const { return m_enabled; }
    std::vector<int> GetMessageIDs() const;
    std::shared_ptr<CAdDisplayPoint> GetDisplayPoint(int messageID) const;
    std::size_t GetTriggerCount() const;
    bool IsTypePending(int type) const;

    void SetProxyHolder(std::weak_ptr<CAdProxyHolder> holder) { m_proxyHolder = std::move(holder); }
    std::shared_ptr<CAdProxyHolder> GetProxyHolder() const { return m_proxyHolder.lock(); }

private:
    friend struct CAdHelper;

    using MessageMap = std::map<int, std::shared_ptr<CAdDisplayPoint>>;
    using TriggerVector = std::vector<std::shared_ptr<AdTrigger>>;

    void ParseTrigger(TriggerVector& triggers, int messageID, const void* element) const;
    // Makes a display point for each usable entry of the answer's list (a
    // Json array) and takes them, with their triggers, in place of the
    // triggers so far.
    void TakeAdList(const void* list);
    std::shared_ptr<CAdDisplayPoint> FindMessageForPlace(int place) const;
    void ArmTimer();
    bool IsStopRequested() const { return m_stopRequested; }

    const std::int32_t m_module;
    const std::wstring m_version;
    const std::wstring m_os;
    const std::wstring m_osVersion;
    const std::wstring m_language;
    const std::int32_t m_clientID;
    const std::int32_t m_accountID = 0;
    const std::wstring m_displayPlaces;
    const std::wstring m_oem;
    const bool m_canUpdate = false;

    mutable std::mutex m_triggerMutex;  // m_triggers
    TriggerVector m_triggers;
    mutable std::mutex m_valueMutex;  // m_pending, m_values (changed on the main thread)
    std::map<int, bool> m_pending;
    std::map<int, std::int32_t> m_values;

    mutable std::shared_mutex m_messagesMutex;  // m_messages
    MessageMap m_messages;
    std::atomic<int> m_messageCounter{0};

    mutable std::mutex m_placeMutex;  // the place tables
    std::map<int, int> m_placeSuppression;
    std::map<int, bool> m_requestedDisplayPoints;
    std::atomic<bool> m_place1Variant{false};
    std::atomic<std::uint8_t> m_place5Variant{0};

    mutable std::mutex m_addressMutex;  // m_listAddress
    std::wstring m_listAddress;
    std::atomic<int> m_validHours{24};
    std::atomic<int> m_loadTimeout{0};
    std::atomic<bool> m_enabled{true};

    std::mutex m_requestMutex;  // m_requestThread, m_requestRunning
    std::shared_ptr<klhelper::CThread> m_requestThread;
    bool m_requestRunning = false;
    std::atomic<bool> m_stopRequested{false};

    std::mutex m_timerMutex;
    // The timers' registry owns a started timer (and lets go of it before the
    // I/O service goes at exit); the handler only stops it.
    std::weak_ptr<klhelper::RecurringTimer> m_timer;

    std::weak_ptr<CAdProxyHolder> m_proxyHolder;
    boost::signals2::scoped_connection m_registration;
};

}  // namespace klgui
