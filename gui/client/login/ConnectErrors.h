#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace klgui
{

// What the user is told about an outgoing connection that failed: the
// network side's connect results, the partner's rejection reasons and the
// partner's messages, each as a status (text identifier, argument, mode)
// and, for some, a message box or a log line. Stateless; any thread.
namespace connecterrors
{

struct ConnectError
{
    std::wstring messageId;
    // The localised message with its argument filled in.
    std::wstring message;
    std::int32_t statusMode = 2;
};

// The message of a connect result text; `now` is the wall-clock time that a
// "TimeoutBlock" result counts from.
ConnectError ConnectErrorOf(const std::wstring& resultText, const std::wstring& partnerID,
                            std::time_t now);

// The localised text of a "TimeoutBlock" result with its "%H:%M" replaced by
// the local time when the block ends: the seconds after "TimeoutBlock" and
// one separator, plus 59, from `now`.
std::wstring FillTimeoutBlock(std::wstring localised, const std::wstring& resultText,
                              std::time_t now);

// Tells the failure watches, then posts "IDS_NO_CONNECTION_ERROR" with the
// message and its mode and shows the non-modal "IDS_UNABLE_TO_CONNECT" box
// through the interface's box handler; no status and no box without an IPC
// endpoint or without the main-window logic.
void DisplayConnectErrorMessage(const std::wstring& resultText, const std::wstring& partnerID);

// Hears every connection that failed with its message, for a window that
// started one and shows why it failed (the meeting window). Watching starts
// with the watch and ends with its destruction, after which the observer is
// never called again. The observer runs on the thread of the failing
// connection (a login thread), outside every lock of the watches; it must
// not destroy its own watch.
class ConnectFailureWatch
{
public:
    using Observer = std::function<void(const std::wstring& partnerID, const ConnectError& error)>;

    explicit ConnectFailureWatch(Observer observer);
    ~ConnectFailureWatch();
    ConnectFailureWatch(const ConnectFailureWatch&) = delete;
    ConnectFailureWatch& operator=(const ConnectFailureWatch&) = delete;

private:
    std::uint64_t m_id;
};

enum class RejectionEffect
{
    None,
    TrayNotification,
    SmartAccessBox,
    AccessControlBox
};

struct Rejection
{
    bool known = false;
    std::string statusId;
    std::wstring statusArgument;
    RejectionEffect effect = RejectionEffect::None;
    std::wstring logLine;
    int logLevel = 100;
};

// The status, effect and log line of a rejection reason; `extra` is the
// rejection's parameter 5 when present.
Rejection RejectionOf(std::uint32_t reason, bool hasExtra, std::uint32_t extra,
                      const std::wstring& partnerID, std::uint32_t mode);

struct PartnerMessage
{
    // Empty: the free text of the command is shown without lookup.
    std::wstring textId;
    // Empty: no status.
    std::string statusId;
};

// The box text and status of a partner message number.
PartnerMessage PartnerMessageOf(std::uint32_t number);

}  // namespace connecterrors
}  // namespace klgui
