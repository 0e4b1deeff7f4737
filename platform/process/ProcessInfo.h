#pragma once

namespace klplatform
{

int ProcessId();
// The kernel's id of the calling thread (fits a 10-character field).
unsigned long ThreadId();
// The calling thread's resolver error number.
int LastHostError();
// One sleep of the given length; a signal may end it early.
void SleepFor(unsigned long seconds, long nanoseconds);

}  // namespace klplatform
