#pragma once

#include <cstdint>
#include <string>

#include "core/identity/ParticipantIdentifier.h"

namespace klmultimedia
{

// How the voice log lines name a participant: its name in double quotes and
// its identifier ("\"Ann\" 4711") when the session is found, else the
// identifier alone. Any thread.
std::wstring ParticipantText(std::uint32_t sessionID,
                             const klhelper::ParticipantIdentifier& participant);
// The identifier in decimal.
std::wstring ParticipantIdText(const klhelper::ParticipantIdentifier& participant);

}  // namespace klmultimedia
