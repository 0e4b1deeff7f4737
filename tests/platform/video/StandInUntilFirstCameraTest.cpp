#include "platform/video/StandInUntilFirstCamera.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/video/HeadlessCameraHardware.h"

namespace klplatform
{
namespace
{

// A machine whose notices come on a thread of its own, as a folder watch's
// do; its destructor says that it began, then joins that thread.
class ThreadedMachine : public CameraHardware
{
public:
    ThreadedMachine() : m_destroyingSeen(m_destroying.get_future().share()) {}

    ~ThreadedMachine() override
    {
        m_destroying.set_value();
        if (m_thread.joinable())
        {
            m_thread.join();
        }
    }

    std::shared_future<void> Destroying() const { return m_destroyingSeen; }

    // Lists the camera and reports it, on the machine's thread.
    void PlugIn(const CameraDeviceInfo& device)
    {
        m_thread = std::thread(
            [this, device]
            {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_devices.push_back(device);
                }
                Report(Change::Connected, device);
            });
    }

    std::vector<CameraDeviceInfo> Devices() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_devices;
    }
    std::optional<CameraDeviceInfo> DefaultDevice() const override
    {
        const auto devices = Devices();
        return devices.empty() ? std::nullopt : std::make_optional(devices.front());
    }
    bool IsInUse(const std::string&) const override { return false; }
    std::unique_ptr<CameraStream> Open(const std::string&, int* error) override
    {
        *error = ENODEV;
        return nullptr;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<CameraDeviceInfo> m_devices;
    std::promise<void> m_destroying;
    std::shared_future<void> m_destroyingSeen;
    std::thread m_thread;
};

// The cameras destroyed while the machine's first camera is being reported
// on the machine's thread, the listener held inside that notice until the
// destructor reaches the machine: the notice, whose listener the destructor
// removed meanwhile, still finishes whole (the stand-in gone, the camera
// come) before the destructor returns.
TEST(StandInUntilFirstCameraTest, ANoticeUnderWayWhenTheCamerasGoFinishesFirst)
{
    HeadlessCameraHardware standIn;
    auto owned = std::make_unique<ThreadedMachine>();
    ThreadedMachine& machine = *owned;
    const std::shared_future<void> destroying = machine.Destroying();
    auto cameras = std::make_unique<StandInUntilFirstCamera>(std::move(owned), standIn);

    // Written on the machine's thread only, read once the destructor joined it.
    std::vector<std::string> heard;
    bool heldUntilTheMachineWent = false;
    std::promise<void> inNotice;
    cameras->AddListener(
        [&](CameraHardware::Change change, const CameraDeviceInfo& device)
        {
            heard.push_back((change == CameraHardware::Change::Connected ? "+" : "-") +
                            device.uniqueId);
            if (heard.size() == 1)
            {
                inNotice.set_value();
                heldUntilTheMachineWent =
                    destroying.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            }
        });
    machine.PlugIn({"usb-1", "USB Camera", true});
    ASSERT_EQ(std::future_status::ready, inNotice.get_future().wait_for(std::chrono::seconds(10)));
    cameras.reset();

    EXPECT_TRUE(heldUntilTheMachineWent);
    EXPECT_EQ((std::vector<std::string>{std::string("-") + HeadlessCameraHardware::kCameraUniqueId,
                                        "+usb-1"}),
              heard);
}

}  // namespace
}  // namespace klplatform
