#include "gui/widgets/video/KLWidgetVideoAudioAdapter.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/boxes/SignalsConnection.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceModel.h"
#include "gui/widgets/video/KLWidgetVideoAudioAdapterOSX.h"

namespace video_audio_adapter_test
{

using klgui::KLWidgetAudioConferenceModel;
using klgui::KLWidgetVideoAudioAdapter;
using klgui::KLWidgetVideoAudioAdapterOSX;
using Model = KLWidgetAudioConferenceModel;

// An adapter whose provider answers the model a test chose (the
// conference widget the session has at that moment), counting the
// adapter's change signals.
class VideoAudioAdapterTest : public ::testing::Test
{
protected:
    VideoAudioAdapterTest()
    {
        speakerConnection = adapter->ConnectSpeakerStateChanged([this] { ++speakerChanges; });
        microphoneConnection =
            adapter->ConnectMicrophoneStateChanged([this] { ++microphoneChanges; });
    }

    std::shared_ptr<Model> current;
    const std::shared_ptr<KLWidgetVideoAudioAdapter> adapter =
        KLWidgetVideoAudioAdapter::Create([this]() -> std::weak_ptr<Model> { return current; });
    int speakerChanges = 0;
    int microphoneChanges = 0;
    boost::signals2::scoped_connection speakerConnection;
    boost::signals2::scoped_connection microphoneConnection;
};

// Without a conference widget the speaker reads off and the microphone
// muted, and setting either does nothing; a widget made later is found at
// the next access.
TEST_F(VideoAudioAdapterTest, WithoutAConferenceTheSpeakerIsOffAndTheMicrophoneMuted)
{
    EXPECT_EQ(adapter->GetSpeakerState(), Model::Off);
    EXPECT_EQ(adapter->GetMicrophoneState(), Model::Muted);
    adapter->SetSpeakerState(Model::On);
    adapter->SetMicrophoneState(Model::On);
    EXPECT_EQ(adapter->GetSpeakerState(), Model::Off);
    EXPECT_EQ(adapter->GetMicrophoneState(), Model::Muted);

    current = Model::Create();
    adapter->SetMicrophoneState(Model::On);
    EXPECT_EQ(current->GetMicrophoneState(), Model::On);
    EXPECT_EQ(adapter->GetMicrophoneState(), Model::On);
    EXPECT_EQ(adapter->GetSpeakerState(), Model::Off);
}

// Each change of the model's state raises the adapter's signal once, a
// repeated value none; nothing is forwarded before the first access.
TEST_F(VideoAudioAdapterTest, EachChangeOfTheModelIsForwardedOnce)
{
    current = Model::Create();
    current->SetMicrophoneState(Model::On);
    EXPECT_EQ(microphoneChanges, 0) << "forwarding starts with the first access";

    adapter->GetSpeakerState();
    current->SetMicrophoneState(Model::Muted);
    current->SetMicrophoneState(Model::Muted);
    current->SetSpeakerState(Model::On);
    current->SetMicrophoneState(Model::On);
    EXPECT_EQ(microphoneChanges, 2);
    EXPECT_EQ(speakerChanges, 1);
}

// A replaced conference widget: the next access moves both forwardings to
// the new model, and the old model's changes are not forwarded any more;
// a widget that went leaves the defaults.
TEST_F(VideoAudioAdapterTest, AReplacedConferenceTakesTheForwardingAlong)
{
    const auto old = Model::Create();
    current = old;
    adapter->GetMicrophoneState();
    current = Model::Create();
    current->SetSpeakerState(Model::Muted);
    EXPECT_EQ(adapter->GetSpeakerState(), Model::Muted);

    old->SetMicrophoneState(Model::On);
    old->SetSpeakerState(Model::On);
    EXPECT_EQ(microphoneChanges, 0);
    EXPECT_EQ(speakerChanges, 0);
    current->SetMicrophoneState(Model::On);
    current->SetSpeakerState(Model::On);
    EXPECT_EQ(microphoneChanges, 1);
    EXPECT_EQ(speakerChanges, 1);

    current.reset();
    EXPECT_EQ(adapter->GetSpeakerState(), Model::Off);
    EXPECT_EQ(adapter->GetMicrophoneState(), Model::Muted);
}

// The forwarding ends with the adapter: the model's later changes reach
// nobody (and the model holds nothing of it).
TEST_F(VideoAudioAdapterTest, AGoneAdapterForwardsNothing)
{
    const auto model = Model::Create();
    int forwarded = 0;
    {
        const auto own =
            KLWidgetVideoAudioAdapter::Create([model]() -> std::weak_ptr<Model> { return model; });
        own->ConnectMicrophoneStateChanged([&forwarded] { ++forwarded; });
        own->GetMicrophoneState();
        model->SetMicrophoneState(Model::On);
    }
    model->SetMicrophoneState(Model::Muted);
    EXPECT_EQ(forwarded, 1);
}

// The own tile's buttons: the model's off reads unavailable (-1), on 1,
// muted 0; setting 0 mutes, 1 switches on, 2 and -1 change nothing. A
// change of the model tells the wrapper's observers the key once (queued
// for the main thread, which without one is at once).
TEST_F(VideoAudioAdapterTest, TheTilesButtonsTranslateTheStates)
{
    current = Model::Create();
    const auto wrapper = KLWidgetVideoAudioAdapterOSX::InitWithAdapter(adapter);
    std::vector<std::string> heard;
    wrapper->AddObserver([&heard](const std::string& key) { heard.push_back(key); });

    const struct
    {
        Model::AudioState state;
        int shown;
    } reads[] = {{Model::Off, -1}, {Model::On, 1}, {Model::Muted, 0}};
    for (const auto& r : reads)
    {
        SCOPED_TRACE(r.shown);
        current->SetSpeakerState(r.state);
        current->SetMicrophoneState(r.state);
        EXPECT_EQ(wrapper->GetSpeakerState(), r.shown);
        EXPECT_EQ(wrapper->GetMicrophoneState(), r.shown);
    }

    const struct
    {
        int set;
        Model::AudioState result;
    } writes[] = {{1, Model::On}, {0, Model::Muted}, {2, Model::Muted}, {-1, Model::Muted}};
    for (const auto& w : writes)
    {
        SCOPED_TRACE(w.set);
        wrapper->SetMicrophoneState(w.set);
        wrapper->SetSpeakerState(w.set);
        EXPECT_EQ(current->GetMicrophoneState(), w.result);
        EXPECT_EQ(current->GetSpeakerState(), w.result);
    }

    heard.clear();
    current->SetMicrophoneState(Model::On);
    EXPECT_EQ(heard, std::vector<std::string>{KLWidgetVideoAudioAdapterOSX::kMicrophoneStateKey});
}

// A wrapper without an adapter reads unavailable, ignores its setters and
// keeps no connections.
TEST(VideoAudioAdapterWrapperTest, AWrapperWithoutAnAdapterIsUnavailable)
{
    const auto wrapper = KLWidgetVideoAudioAdapterOSX::InitWithAdapter(nullptr);
    wrapper->SetSpeakerState(1);
    wrapper->SetMicrophoneState(1);
    EXPECT_EQ(wrapper->GetSpeakerState(), -1);
    EXPECT_EQ(wrapper->GetMicrophoneState(), -1);
    EXPECT_FALSE(wrapper->Adapter());
    EXPECT_FALSE(wrapper->SpeakerConnection());
    EXPECT_FALSE(wrapper->MicrophoneConnection());
}

}  // namespace video_audio_adapter_test
