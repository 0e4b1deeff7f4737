#pragma once

#include <string>
#include <vector>

namespace kltest
{

// Tests that need a network of their own (fixed ports, routes to change)
// run their body in a child of the test binary inside a private network
// namespace.
enum class NamespaceStep
{
    // This process is the child in the namespace: run the body.
    RunHere,
    // The child ran the cases of the filter; its outcome was checked (it
    // must pass exactly one test).
    ChildRan,
    // No namespace can be made here: skip.
    Unavailable,
};

// `variable` marks the child in its environment; `unshareOptions` are those
// of unshare(1) ("-rn", or "-n" for root); `filter` selects the one case.
NamespaceStep RunInPrivateNetworkNamespace(const char* variable,
                                           const std::vector<std::string>& unshareOptions,
                                           const std::string& filter);

// ip(8) with the arguments; true when it succeeded.
bool RunIp(const std::vector<std::string>& arguments);

}  // namespace kltest
