#include "tests/support/IOServiceShutdownAtExit.h"

namespace
{

[[maybe_unused]] ::testing::Environment* const g_shutdownAtExit =
    ::testing::AddGlobalTestEnvironment(new kltest::IOServiceShutdownAtExit);

}  // namespace
