#pragma once

#include <string>

namespace kltest
{

// The home of a test process (KL_HOME): CTest gives each entry one; a binary
// started by hand gets a fresh temporary folder, removed again when this
// object goes. Made first thing in main().
class TestHome
{
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // False when no home could be made (the binary must not run its tests).
    bool IsReady() const { return m_ready; }

private:
    bool m_ready = true;
    std::string m_own;
};

}  // namespace kltest
