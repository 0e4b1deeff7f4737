#pragma once

#include "participants/CParticipant.h"

namespace klshared
{

// The order of participant lists: a presenter first; otherwise higher role
// bits first (organizer before spectator before no role; a combination
// counts as its numeric value); equal role bits by display name in the
// collation of the user's locale. True when `a` comes before `b`.
// Any thread.
bool CompareParticipantsByRoleAndName(const klhelper::CParticipant& a,
                                      const klhelper::CParticipant& b);

}  // namespace klshared
