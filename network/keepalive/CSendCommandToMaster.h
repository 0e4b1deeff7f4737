#pragma once

#include <cstdint>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klnetwork
{

// Sends command records to the master over the keep-alive connection on
// behalf of the machine's OS sessions.
//
// Threads: any thread; no lock of its own (the key and the client are read
// through their own locks).
class CSendCommandToMaster
{
public:
    // Gives the command a command ID when it has none (parameter 255), cuts
    // it into CMD_BUDDY packets addressed to the session's ID (and from the
    // machine's own ID when they differ) and queues them on the process-wide
    // keep-alive client. The command ID; 0, with the command untouched, when
    // the machine or the session has no ID or the cutting failed, and when
    // no keep-alive client exists to queue on.
    static std::uint32_t SendBCommandToMaster(klhelper::BCommand& command,
                                              std::uint32_t sessionQuorlixID);
    // The same with the settings that hold the machine's own ID.
    static std::uint32_t SendBCommandToMaster(klhelper::ISettings& settings,
                                              klhelper::BCommand& command,
                                              std::uint32_t sessionQuorlixID);
};

}  // namespace klnetwork
