#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/threads/SignalConnectionDeclarations.h"
#include "core/wire/CButtonPropertiesType.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

class IMasterMessageHandler;

// The server message layer: messages of the master servers (IDs 1 to 44),
// pushed through the contact list or requested by the interface, kept by
// ID, shown as message boxes with buttons and actions after their
// placeholders are filled in. Other parts of the interface show a stored
// message by its ID and fall back to a text of their own when the servers
// have not provided it. IDs 4, 5, 6, 14 and 34 try the in-app message of
// their place first.
//
// Process-wide state with static operations. Threads: deliveries arrive on
// the thread that handles the service link's commands, the other calls on
// the callers' threads. The store has a lock of its own that is never held
// while a box shows or a listener runs; listeners run under the registry
// lock and must not register from inside the call.
class CMessageLayer
{
public:
    enum ShowMessageFromID_Result : int
    {
        Shown = 1,
        InvalidID = 2,
        NotAvailable = 3,
        AvailableNotShown = 4
    };
    using ButtonAction = klhelper::CButtonPropertiesType::ButtonAction;
    using ButtonProperties = klhelper::CButtonPropertiesType::ButtonProperties;
    // The pressed button's action and whether the box timed out.
    using ResultFunction = std::function<void(ButtonAction action, bool timedOut)>;
    using Replacements = std::map<std::wstring, std::wstring>;

    static constexpr int kFirstMessageID = 1;
    static constexpr int kLastMessageID = 44;

    // Display types (parameter 23).
    enum DisplayType : int
    {
        MessageBox = 1,
        HostedWebDialog = 2,
        HtaFile = 3,
        AutoAction = 4,
        TextOnly = 5
    };

    struct MessageParameters
    {
        std::wstring text;     // 8
        std::wstring caption;  // 20
        std::wstring url;      // 24
        std::wstring text27;
        std::int32_t displayType = 0;  // 23
        std::wstring text22;
        bool noImmediateDisplay = false;  // 21
        std::vector<ButtonProperties> buttons;
        std::int32_t value29 = 0;
        bool offerDontShowAgain = false;  // 25
        std::int32_t messageID = 0;       // 26
        std::uint64_t receivedAt = 0;
        std::wstring text31;
        std::int32_t height = 0;    // 32
        std::int32_t width = 0;     // 33
        std::int32_t audience = 0;  // 35: 1 never, 2 service or administrator only
        bool valid = false;
    };

    // Subscribes to the sign-in settings and the account's login state;
    // the start-up runs it once, after the contact-list receiver exists.
    static void Init();
    // Ends the subscriptions and forgets every message and listener.
    static void Shutdown();

    static MessageParameters GetMessageParametersFromBCommand(const klhelper::BCommand& command);
    // "http://", "www." or "https://" at the start, exact case.
    static bool IsValidWebAddress(const std::wstring& address);

    // A delivered message or a request's answer: status 0 delivered, 1 the
    // request timed out, 2 it was cancelled.
    static void DisplayBCommandMessage(const klhelper::BCommand& command, int status);
    static void StoreMessage(const klhelper::BCommand& command);
    // Without `force` nothing is sent while the message is available; a
    // sent request makes the message unavailable until its answer.
    static void RequestMessage(int id, bool force);

    static ShowMessageFromID_Result ShowMessageFromID(int id, const Replacements& replacements,
                                                      ResultFunction result);
    // True when the caller has to show its own text (any result but Shown
    // and AvailableNotShown).
    static bool IsShowableType(const ShowMessageFromID_Result* result);
    static bool ShowSpecificMessage(MessageParameters parameters, const Replacements& placeholders,
                                    ResultFunction result);
    // The stored text when the message is available, else empty.
    static std::wstring GetMessageText(int id);
    static bool IsMessageAvailable(int id);

    // The handler hears `id` whenever it arrives, and at once when it is
    // available; otherwise, with `request`, it is requested. The handler is
    // held weakly; the registration ends with the connection.
    static boost::signals2::connection RegisterMasterMessageHandler(
        std::weak_ptr<IMasterMessageHandler> handler, int id, bool request);

    // A session's partner code: any code but 0 and 10802 requests messages
    // 6 and 14.
    static void OnPartnerCode(std::uint32_t partnerCode);

    // The map of built-in placeholders ("@@id@@", "@@ic@@", "@@lng@@",
    // "@@version@@", "@@companyname@@").
    static Replacements BuildPlaceholders();
    // Replaces the first occurrence of each key, keys in ascending order, in
    // every text of the message and every button's parameter.
    static void ApplyReplacements(MessageParameters& parameters, const Replacements& map);
};

}  // namespace klgui
