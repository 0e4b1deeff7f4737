#include "tests/support/NetworkNamespace.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "tests/support/ProcessRunner.h"

namespace kltest
{

NamespaceStep RunInPrivateNetworkNamespace(const char* variable,
                                           const std::vector<std::string>& unshareOptions,
                                           const std::string& filter)
{
    if (getenv(variable) != nullptr)
    {
        return NamespaceStep::RunHere;
    }
    std::vector<std::string> probe{"unshare"};
    probe.insert(probe.end(), unshareOptions.begin(), unshareOptions.end());
    probe.insert(probe.end(), {"ip", "link", "show", "lo"});
    if (RunProcess(probe).exitStatus != 0)
    {
        return NamespaceStep::Unavailable;
    }
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
    {
        ADD_FAILURE() << "the test binary's own path cannot be read";
        return NamespaceStep::ChildRan;
    }
    // Not as one shard of several: the child runs just the filter's case.
    std::vector<std::string> argv{"env",    "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX",
                                  "unshare"};
    argv.insert(argv.end(), unshareOptions.begin(), unshareOptions.end());
    argv.insert(argv.end(), {self, "--gtest_filter=" + filter});
    setenv(variable, "1", 1);
    const auto child = RunProcess(argv, ErrorOutput::Capture);
    unsetenv(variable);
    EXPECT_EQ(0, child.exitStatus) << child.output;
    EXPECT_NE(std::string::npos, child.output.find("[  PASSED  ] 1 test")) << child.output;
    return NamespaceStep::ChildRan;
}

bool RunIp(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProcess(argv).exitStatus == 0;
}

}  // namespace kltest
