#include <stdlib.h>

#include <gtest/gtest.h>

#include "app/text/TranslateStringID.h"
#include "tests/support/IOServiceShutdownAtExit.h"

namespace
{

// The transfer log's texts come from the source tree's English tables, as in
// the running program after its delegate started.
class DataTransferTextsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        setenv("KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR, 0);
        SetAppDelegateInitialized(true);
        ResetTranslationStateForTesting();
    }
};

[[maybe_unused]] ::testing::Environment* const g_dataTransferTexts =
    ::testing::AddGlobalTestEnvironment(new DataTransferTextsEnvironment);
// The cloud downloads' HTTP clients run on the I/O worker.
[[maybe_unused]] ::testing::Environment* const g_ioServiceShutdown =
    ::testing::AddGlobalTestEnvironment(new kltest::IOServiceShutdownAtExit);

}  // namespace
