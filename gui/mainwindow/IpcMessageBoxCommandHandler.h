#pragma once

#include <cstdint>
#include <memory>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klshared
{
class CKLMessageBoxHandler;
}

namespace klgui
{

class CMessageBoxImpl;

// Shows the message boxes that processes without windows of their own (the
// service, the network side, the desktop process) ask for over the link,
// answers with the button the user chose, closes such boxes on request and
// shows the servers' stored messages for them.
//
// Control type 4 describes a box (or, with parameter 12, closes box
// (1, parameter 4)); the box is a window box registered with the owning
// message-box handler under category 1 and the box ID, and every close of
// it (a button, the count-down, a close request, the shutdown's -1) answers
// with control type 10 when the request asked for an answer. Control type
// 67 shows a server message and answers with type 68. Control types 9 and
// 69 and the class-2 type 20 are consumed without effect.
//
// Threads: HandleCommand runs on the link's general strand; a box is built
// there and shown on the main thread (a modal one is posted, so the strand
// never waits for the user). Answers are sent from the main thread. The
// handler holds its owner and the link by weak reference; answers need only
// the link, so boxes closed while the owner goes away still answer.
class IpcMessageBoxCommandHandler : public klinterprocessbase::IpcCommandHandlerBase,
                                    public std::enable_shared_from_this<IpcMessageBoxCommandHandler>
{
public:
    // Makes the handler and registers it with `endpoint` (priority 4).
    static std::shared_ptr<IpcMessageBoxCommandHandler> Create(
        std::weak_ptr<klshared::CKLMessageBoxHandler> owner,
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint);

    IpcMessageBoxCommandHandler(std::weak_ptr<klshared::CKLMessageBoxHandler> owner,
                                std::weak_ptr<klinterprocessbase::InterProcessBase> endpoint);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

    // The box a show request (control type 4) describes, configured and not
    // yet shown: category 1 and the box ID, texts, buttons and options.
    static std::shared_ptr<CMessageBoxImpl> BuildBox(const klhelper::BCommand& request);

    // Server message IDs the server message layer may show instead of a box.
    static constexpr std::uint32_t kFirstServerMessageID = 1;
    static constexpr std::uint32_t kLastServerMessageID = 44;

private:
    void ShowOrCloseBox(const std::shared_ptr<const klhelper::BCommand>& request);
    void ShowServerMessage(const std::shared_ptr<const klhelper::BCommand>& request);

    const std::weak_ptr<klshared::CKLMessageBoxHandler> m_owner;
    const std::weak_ptr<klinterprocessbase::InterProcessBase> m_endpoint;
};

}  // namespace klgui
