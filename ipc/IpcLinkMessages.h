#pragma once

#include <cstdint>

#include "core/wire/ipc/IpcLinkVocabulary.h"

namespace klhelper
{
class BCommand;
}

namespace klinterprocessbase
{

// The link's vocabulary, shared with the network side.
using namespace klhelper::ipclink;

// The command's class (parameter 254); 0 when absent.
std::uint8_t GetCommandClass(const klhelper::BCommand& command);
// The control commands that are processed even while processing is held back
// or the link is not complete: the handshake, settings, termination and
// disconnection, and two types the service uses while a link forms (96, 103).
bool IsExemptFromHolding(const klhelper::BCommand& command);
// Voice commands of a session (class 4: 41 to 45, 50, 54, 84 to 87) run on a
// strand of their own so that they never wait behind other commands.
bool IsVoiceCommand(const klhelper::BCommand& command);

}  // namespace klinterprocessbase
