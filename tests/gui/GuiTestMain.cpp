#include "tests/support/IOServiceShutdownAtExit.h"

namespace
{

// The interface's objects post to the process-wide I/O service; its worker
// must stop before the process ends.
[[maybe_unused]] ::testing::Environment* const g_guiShutdownAtExit =
    ::testing::AddGlobalTestEnvironment(new kltest::IOServiceShutdownAtExit);

}  // namespace
