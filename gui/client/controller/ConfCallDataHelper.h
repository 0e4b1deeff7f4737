#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "session/connect/CConnectParam.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

// The data that lets people join a meeting by telephone: the dial-in
// numbers per country and a conference session number, both fetched from
// the master server through the network side and cached for a day. It
// localises the country names, chooses the caller's country and builds the
// dial-in text that invitations and the audio-conference widget show.
//
// Created only through Create (its answer callbacks hold it weakly and do
// nothing once it is gone).
//
// Threads: requests come from the main thread, answers arrive on the thread
// that delivers IPC responses; every operation may run on any thread. The
// callbacks run on the thread that delivers the data, never under one of
// the helper's locks, so they may call back into the helper; they must not
// destroy it synchronously.
class ConfCallDataHelper : public std::enable_shared_from_this<ConfCallDataHelper>
{
public:
    using TelephoneEntry = klshared::ConferencePhoneNumber;
    using TelephoneList = std::vector<TelephoneEntry>;
    using SessionNumberCallback = std::function<void(const std::wstring&)>;
    using TelephoneListCallback = std::function<void(const TelephoneList&)>;
    using DataMissingCallback = std::function<void()>;
    // Seconds of a monotonic clock.
    using Clock = std::function<std::int64_t()>;
    // Sets a session parameter on the connection of every incoming session.
    using IncomingSessionsParameter = std::function<void(std::uint8_t, std::uint32_t)>;

    // Cached data older than this is fetched again.
    static constexpr std::int64_t kCacheSeconds = 86400;
    static constexpr std::uint32_t kRequestTimeoutSeconds = 10;
    // The conference-call data request to the network side.
    static constexpr std::uint8_t kRequestType = 36;
    static constexpr std::uint8_t kRequestClass = 3;
    static constexpr std::uint32_t kRequestTelephoneList = 1;
    static constexpr std::uint32_t kRequestSessionNumber = 2;
    // Incoming sessions are told that a conference session number was
    // asked for through this session parameter.
    static constexpr std::uint8_t kIncomingSessionParameter = 66;

    struct Services
    {
        Clock clock;  // the process's monotonic clock when empty
        IncomingSessionsParameter incomingSessions;
    };

    static std::shared_ptr<ConfCallDataHelper> Create(Services services = {});

    // Asks for both when no dial-in text was built yet and the machine is
    // logged in to the master ("Is_Logged_In").
    void StartRequests();
    // Each stores its callback in place of the previous one; the data is
    // delivered at once while cached, else after the answer. One request of
    // each kind is outstanding at a time.
    void RequestSessionNumber(SessionNumberCallback callback);
    void RequestPhoneList(TelephoneListCallback callback);
    void SetDataMissingCallback(DataMissingCallback callback);

    // The entry of the country last chosen ("Last_Tel_Conf_Country"), else
    // the first of the locale's country, else the last; -1 for no entries.
    int GetSelectedCountryIndex() const;
    // Builds and keeps the dial-in text of the selected country.
    void BuildDialInText();
    // 0: the kept dial-in text; another value: the text for the selected
    // country with that session number (nothing is kept).
    std::wstring GetDialInTextFor(std::uint32_t sessionNumber) const;
    // The localised dial-in text; empty when a localised text does not fit
    // its placeholders.
    static std::wstring GetDialInText(const std::wstring& noteInParentheses,
                                      const std::wstring& telephoneNumber,
                                      const std::wstring& sessionNumber);

    std::wstring GetSessionNumber() const;
    TelephoneList GetPhoneList() const;

    // The data arrived (or is delivered from the cache).
    void SetSessionNumber(const std::wstring& sessionNumber);
    void SetPhoneList(TelephoneList list);
    // Forgets both, stops the automatic build and calls the data-missing
    // callback.
    void ResetData();

    // The localised country name of a dial code; empty for an unknown code.
    std::wstring CountryNameOfDialCode(const std::wstring& dialCode) const;

    struct PrivateTag
    {
    };
    ConfCallDataHelper(PrivateTag, Services services);

private:
    enum class Kind
    {
        SessionNumber,
        TelephoneList
    };

    // One kind of fetched data with the time it was stored and the callback
    // that wants it, under a lock of its own.
    template <typename Value, typename Callback>
    class Cached
    {
    public:
        // Keeps the callback; drops the data when it is older than a day or
        // the clock went back, and gives what is left.
        Value Refresh(Callback callback, std::int64_t now)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_callback = std::move(callback);
            if (now - m_time > kCacheSeconds || now < m_time)
            {
                m_value = Value();
                m_time = now;
            }
            return m_value;
        }
        void Store(Value value, std::int64_t now)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_value = std::move(value);
            m_time = now;
        }
        void Clear()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_value = Value();
        }
        Value Get() const
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_value;
        }
        Callback GetCallback() const
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_callback;
        }

    private:
        mutable std::mutex m_mutex;
        Value m_value;
        std::int64_t m_time = 0;
        Callback m_callback;
    };

    std::int64_t Now() const;
    void SendRequest(Kind kind);
    void OnSessionNumberAnswer(const klhelper::BCommand& answer, bool failed);
    void OnTelephoneListAnswer(const klhelper::BCommand& answer, bool failed);
    void DeliverSessionNumber(const std::wstring& sessionNumber);
    void DeliverPhoneList(const TelephoneList& list);
    // Marks one kind received; true when this completes the pair for the
    // first time and the text is to be built.
    bool MarkReceived(Kind kind);
    std::wstring TextFor(const std::wstring& sessionNumber) const;

    const Services m_services;
    // Dial code -> localised country name, taken at construction.
    const std::map<std::wstring, std::wstring> m_countryNames;

    mutable std::mutex m_textMutex;
    std::wstring m_dialInText;

    Cached<std::wstring, SessionNumberCallback> m_sessionNumber;
    Cached<TelephoneList, TelephoneListCallback> m_list;

    mutable std::mutex m_readyMutex;
    bool m_sessionNumberReceived = false;
    bool m_listReceived = false;
    bool m_buildWhenComplete = true;
    DataMissingCallback m_dataMissingCallback;

    std::atomic<bool> m_sessionNumberInFlight{false};
    std::atomic<bool> m_listInFlight{false};
};

}  // namespace klgui
