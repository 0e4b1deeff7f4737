/*
 * Checks the parsing of core counts and clock rates from fixed cpuinfo texts, then asks the
 * running machine once.
 */
#include "platform/application/desktop/SystemControls.h"

#include <gtest/gtest.h>

namespace
{

// Two hyper-threaded cores on one package.
const char* const kHyperThreaded =
    "processor\t: 0\nmodel name\t: Example CPU\ncpu MHz\t\t: 1800.000\nphysical id\t: 0\n"
    "core id\t\t: 0\n\n"
    "processor\t: 1\ncpu MHz\t\t: 2600.500\nphysical id\t: 0\ncore id\t\t: 1\n\n"
    "processor\t: 2\ncpu MHz\t\t: 1200.000\nphysical id\t: 0\ncore id\t\t: 0\n\n"
    "processor\t: 3\ncpu MHz\t\t: 900.000\nphysical id\t: 0\ncore id\t\t: 1\n";

TEST(SystemControlsTest, CoresAndClockRateFromCpuInfo)
{
    // Four processors share the package and core pairs (0, 0) and (0, 1), so two cores are
    // counted.
    EXPECT_EQ(2u, klplatform::PhysicalCoreCountFromCpuInfo(kHyperThreaded));
    // The highest of the four rates wins: 2600.500 MHz is 2600500000 Hz.
    EXPECT_EQ(2600500000u, klplatform::MaxFrequencyHzFromCpuInfo(kHyperThreaded));

    // Core ids repeat on a second package.
    const std::string twoPackages =
        "processor : 0\nphysical id : 0\ncore id : 0\nprocessor : 1\nphysical id : 1\ncore id : "
        "0\n";
    // The pairs (0, 0) and (1, 0) differ only in the package.
    EXPECT_EQ(2u, klplatform::PhysicalCoreCountFromCpuInfo(twoPackages));
    // Without core ids (as on many ARM systems) each processor counts.
    EXPECT_EQ(3u, klplatform::PhysicalCoreCountFromCpuInfo(
                      "processor : 0\nBogoMIPS : 50\nprocessor : 1\nprocessor : 2\n"));
    EXPECT_EQ(0u, klplatform::PhysicalCoreCountFromCpuInfo(""));
    // A rate that is not a number counts as 0.
    EXPECT_EQ(0u, klplatform::MaxFrequencyHzFromCpuInfo("cpu MHz : fast\n"));
}

TEST(SystemControlsTest, TheMachineReportsItsCores)
{
    // The real count varies by machine, so only a lower bound can be checked.
    EXPECT_GT(klplatform::PhysicalCpuCount(), 0u);
}

}  // namespace
