#pragma once

namespace klplatform
{

// Gives the pages of the heap that hold only freed blocks back to the
// system. The allocator keeps what a burst of work freed for the next one;
// a program that has gone idle after such a burst (its start) holds that
// memory for nothing. Takes the allocator's locks for a moment; any thread.
void ReturnFreedHeapToSystem();

}  // namespace klplatform
