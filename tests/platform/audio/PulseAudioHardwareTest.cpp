/*
 * Runs PulseAudioHardware against a private sound server and checks each change from both sides:
 * what is set through the hardware is read back with pactl, and what pactl changes must show up in
 * the hardware and its listeners. The fixture connects one hardware to one server per test.
 * Reports come in on the hardware's thread, so a journal gathers them under a lock and the tests
 * poll it with a time limit. The device lists, defaults, volumes, mutes, plugging and unplugging
 * are covered, and last a server that dies or was never there.
 */
#include "platform/audio/pulse/PulseAudioHardware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/machine/DesktopLog.h"
#include "tests/support/Polling.h"
#include "tests/support/PrivateSoundServer.h"

namespace
{

using klplatform::AudioDirection;
using klplatform::AudioHardware;
using klplatform::PulseAudioHardware;
using kltest::PrivateSoundServer;

using Change = AudioHardware::Change;

// One call of the listener, its arguments kept as they came.
struct Reported
{
    Change change;
    std::uint32_t deviceId;
    AudioDirection direction;
    // Kept but not compared: WaitFor accepts a report for whichever element.
    std::uint32_t element;
};

// What the listeners heard, from the hardware's thread.
class ListenerJournal
{
public:
    // Listens from construction on, so a journal has to exist before the change it is to hear. The
    // callback holds a pointer to this object.
    explicit ListenerJournal(AudioHardware& hardware) : m_hardware(hardware)
    {
        m_token = hardware.AddListener(
            [this](Change change, std::uint32_t deviceId, AudioDirection direction,
                   std::uint32_t element)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_reports.push_back({change, deviceId, direction, element});
            });
    }
    // The listener goes before the mutex and the reports it writes to. The hardware must outlive
    // the journal, which holds as the journals are locals of tests and the hardware belongs to the
    // fixture.
    ~ListenerJournal() { m_hardware.RemoveListener(m_token); }

    // Polls until a matching report is there, or gives false when the time is up. Reports are not
    // used up: one that came before the call counts too, so a test that waits twice for the same
    // change calls Clear in between.
    bool WaitFor(Change change, std::uint32_t deviceId, AudioDirection direction)
    {
        return kltest::WaitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const auto& report : m_reports)
                {
                    // A change of the device list belongs to no single device, so its id and
                    // direction are not looked at; callers pass 0 and Output just to fill the
                    // arguments.
                    if (report.change == change &&
                        (change == Change::DeviceList ||
                         (report.deviceId == deviceId && report.direction == direction)))
                    {
                        return true;
                    }
                }
                return false;
            });
    }
    // Forgets what was heard so far, to be called before the action whose report is awaited.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.clear();
    }

private:
    AudioHardware& m_hardware;
    std::uint64_t m_token = 0;
    std::mutex m_mutex;
    std::vector<Reported> m_reports;
};

// The raw volumes of each channel as pactl prints them ("front-left: 32768 / 50% / ...").
std::vector<unsigned> ServerVolumes(const PrivateSoundServer& server, const std::string& kind,
                                    const std::string& name)
{
    // The kind is "sink" or "source", which makes get-sink-volume or get-source-volume.
    const auto result = server.Control({"get-" + kind + "-volume", name});
    std::vector<unsigned> volumes;
    // Takes the digits between a colon and a slash: 32768 from "front-left: 32768 / 50%". The
    // percentage follows a slash, not a colon, and is passed over. Output without such a number
    // gives an empty list, which no expected pair of volumes equals.
    const std::regex channel(R"(:\s*(\d+)\s*/)");
    for (std::sregex_iterator it(result.output.begin(), result.output.end(), channel), end;
         it != end; ++it)
    {
        volumes.push_back(static_cast<unsigned>(std::stoul((*it)[1].str())));
    }
    return volumes;
}

class PulseAudioHardwareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_server.Started())
        {
            // A machine that can't run the private server skips the test; its body does not run
            // then, so the tests may use m_hardware without a check.
            GTEST_SKIP() << m_server.Error();
        }
        std::string error;
        m_hardware = PulseAudioHardware::Connect(m_server.Server(), error);
        ASSERT_NE(m_hardware, nullptr) << error;
    }

    // The id the hardware gives a device of this server name, 0 while there is none.
    std::uint32_t Id(const std::string& uid) const { return m_hardware->DeviceForUid(uid); }

    // Declared before the hardware, so it is destroyed after it: the connection closes while the
    // server object still exists.
    PrivateSoundServer m_server;
    std::unique_ptr<PulseAudioHardware> m_hardware;
};

TEST_F(PulseAudioHardwareTest, ListsSinksAsOutputsAndSourcesAsInputsWithTheServersDefaults)
{
    const auto speaker = Id(PrivateSoundServer::kSpeakerSink);
    const auto microphone = Id(PrivateSoundServer::kMicrophoneSource);
    ASSERT_NE(speaker, 0U);
    ASSERT_NE(microphone, 0U);
    const auto ids = m_hardware->DeviceIds();
    ASSERT_TRUE(ids.has_value());
    // Both null sinks and both their monitors.
    EXPECT_EQ(ids->size(), 4U);

    const auto speakerInfo = m_hardware->Device(speaker);
    ASSERT_TRUE(speakerInfo.has_value());
    EXPECT_EQ(speakerInfo->uid, PrivateSoundServer::kSpeakerSink);
    EXPECT_EQ(speakerInfo->name, "Test-speaker");
    EXPECT_EQ(speakerInfo->outputStreams, 1U);
    EXPECT_EQ(speakerInfo->inputStreams, 0U);
    const auto microphoneInfo = m_hardware->Device(microphone);
    ASSERT_TRUE(microphoneInfo.has_value());
    EXPECT_EQ(microphoneInfo->inputStreams, 1U);
    EXPECT_EQ(microphoneInfo->outputStreams, 0U);

    EXPECT_EQ(m_hardware->DefaultDevice(AudioDirection::Output), speaker);
    EXPECT_EQ(m_hardware->DefaultDevice(AudioDirection::Input), microphone);
    EXPECT_EQ(m_hardware->DeviceForUid("no-such-device"), 0U);
    // 0 stands for no device and so has no description either.
    EXPECT_FALSE(m_hardware->Device(0).has_value());
}

TEST_F(PulseAudioHardwareTest, VolumesSetHereReachTheServerAndTheServersReachHere)
{
    struct Case
    {
        const char* uid;
        const char* kind;  // pactl's word for the direction
        AudioDirection direction;
    };
    const Case cases[] = {
        {PrivateSoundServer::kSpeakerSink, "sink", AudioDirection::Output},
        {PrivateSoundServer::kMicrophoneSource, "source", AudioDirection::Input},
    };
    // PulseAudio's raw value for 100 %, so 0.5 is 32768 and 0.25 is 16384.
    constexpr unsigned kNorm = 65536;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.uid);
        const auto id = Id(c.uid);
        ASSERT_NE(id, 0U);
        ListenerJournal journal(*m_hardware);
        // Element 0 is the master, 1 and 2 are the two channels of a stereo device; 3 is one past
        // the last.
        EXPECT_TRUE(m_hardware->HasVolume(id, c.direction, 0));
        EXPECT_TRUE(m_hardware->HasVolume(id, c.direction, 2));
        EXPECT_FALSE(m_hardware->HasVolume(id, c.direction, 3));
        // A sink has volumes as an output only and a source as an input only, though the id is the
        // same.
        const auto other =
            c.direction == AudioDirection::Output ? AudioDirection::Input : AudioDirection::Output;
        EXPECT_FALSE(m_hardware->HasVolume(id, other, 0));

        ASSERT_TRUE(m_hardware->SetVolume(id, c.direction, 0, 0.5F));
        // Read from the server straight after the call, without polling: SetVolume has to return
        // only once the server has the new value.
        EXPECT_EQ(ServerVolumes(m_server, c.kind, c.uid),
                  (std::vector<unsigned>{kNorm / 2, kNorm / 2}));
        // A change made through this hardware is reported to its own listeners as well.
        EXPECT_TRUE(journal.WaitFor(Change::Volume, id, c.direction));

        // One channel alone: the other keeps its volume, the master is the louder.
        ASSERT_TRUE(m_hardware->SetVolume(id, c.direction, 1, 0.25F));
        EXPECT_EQ(ServerVolumes(m_server, c.kind, c.uid),
                  (std::vector<unsigned>{kNorm / 4, kNorm / 2}));
        float volume = 0;
        ASSERT_TRUE(m_hardware->GetVolume(id, c.direction, 0, volume));
        EXPECT_FLOAT_EQ(volume, 0.5F);
        // The master scales both and keeps the balance.
        ASSERT_TRUE(m_hardware->SetVolume(id, c.direction, 0, 1.0F));
        // The master stood at 0.5, the louder channel, so 1.0 doubles both: 16384 becomes 32768
        // and 32768 becomes 65536.
        EXPECT_EQ(ServerVolumes(m_server, c.kind, c.uid),
                  (std::vector<unsigned>{kNorm / 2, kNorm}));

        // Beyond the ends: clamped.
        ASSERT_TRUE(m_hardware->SetVolume(id, c.direction, 0, 7.0F));
        ASSERT_TRUE(m_hardware->GetVolume(id, c.direction, 0, volume));
        EXPECT_FLOAT_EQ(volume, 1.0F);

        // Another program (the desktop's mixer) turns it down.
        journal.Clear();
        // One value for all channels: 16384 of 65536 is 0.25.
        ASSERT_EQ(
            m_server.Control({"set-" + std::string(c.kind) + "-volume", c.uid, "16384"}).exitStatus,
            0);
        EXPECT_TRUE(journal.WaitFor(Change::Volume, id, c.direction));
        // The report awaited above may still be a late one of the changes made here, so the value
        // itself is polled. The second channel stood at 1.0 before, and 0.25 is exact in a float,
        // so comparing with == works.
        ASSERT_TRUE(kltest::WaitUntil(
            [&]
            {
                float now = 0;
                return m_hardware->GetVolume(id, c.direction, 2, now) && now == 0.25F;
            }));
    }
}

TEST_F(PulseAudioHardwareTest, MuteSetHereReachesTheServerAndTheServersReachesHere)
{
    const auto speaker = Id(PrivateSoundServer::kSpeakerSink);
    ListenerJournal journal(*m_hardware);
    // Starts as the opposite of what is expected, so the check below fails if GetMute leaves it
    // untouched.
    bool mute = true;
    ASSERT_TRUE(m_hardware->HasMute(speaker, AudioDirection::Output));
    ASSERT_TRUE(m_hardware->GetMute(speaker, AudioDirection::Output, mute));
    EXPECT_FALSE(mute);

    ASSERT_TRUE(m_hardware->SetMute(speaker, AudioDirection::Output, true));
    EXPECT_NE(
        m_server.Control({"get-sink-mute", PrivateSoundServer::kSpeakerSink}).output.find("yes"),
        std::string::npos);
    EXPECT_TRUE(journal.WaitFor(Change::Mute, speaker, AudioDirection::Output));

    // Without this the report of muting would satisfy the wait for the unmuting.
    journal.Clear();
    ASSERT_EQ(m_server.Control({"set-sink-mute", PrivateSoundServer::kSpeakerSink, "0"}).exitStatus,
              0);
    EXPECT_TRUE(journal.WaitFor(Change::Mute, speaker, AudioDirection::Output));
    ASSERT_TRUE(m_hardware->GetMute(speaker, AudioDirection::Output, mute));
    EXPECT_FALSE(mute);
    // An id no device has is refused.
    EXPECT_FALSE(m_hardware->SetMute(9999, AudioDirection::Output, true));
}

TEST_F(PulseAudioHardwareTest, AHeadsetPluggedInAndOutReachesTheListenerAndKeepsItsId)
{
    ListenerJournal journal(*m_hardware);
    const auto loaded =
        m_server.Control({"load-module", "module-null-sink", "sink_name=kl_test_headset",
                          "sink_properties=device.description=Headset"});
    ASSERT_EQ(loaded.exitStatus, 0) << loaded.output;
    // pactl prints the index of the loaded module; it is cut at the line's end, as unload-module
    // takes it below.
    const std::string module = loaded.output.substr(0, loaded.output.find('\n'));
    ASSERT_TRUE(journal.WaitFor(Change::DeviceList, 0, AudioDirection::Output));
    // The report doesn't say which device came, so the name is looked up until it has an id.
    ASSERT_TRUE(kltest::WaitUntil([&] { return Id("kl_test_headset") != 0; }));
    const auto headset = Id("kl_test_headset");
    EXPECT_EQ(m_hardware->Device(headset)->name, "Headset");
    // The server gives each sink a monitor source, which is listed as a device of its own.
    EXPECT_NE(Id("kl_test_headset.monitor"), 0U);

    // The user picks it as the default output.
    ASSERT_EQ(m_server.Control({"set-default-sink", "kl_test_headset"}).exitStatus, 0);
    EXPECT_TRUE(journal.WaitFor(Change::DefaultDevice, headset, AudioDirection::Output));
    EXPECT_EQ(m_hardware->DefaultDevice(AudioDirection::Output), headset);

    // Unplugged: gone from the list, the server's default falls back.
    journal.Clear();
    ASSERT_EQ(m_server.Control({"unload-module", module}).exitStatus, 0);
    ASSERT_TRUE(journal.WaitFor(Change::DeviceList, 0, AudioDirection::Output));
    ASSERT_TRUE(kltest::WaitUntil([&] { return Id("kl_test_headset") == 0; }));
    EXPECT_FALSE(m_hardware->Device(headset).has_value());
    // The new default may arrive after the device list has changed, hence the polling.
    EXPECT_TRUE(kltest::WaitUntil(
        [&]
        {
            return m_hardware->DefaultDevice(AudioDirection::Output) ==
                   Id(PrivateSoundServer::kSpeakerSink);
        }));

    // Plugged in again: the same id.
    ASSERT_EQ(m_server
                  .Control({"load-module", "module-null-sink", "sink_name=kl_test_headset",
                            "sink_properties=device.description=Headset"})
                  .exitStatus,
              0);
    ASSERT_TRUE(kltest::WaitUntil([&] { return Id("kl_test_headset") != 0; }));
    // The id follows the name, not the module: this is a newly loaded sink, and whoever remembered
    // the old id finds it again.
    EXPECT_EQ(Id("kl_test_headset"), headset);
}

TEST_F(PulseAudioHardwareTest, AServerThatGoesAwayLeavesNoDevicesAndSaysSo)
{
    std::mutex logMutex;
    std::vector<std::string> logged;
    // The sink writes to the two locals above, so it is taken out again before they go.
    klplatform::SetDesktopLogSink(
        [&](klplatform::DesktopLogLevel level, const std::string& line)
        {
            std::lock_guard<std::mutex> lock(logMutex);
            // Other levels are left out, as only the warnings are counted below.
            if (level == klplatform::DesktopLogLevel::Warning)
            {
                logged.push_back(line);
            }
        });
    ListenerJournal journal(*m_hardware);
    m_server.Kill();
    ASSERT_TRUE(journal.WaitFor(Change::DeviceList, 0, AudioDirection::Output));
    klplatform::SetDesktopLogSink(nullptr);
    // rfind from position 0 matches only at the line's start. The loss has to be told exactly
    // once, however many calls notice it.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& line)
                            { return line.rfind("The sound server went away", 0) == 0; }),
              1);
    // No value rather than an empty list: the devices are unknown, which differs from a server
    // that has none.
    EXPECT_FALSE(m_hardware->DeviceIds().has_value());
    EXPECT_EQ(m_hardware->DefaultDevice(AudioDirection::Output), 0U);
    EXPECT_FALSE(m_hardware->SetVolume(1, AudioDirection::Output, 0, 0.5F));
}

// Needs no sound server and therefore not the fixture, so it runs where the tests above are
// skipped.
TEST(PulseAudioHardwareConnectTest, NoServerAnsweringGivesNoHardwareAndTheReason)
{
    std::string error;
    const auto hardware = PulseAudioHardware::Connect("unix:/nonexistent-kl-folder/native", error);
    EXPECT_EQ(hardware, nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
