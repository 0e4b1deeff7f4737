#include <stdlib.h>

#include <gtest/gtest.h>

#include "app/text/TranslateStringID.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/contacts/pictures/AccountPictureCacheOSX.h"
#include "tests/support/IOServiceShutdownAtExit.h"

namespace
{

// The interface's texts come from the source tree's English tables, as in
// the running program after its delegate started.
class GuiTextsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        setenv("KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR, 0);
        SetAppDelegateInitialized(true);
        ResetTranslationStateForTesting();
    }
};

[[maybe_unused]] ::testing::Environment* const g_guiTexts =
    ::testing::AddGlobalTestEnvironment(new GuiTextsEnvironment);

// The interface's objects post to the process-wide I/O service; its worker
// must stop before the process ends.
[[maybe_unused]] ::testing::Environment* const g_guiShutdownAtExit =
    ::testing::AddGlobalTestEnvironment(new kltest::IOServiceShutdownAtExit);

// The process-wide picture cache that tests made through the interface holds
// a downloader with timers on the I/O service: it ends first (environments
// tear down in the reverse order of their registration), as in the program.
class PictureCacheAtExit : public ::testing::Environment
{
public:
    void TearDown() override { klgui::AccountPictureCacheOSX::DestroyInstance(); }
};

[[maybe_unused]] ::testing::Environment* const g_pictureCacheAtExit =
    ::testing::AddGlobalTestEnvironment(new PictureCacheAtExit);

// The picture cache and the outgoing session manager are one per process,
// as in the program; a test that made one (or destroyed it), directly or
// through the objects it drove, must not hand it to the next: each test
// starts without one.
class ProcessWideInstancesPerTest : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo& /*test*/) override
    {
        klgui::AccountPictureCacheOSX::ResetInstance();
        klgui::SessionManagerClient::Release();
    }
};

[[maybe_unused]] const bool g_processWideInstancesPerTest = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessWideInstancesPerTest);
    return true;
}();

}  // namespace
