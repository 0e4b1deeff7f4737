#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/threads/SignalConnectionDeclarations.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{
class IMessageBox;
}

namespace klgui
{

// What the server message layer reaches above the application shell: the
// interface's message boxes and their handler, the contact-list send path
// of the service link, the in-app message handler and the signed-in
// account. The start-up installs the interface's implementation; without
// one the layer shows nothing and sends nothing, and says so in the log.
// Any thread, as the layer's callers.
class IMessageLayerNeighbours
{
public:
    // The answer of a request: the command and 0 answered, 1 timed out,
    // 2 cancelled.
    using ResponseFunction = std::function<void(const klhelper::BCommand&, int status)>;

    virtual ~IMessageLayerNeighbours() = default;

    // A box with title, text and suppression key (empty for none), without
    // buttons; empty when the process has no message-box handler.
    virtual std::shared_ptr<klshared::IMessageBox> CreateMessageBox(
        const std::wstring& title, const std::wstring& text,
        const std::wstring& suppressionKey) = 0;
    // Hands a shown box to the process's message-box handler.
    virtual void AddMessageBox(const std::shared_ptr<klshared::IMessageBox>& box) = 0;

    // Sends a contact-list request to the service; the response function
    // runs once with the answer or the time-out. False when nothing was
    // sent (the function then does not run).
    virtual bool SendRequest(const klhelper::BCommand& command, ResponseFunction response,
                             std::uint32_t timeoutSeconds) = 0;

    // Whether the network side runs as the machine's service.
    virtual bool IsServiceRunning() = 0;

    // The in-app message handler: see klgui::CAdHandler.
    virtual void OnTrigger(int place, int value) = 0;
    virtual int GetMessageForPlace(int place, bool readyOnly) = 0;
    virtual void SetMessageAction(int messageID, int action, std::function<void()> callback) = 0;
    virtual bool ShowMessage(int messageID, std::function<void()> fallback) = 0;

    // The signed-in account's login state changes (4: signed in).
    virtual boost::signals2::connection ConnectAccountLoginState(
        std::function<void(int state)> slot) = 0;
};

// The installed neighbours; empty until the start-up installs them.
std::shared_ptr<IMessageLayerNeighbours> GetMessageLayerNeighbours();
void SetMessageLayerNeighbours(std::shared_ptr<IMessageLayerNeighbours> neighbours);

}  // namespace klgui
