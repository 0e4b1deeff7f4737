#include "tests/support/ProcessStateRestorer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/identity/ProductEdition.h"

namespace kltest
{

namespace
{

class ProcessStateRestorer : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo& /*test*/) override
    {
        m_edition = klhelper::GetEdition();
    }
    void OnTestEnd(const testing::TestInfo& /*test*/) override
    {
        klhelper::RestoreEdition(m_edition);
    }

private:
    std::uint32_t m_edition = 0;
};

}  // namespace

void InstallProcessStateRestorer()
{
    testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateRestorer);
}

}  // namespace kltest
