#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace klshared
{
class CConnectParam;
}

namespace klgui
{

// Where an outgoing session records its end in the connection history. The
// history belongs to the contact list, a layer above the session
// controller, so the start-up installs the recorder and clears it at the
// shutdown. Any thread.
class ClientSessionHistory
{
public:
    using SessionEnded = std::function<void(
        std::uint32_t partnerID, const std::shared_ptr<klshared::CConnectParam>& connectParam)>;

    static void Install(SessionEnded recorder);
    // Hands the end on; without a recorder the end is logged at warning
    // level and not kept.
    static void RecordSessionEnd(std::uint32_t partnerID,
                                 const std::shared_ptr<klshared::CConnectParam>& connectParam);
};

}  // namespace klgui
