/*
 * Provides the computer's sound from a headless source that plays what a user setting names.
 * MakeComputerSoundStandIn takes or creates that source, gives it a default tone and wraps it in
 * SettingComputerSound, which forwards the capture calls to it. The first reading of the setting
 * and each later change take the same path through ApplyTo.
 */
#include "media/remoteaudio/ComputerSoundStandIn.h"

#include <string>
#include <utility>

#include <boost/signals2/connection.hpp>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/audio/HeadlessComputerSound.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

constexpr const char* kDefaultComputerSound = "tone:523";

// Plays what the setting names, "paused" pausing it, and follows the
// setting's changes for as long as the source lives.
class SettingComputerSound : public klplatform::ComputerSoundSource
{
public:
    explicit SettingComputerSound(std::shared_ptr<klplatform::HeadlessComputerSound> standIn)
        : m_standIn(std::move(standIn))
    {
    }

    void Follow(const std::shared_ptr<klshared::UserSettings>& settings)
    {
        Apply(*settings);
        // The slot is kept by the settings' own signal: a strong pointer to the settings would
        // keep them alive through themselves, and one to the sound source would prolong its life.
        const std::weak_ptr<klshared::UserSettings> weakSettings = settings;
        const std::weak_ptr<klplatform::HeadlessComputerSound> weakStandIn = m_standIn;
        // The slot reads the new value itself: the settings hand it the old one.
        m_setting = settings->ConnectStringChanged(
            klshared::UserSettingsKeys::MultiMedia_StandInComputerSound,
            [weakSettings, weakStandIn](const std::wstring&, const std::wstring&)
            {
                const auto current = weakSettings.lock();
                const auto standIn = weakStandIn.lock();
                if (current && standIn)
                {
                    ApplyTo(*standIn, *current);
                }
            });
    }

    bool Start(std::uint32_t channels) override { return m_standIn->Start(channels); }
    void Stop() override { m_standIn->Stop(); }
    bool IsRunning() const override { return m_standIn->IsRunning(); }
    ReadResult Read(Block& block) override { return m_standIn->Read(block); }

private:
    void Apply(klshared::UserSettings& settings) { ApplyTo(*m_standIn, settings); }

    static void ApplyTo(klplatform::HeadlessComputerSound& standIn,
                        klshared::UserSettings& settings)
    {
        const std::wstring value =
            settings.GetString(klshared::UserSettingsKeys::MultiMedia_StandInComputerSound);
        // An empty setting changes nothing: at the start the default tone stays, later the last
        // sound does.
        if (value.empty())
        {
            return;
        }
        // Going from "paused" to a tone must lift the pause; the value "paused" itself is left to
        // SetSource.
        if (value != L"paused")
        {
            standIn.SetPaused(false);
        }
        std::string error;
        // A refused value is only logged, and the wrapper stays usable and connected for the next
        // change.
        if (!standIn.SetSource(klhelper::WStringToUtf8(value), &error))
        {
            klhelper::Log(
                klhelper::LogFormat(L"RA: the stand-in computer sound cannot play %1%: %2%") %
                    value % klhelper::Utf8ToWString(error),
                klhelper::LogLevelWarning);
        }
    }

    const std::shared_ptr<klplatform::HeadlessComputerSound> m_standIn;
    // Declared last and so destroyed first: the slot is disconnected before the wrapper lets go of
    // its sound source.
    boost::signals2::scoped_connection m_setting;
};

}  // namespace

std::shared_ptr<klplatform::ComputerSoundSource> MakeComputerSoundStandIn(
    std::shared_ptr<klplatform::HeadlessComputerSound> standIn)
{
    if (!standIn)
    {
        auto platform = klplatform::ComputerSoundSource::Create();
        standIn = std::dynamic_pointer_cast<klplatform::HeadlessComputerSound>(platform);
        // A platform source of another type is returned as it is, without default tone or setting.
        if (!standIn)
        {
            return platform;
        }
    }
    // Set before Follow, so that a non-empty setting replaces the default and not the other way
    // round.
    standIn->SetSource(kDefaultComputerSound);
    auto source = std::make_shared<SettingComputerSound>(standIn);
    // Without user settings the source simply keeps the default tone.
    if (const auto settings = klshared::GetUserSettings())
    {
        source->Follow(settings);
    }
    return source;
}

}  // namespace klmultimedia
