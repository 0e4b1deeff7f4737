#include "tests/support/IOServiceShutdownAtExit.h"

namespace
{

// The application's tests create the interface's link endpoint, whose
// strands run on the process-wide I/O service; its worker must stop before
// the process ends.
[[maybe_unused]] ::testing::Environment* const g_appShutdownAtExit =
    ::testing::AddGlobalTestEnvironment(new kltest::IOServiceShutdownAtExit);

}  // namespace
