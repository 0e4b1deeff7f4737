#include "tests/platform/application/loop/MainLoopContract.h"

namespace klplatformtest
{
namespace
{

// The loop of the terminal view (boost.asio).
struct AsioLoop
{
    static std::unique_ptr<klplatform::MainLoop> Create() { return klplatform::MainLoop::Create(); }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Asio, MainLoopContractTest, AsioLoop);

}  // namespace klplatformtest
