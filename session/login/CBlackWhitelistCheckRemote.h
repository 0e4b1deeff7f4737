#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace klhelper
{
class BCommand;
}

// The answer side of a remote list check: an outgoing session asked the
// partner whether this machine passes the partner's lists and the answer
// (session command type 76) comes back here.
class CBlackWhitelistCheckRemote
{
public:
    // What the asker does with the outcome.
    class ResultHandler
    {
    public:
        virtual ~ResultHandler() = default;
        virtual void OnResult(bool allowed) = 0;
        virtual void OnError(int code) = 0;
    };

    // The process-wide table of pending checks, keyed by the check's GUID
    // text, each with the cancellation of its time-out timer (which may
    // throw std::system_error) and its handler. Any thread; handlers run
    // outside the table's mutex on the thread of the answer.
    class Internal
    {
    public:
        static constexpr int kErrorNoResult = 3;
        using CancelTimer = std::function<void()>;

        static Internal& Instance();
        void Add(const std::wstring& guid, std::shared_ptr<ResultHandler> handler,
                 CancelTimer cancelTimer);
        bool IsPending(const std::wstring& guid) const;
        // Parameter 1 the GUID; parameter 5 (one byte), when present, the
        // partner's verdict, else the check failed.
        void ReceivedResponse(const klhelper::BCommand& answer);

    private:
        struct Pending
        {
            std::shared_ptr<ResultHandler> handler;
            CancelTimer cancelTimer;
        };
        mutable std::mutex m_mutex;
        std::map<std::wstring, Pending> m_pending;
    };
};
