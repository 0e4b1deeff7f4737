#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klgui
{

// Tells the user why the network side ended a session (class 2, type 4):
// locked out of a meeting (reason 27) or removed from it (reason 23) get a
// non-modal OK box under the product's title; other reasons show nothing.
// Made and kept by the outgoing manager.
//
// Threads: the link's general strand; the box hops to the main thread itself.
class IpcSessionEndMessageHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    // Shows a non-modal OK box of the two string IDs (message, title).
    using ShowOkBox =
        std::function<void(const std::wstring& messageID, const std::wstring& titleID)>;

    static std::shared_ptr<IpcSessionEndMessageHandler> Create(
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint, ShowOkBox show);

    explicit IpcSessionEndMessageHandler(ShowOkBox show);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

private:
    const ShowOkBox m_show;
};

}  // namespace klgui
