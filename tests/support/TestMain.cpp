// The entry point of every test binary.
//
// Every test process runs under a home of its own (KL_HOME): CTest gives each
// entry one, and a binary started by hand gets a fresh temporary folder here,
// removed again at the end, so that no test reads or writes the machine's or
// the user's real folders (as root, those are /etc/kolmarinth and
// /var/log/kolmarinth).

#include <gtest/gtest.h>

#include "platform/audio/pulse/SoundServerChoice.h"
#include "platform/video/CameraChoice.h"
#include "tests/support/ProcessStateRestorer.h"
#include "tests/support/TestHome.h"
#include "tests/support/TestRunOptions.h"

int main(int argc, char** argv)
{
    const kltest::TestHome home;
    if (!home.IsReady())
    {
        return 1;
    }
    // The tests of the audio and video paths need the stand-in devices'
    // known signals; the sound server's tests start a server of their own
    // and connect to it, the camera reader's answer for a driver.
    klplatform::ChooseAudioDevices(klplatform::AudioDeviceChoice::StandIns);
    klplatform::ChooseCameras(klplatform::CameraChoice::StandIn);
    testing::InitGoogleTest(&argc, argv);
    kltest::SettleTestRunOptions();
    kltest::InstallProcessStateRestorer();
    return RUN_ALL_TESTS();
}
