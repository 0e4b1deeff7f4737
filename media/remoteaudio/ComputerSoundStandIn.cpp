#include "media/remoteaudio/ComputerSoundStandIn.h"

#include <string>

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
}

std::shared_ptr<klplatform::ComputerSoundSource> MakeComputerSoundStandIn()
{
    auto source = klplatform::ComputerSoundSource::Create();
    auto* standIn = dynamic_cast<klplatform::HeadlessComputerSound*>(source.get());
    if (!standIn)
    {
        return source;
    }
    standIn->SetSource(kDefaultComputerSound);
    const auto user = klshared::GetUserSettings();
    const std::wstring setting =
        user ? user->GetString(klshared::UserSettingsKeys::MultiMedia_StandInComputerSound)
             : std::wstring();
    std::string error;
    if (!setting.empty() && !standIn->SetSource(klhelper::WStringToUtf8(setting), &error))
    {
        klhelper::Log(klhelper::LogFormat(L"RA: the stand-in computer sound cannot play %1%: %2%") %
                          setting % klhelper::Utf8ToWString(error),
                      klhelper::LogLevelWarning);
    }
    return source;
}

}  // namespace klmultimedia
