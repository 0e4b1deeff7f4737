#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace klplatform
{

// The installed privileged helper as the system's helper mechanism reaches
// it. Each call blocks the calling thread until the helper answers.
class PrivilegedHelperConnection
{
public:
    virtual ~PrivilegedHelperConnection() = default;

    // The helper's own short version text.
    virtual std::string Version() = 0;
    // Whether the helper wants to be replaced by the one in the bundle whose
    // location the archive holds.
    virtual bool NeedsUpdate(const std::vector<std::uint8_t>& bundleUrlArchive) = 0;
    // Carries out the flags of the archived argument object; true on success.
    virtual bool RunWithArguments(const std::vector<std::uint8_t>& argumentsArchive) = 0;
    virtual void Terminate() = 0;
};

// The system's mechanism for privileged helpers: reaching an installed
// helper by its job label, the administrator's right to install one, and
// removing and installing the helper job. Synchronous; the calling thread
// waits (also for an administrator's answer to a credentials question).
class PrivilegedHelperChannel
{
public:
    virtual ~PrivilegedHelperChannel() = default;

    // The helper registered under the label; null when none answers.
    virtual std::shared_ptr<PrivilegedHelperConnection> Connect(const std::string& label) = 0;
    // Asks for the right to install a helper, letting the system ask the
    // user for administrator credentials: 0 when granted, else a status.
    virtual int AcquireInstallRight() = 0;
    // Removes an installed job of the label (not waiting for it to end);
    // false with a description of the failure.
    virtual bool RemoveJob(const std::string& label, std::string& error) = 0;
    // Installs the bundle's helper under the label with the right acquired.
    virtual bool InstallJob(const std::string& label, std::string& error) = 0;
    // Gives the right back, destroying it.
    virtual void ReleaseInstallRight() = 0;
};

// The status AcquireInstallRight answers where no right can be had: the
// authorization services' internal error.
constexpr int kHelperRightUnavailable = -60008;

// The process-wide channel. This platform has no privileged-helper
// mechanism: the default finds no helper and grants no right, each time
// with a warning, so a privileged run fails and says so. Any thread.
std::shared_ptr<PrivilegedHelperChannel> GetPrivilegedHelperChannel();
// Installs a channel; null restores the default.
void SetPrivilegedHelperChannel(std::shared_ptr<PrivilegedHelperChannel> channel);

}  // namespace klplatform
