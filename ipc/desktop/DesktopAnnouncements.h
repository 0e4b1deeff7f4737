#pragma once

#include <cstdint>
#include <string>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"

namespace klhelper
{
class ISettings;
}

namespace klshared
{

class CConnectParam;

// What the desktop process tells the others of an incoming session that its
// login handed on. Free functions of the caller's thread; they only build
// the commands.

// The interface's session information (class 2, type 5): the session ID,
// and from the login's connect parameters (when given) the partner's ID,
// name, the connection mode and the partner's capability bits (parameter
// 17, the value the partner's login sent as its parameter 12; bit 0x20: the
// partner takes this computer's sound); and, when the partner sees the
// pattern screen, why in words (parameter connectioninfo::kParamPatternScreenNotice).
klhelper::BCommand MakeSessionInformation(std::uint32_t sessionID, const CConnectParam* param,
                                          const std::wstring& patternScreen = std::wstring());

// The connection information for the partner (session command type 7): the
// common capabilities, this side's identity from the settings, that this
// side sends its computer's sound (parameter 68) and, when the partner sees
// the pattern screen, why in words (`patternScreen`, parameter
// connectioninfo::kParamPatternScreenNotice; an empty text sends none).
klhelper::BCommand MakeConnectionInformation(const klhelper::ParticipantIdentifier& partner,
                                             klhelper::ISettings& settings,
                                             const std::wstring& patternScreen = std::wstring());

// The connection information for every participant of a meeting that this
// side presents to (unaddressed, 245 = 2): the common capabilities and this
// side's identity; the meeting's participants learn from it who shows the
// screen.
klhelper::BCommand MakeMeetingConnectionInformation(klhelper::ISettings& settings);

// Marks a command of a meeting's stream as one where a participant that
// subscribed to the stream late begins to read it: the stream starts over
// with it.
void MarkStreamStart(klhelper::BCommand& command);

}  // namespace klshared
