#pragma once

#include <memory>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klshared
{
class ISessionManager;
}

namespace klgui
{

struct ClientCapacity;

// A session manager's receiver of the conference information (class 2, type
// 21) and of the bandwidth report (type 22) of its sessions, at the
// manager's priority. Made and kept by each manager, holding it weakly.
//
// Threads: the link's general strand.
class ServerClientBaseGuiCommandHandler : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    static std::shared_ptr<ServerClientBaseGuiCommandHandler> Create(
        const std::shared_ptr<klshared::ISessionManager>& manager, int priority,
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint);

    ServerClientBaseGuiCommandHandler(std::weak_ptr<klshared::ISessionManager> manager,
                                      int priority);

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

    // The capacity list of a bandwidth report: elements of a u32 length and
    // that many bytes; a 16-byte element is a participant (8 bytes), its
    // capacity (u32) and a second value (i32), any other length an all-zero
    // entry. Throws klhelper::CException on a length that does not fit.
    static std::vector<ClientCapacity> ReadClientCapacities(const klhelper::ByteArrayTuple& list);

private:
    bool Received_ConferenceInfo(const std::shared_ptr<klhelper::BCommand>& command);
    bool Received_Session_BandwidthReport(const klhelper::BCommand& command);

    const std::weak_ptr<klshared::ISessionManager> m_manager;
    const int m_priority;
};

}  // namespace klgui
