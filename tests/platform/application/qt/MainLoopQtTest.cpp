#include "platform/application/qt/MainLoopQt.h"
#include "tests/platform/application/loop/MainLoopContract.h"

namespace klplatformtest
{
namespace
{

// The loop of the desktop view, over Qt's event loop.
struct QtLoop
{
    static std::unique_ptr<klplatform::MainLoop> Create() { return klplatform::CreateQtMainLoop(); }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, MainLoopContractTest, QtLoop);

}  // namespace klplatformtest
