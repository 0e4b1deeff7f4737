#include <gtest/gtest.h>

#include "core/CIOService.h"

namespace
{

// The I/O service's worker runs until it is shut down, and a process whose
// service still runs cannot exit: the last step of the transport tests
// shuts it down (once, whoever else asks for it too). Requests and clients
// the tests released have been cleaned up on the worker by then.
class HttpIOServiceShutdownAtExit : public ::testing::Environment
{
public:
    void TearDown() override { klhelper::CIOService::Shutdown(); }
};

[[maybe_unused]] ::testing::Environment* const g_httpShutdownAtExit =
    ::testing::AddGlobalTestEnvironment(new HttpIOServiceShutdownAtExit);

}  // namespace
