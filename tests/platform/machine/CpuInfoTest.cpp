#include "platform/machine/CpuInfo.h"

#include <gtest/gtest.h>

namespace
{

TEST(CpuInfoTest, FirstModelNameLineIsTheBrand)
{
    EXPECT_EQ("Intel(R) Core(TM) i7 CPU",
              klplatform::CpuBrandFromCpuInfo("processor\t: 0\nmodel\t\t: 158\n"
                                              "model name\t: Intel(R) Core(TM) i7 CPU  \n"
                                              "processor\t: 1\nmodel name\t: other\n"));
    EXPECT_EQ("", klplatform::CpuBrandFromCpuInfo("processor\t: 0\nmodel\t\t: 158\n"));
    EXPECT_EQ("", klplatform::CpuBrandFromCpuInfo(""));
    EXPECT_EQ("", klplatform::CpuBrandFromCpuInfo("model name"));
}

}  // namespace
