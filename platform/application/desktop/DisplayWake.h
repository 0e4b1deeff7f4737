#pragma once

namespace klplatform
{

// Keeping the display awake. This system runs without a display of its own:
// the stand-in only counts the requests so that callers and tests can see
// them, and answers false because no display was kept awake.
bool ReportUserActivity();
// How many requests the process has made so far.
unsigned DisplayWakeRequestCount();

}  // namespace klplatform
