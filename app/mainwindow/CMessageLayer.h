#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The server message layer: messages of the master servers shown to the user,
// kept by message ID (1 to 44). Other parts of the interface show a stored
// message by its ID and fall back to a text of their own when the servers
// have not provided it.
//
// Nothing is received or stored yet, so every valid ID reads as not
// available and callers show their own text; a request cannot be sent yet
// and says so in the log.
//
// Threads: the static operations may be called from any thread.
class CMessageLayer
{
public:
    // What ShowMessageFromID did with a message.
    enum ShowMessageFromID_Result : int
    {
        Shown = 1,
        InvalidID = 2,
        NotAvailable = 3,
        AvailableNotShown = 4
    };
    // The button's action (a button property of the message) and whether
    // the answer came from a time-out.
    using ResultFunction = std::function<void(std::uint32_t action, bool timedOut)>;
    using Replacements = std::map<std::wstring, std::wstring>;

    static constexpr int kFirstMessageID = 1;
    static constexpr int kLastMessageID = 44;

    static std::shared_ptr<CMessageLayer> Create();

    // Shows the stored message of `id` with its placeholders replaced; the
    // result function (may be empty) hears the chosen button's action.
    static ShowMessageFromID_Result ShowMessageFromID(int id, const Replacements& replacements,
                                                      ResultFunction result);
    // True when the caller has to show its own text: the layer did not take
    // the message (any result but Shown and AvailableNotShown).
    static bool IsShowableType(const ShowMessageFromID_Result* result);
    // Asks the servers for one message; without `force` nothing is asked
    // while the message is available.
    static void RequestMessage(int id, bool force);
};
