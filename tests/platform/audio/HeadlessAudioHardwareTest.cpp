/*
 * Checks the simulated audio hardware through the calls a real one would get: finding devices by
 * UID, asking which controls they have, and hearing of changes. Each test builds its own instance,
 * so a plugged-in headset, an unreadable list or a listener never reaches another test. The
 * lookups are tables of expected answers, while the listener test compares one ordered log of
 * everything that was heard.
 */
#include "platform/audio/HeadlessAudioHardware.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

using klplatform::AudioDeviceInfo;
using klplatform::AudioDirection;
using klplatform::AudioHardware;
using klplatform::HeadlessAudioHardware;

constexpr std::uint32_t kHeadsetId = 77;
constexpr const char* kHeadsetUid = "usb-headset";

// A headset with its master volume and one channel, and no mute.
void PlugInHeadset(HeadlessAudioHardware& hardware)
{
    AudioDeviceInfo headset;
    headset.id = kHeadsetId;
    headset.uid = kHeadsetUid;
    headset.name = "USB headset";
    // One stream each way gives the headset both an input and an output side, and the control
    // table below asks about both.
    headset.inputStreams = 1;
    headset.outputStreams = 1;
    // The set names the elements that have a volume, 0 for the master and 1 for the channel, so
    // element 2 has none.
    hardware.PlugIn(headset, {0, 1}, false);
}

// The answers every hardware gives alike: by UID, and whether a control is there.
TEST(HeadlessAudioHardwareTest, FindsDevicesByUidAndTheirControls)
{
    HeadlessAudioHardware hardware;
    PlugInHeadset(hardware);

    // An unknown UID gives 0, which stands for no device. The control table ends with that id to
    // show that it has no controls either.
    const struct
    {
        const char* uid;
        std::uint32_t id;
    } byUid[] = {
        {HeadlessAudioHardware::kMicrophoneUid, HeadlessAudioHardware::kMicrophoneId},
        {HeadlessAudioHardware::kSpeakerUid, HeadlessAudioHardware::kSpeakerId},
        {kHeadsetUid, kHeadsetId},
        {"no-such-device", 0},
        {"", 0},
    };
    for (const auto& c : byUid)
    {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(c.id, hardware.DeviceForUid(c.uid));
    }

    const struct
    {
        std::uint32_t id;
        AudioDirection direction;
        std::uint32_t element;
        bool volume;
        // Mute belongs to a whole side of a device, not to an element: the speaker's element 1 has
        // no volume, yet its row still expects a mute.
        bool mute;
    } controls[] = {
        {HeadlessAudioHardware::kMicrophoneId, AudioDirection::Input, 0, true, false},
        // The microphone has no output side.
        {HeadlessAudioHardware::kMicrophoneId, AudioDirection::Output, 0, false, false},
        {HeadlessAudioHardware::kSpeakerId, AudioDirection::Output, 0, true, true},
        {HeadlessAudioHardware::kSpeakerId, AudioDirection::Output, 1, false, true},
        {kHeadsetId, AudioDirection::Input, 1, true, false},
        {kHeadsetId, AudioDirection::Output, 2, false, false},
        {0, AudioDirection::Output, 0, false, false},
    };
    for (const auto& c : controls)
    {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.element));
        EXPECT_EQ(c.volume, hardware.HasVolume(c.id, c.direction, c.element));
        EXPECT_EQ(c.mute, hardware.HasMute(c.id, c.direction));
    }
}

// As on the sound server once it went away: no list, no device by UID.
TEST(HeadlessAudioHardwareTest, AnUnreadableListFindsNoDeviceByUid)
{
    HeadlessAudioHardware hardware;
    hardware.SetListUnreadable(true);
    EXPECT_FALSE(hardware.DeviceIds());
    EXPECT_EQ(0U, hardware.DeviceForUid(HeadlessAudioHardware::kSpeakerUid));
    // Only the reading failed. The devices were kept, so the speaker is found again under the same
    // id.
    hardware.SetListUnreadable(false);
    EXPECT_EQ(HeadlessAudioHardware::kSpeakerId,
              hardware.DeviceForUid(HeadlessAudioHardware::kSpeakerUid));
}

TEST(HeadlessAudioHardwareTest, EveryListenerHearsEachChangeUntilRemoved)
{
    HeadlessAudioHardware hardware;
    std::vector<std::string> heard;
    const auto listen = [&heard](const char* name)
    {
        // The name is captured by value because the returned listener outlives this call; the log
        // is shared by reference so that both listeners write to one list.
        return [&heard, name](AudioHardware::Change change, std::uint32_t deviceId, AudioDirection,
                              std::uint32_t element)
        {
            heard.push_back(std::string(name) + ":" + std::to_string(static_cast<int>(change)) +
                            ":" + std::to_string(deviceId) + ":" + std::to_string(element));
        };
    };
    const std::uint64_t first = hardware.AddListener(listen("a"));
    const std::uint64_t second = hardware.AddListener(listen("b"));
    EXPECT_NE(first, second);

    ASSERT_TRUE(
        hardware.SetVolume(HeadlessAudioHardware::kSpeakerId, AudioDirection::Output, 0, 0.5F));
    // A control the device lacks changes nothing and tells nobody.
    EXPECT_FALSE(
        hardware.SetVolume(HeadlessAudioHardware::kSpeakerId, AudioDirection::Output, 1, 0.5F));
    // Removed between the two changes, so "a" hears the volume but not the mute. The id from
    // AddListener is what tells the two listeners apart.
    hardware.RemoveListener(first);
    ASSERT_TRUE(hardware.SetMute(HeadlessAudioHardware::kSpeakerId, AudioDirection::Output, true));

    // The end of each entry: the speaker's id and element 0. A mute has no element of its own and
    // is reported with 0 as well.
    const std::string speaker = ":" + std::to_string(HeadlessAudioHardware::kSpeakerId) + ":0";
    const std::string volume =
        std::to_string(static_cast<int>(AudioHardware::Change::Volume)) + speaker;
    const std::string mute =
        std::to_string(static_cast<int>(AudioHardware::Change::Mute)) + speaker;
    // Three entries: the volume heard by a and then b, in the order they were added, and the mute
    // by b alone. The log is read without waiting, so listeners have to be called before the
    // setter returns.
    EXPECT_EQ((std::vector<std::string>{"a:" + volume, "b:" + volume, "b:" + mute}), heard);
}

}  // namespace
