#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ipc/launch/HelperArguments.h"

namespace klplatform
{
class PrivilegedHelperChannel;
class PrivilegedHelperConnection;
}  // namespace klplatform

namespace klinterprocessbase
{

// The helper program of the install layout, run without privileges.
constexpr const char* kHelperProgram = "Helpers/Helper";

// Starts the helper program of the install layout with the command line of
// the arguments and does not wait for it. False, with "Helper not found on
// Path: <path>" logged, when the program is not there (nothing is started),
// or when it cannot be started. Any thread.
bool LaunchHelperWithArguments(const HelperArguments& arguments);
// The same; for callers that do not look at the result.
void LaunchHelper(const HelperArguments& arguments);

// The interface's own bundle as the installed helper is told of it.
struct OwnBundle
{
    std::string path;
    std::string shortVersion;

    // The running application's folder and its short version.
    static OwnBundle OfThisProcess();
};

// The installed privileged helper: found through the system's helper
// mechanism, installed again when missing, of another version or asking
// for an update, and then given the arguments. Synchronous on the calling
// thread, which waits for the helper (and for an administrator's answer
// when the helper must be installed). Not shared between threads.
class BlessedHelper
{
public:
    explicit BlessedHelper(std::shared_ptr<klplatform::PrivilegedHelperChannel> channel,
                           OwnBundle bundle = OwnBundle::OfThisProcess());

    // The helper to talk to; null when it is neither installed in this
    // bundle's version nor could be installed (each failure logged).
    std::shared_ptr<klplatform::PrivilegedHelperConnection> Helper();

    // Runs the helper with the arguments, whose bundle path becomes this
    // bundle's; the helper is told to end afterwards whatever it answered.
    // True when it reported success; only then is the success handler (if
    // any) called, synchronously, before returning.
    bool RunBlessedHelperWithArguments(HelperArguments arguments,
                                       const std::function<void()>& successHandler);

private:
    std::shared_ptr<klplatform::PrivilegedHelperChannel> m_channel;
    OwnBundle m_bundle;
};

// Runs the privileged helper through the process-wide helper channel.
bool LaunchPrivilegedHelperWithArguments(const HelperArguments& arguments,
                                         const std::function<void()>& successHandler);
// The same; on success loads the desktop and interface launch agents when
// `loadLaunchAgents`. True when the helper reported success.
bool LaunchPrivilegedHelper(const HelperArguments& arguments, bool loadLaunchAgents);

}  // namespace klinterprocessbase
