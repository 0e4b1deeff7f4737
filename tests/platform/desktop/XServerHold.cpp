#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace
{

// Holds one connection to the tests' X server for the whole run: a server
// started without -noreset starts over whenever its last client goes, and
// refuses the next test's connection while it does.
class XServerHold : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char* name = std::getenv("DISPLAY");
        m_display = name != nullptr ? XOpenDisplay(name) : nullptr;
        ASSERT_NE(m_display, nullptr) << "no X server to test against";
    }
    void TearDown() override
    {
        if (m_display != nullptr)
        {
            XCloseDisplay(m_display);
        }
    }

private:
    Display* m_display = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kHold =
    ::testing::AddGlobalTestEnvironment(new XServerHold);

}  // namespace
