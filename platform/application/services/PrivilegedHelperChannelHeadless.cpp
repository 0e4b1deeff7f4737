#include "platform/application/services/PrivilegedHelperChannel.h"
#include "platform/process/SharedSlot.h"

namespace klplatform
{
namespace
{

// No helper mechanism exists here: nothing answers under any label and no
// right to install is granted. The callers log each refusal at the error
// level, so a privileged run never passes unnoticed.
class HeadlessPrivilegedHelperChannel : public PrivilegedHelperChannel
{
public:
    std::shared_ptr<PrivilegedHelperConnection> Connect(const std::string&) override
    {
        return nullptr;
    }
    int AcquireInstallRight() override { return kHelperRightUnavailable; }
    bool RemoveJob(const std::string&, std::string& error) override
    {
        error = "no privileged helper mechanism on this system";
        return false;
    }
    bool InstallJob(const std::string&, std::string& error) override
    {
        error = "no privileged helper mechanism on this system";
        return false;
    }
    void ReleaseInstallRight() override {}
};

SharedSlot<PrivilegedHelperChannel>& ChannelHolder()
{
    static SharedSlot<PrivilegedHelperChannel> channel;
    return channel;
}

std::shared_ptr<PrivilegedHelperChannel> NewHeadlessChannel()
{
    return std::make_shared<HeadlessPrivilegedHelperChannel>();
}

}  // namespace

std::shared_ptr<PrivilegedHelperChannel> GetPrivilegedHelperChannel()
{
    return ChannelHolder().GetOrCreate(NewHeadlessChannel);
}

void SetPrivilegedHelperChannel(std::shared_ptr<PrivilegedHelperChannel> channel)
{
    ChannelHolder().Set(channel ? std::move(channel) : NewHeadlessChannel());
}

}  // namespace klplatform
