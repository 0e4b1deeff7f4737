#include "media/voip/codecs/SpeexEncoderSettings.h"

#include <speex/speex.h>

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

SpeexEncoderSettings SpeexEncoderSettings::FromUserSettings()
{
    SpeexEncoderSettings settings;
    const auto user = klshared::GetUserSettings();
    if (!user)
        return settings;
    namespace k = klshared::UserSettingsKeys;
    settings.bitrate = user->GetInt(k::MultiMedia_AudioSpxBitrate);
    settings.vbr = user->GetInt(k::MultiMedia_AudioSpxVbr);
    settings.complexity = user->GetInt(k::MultiMedia_AudioSpxCmplx);
    settings.quality = user->GetInt(k::MultiMedia_AudioSpxQual);
    settings.vad = user->GetInt(k::MultiMedia_AudioSpxVad);
    settings.dtx = user->GetInt(k::MultiMedia_AudioSpxDtx);
    settings.framesPerPacket = user->GetInt(k::MultiMedia_AudioSpxFpp);
    return settings;
}

std::vector<SpeexEncoderSettings::Control> SpeexEncoderSettings::EncoderControls() const
{
    std::vector<Control> controls;
    controls.push_back({SPEEX_SET_COMPLEXITY, complexity, 0, false});
    if (vbr)
    {
        controls.push_back({SPEEX_SET_VBR_QUALITY, 0, static_cast<float>(quality), true});
        controls.push_back({SPEEX_SET_VBR, vbr, 0, false});
    }
    else
    {
        controls.push_back({SPEEX_SET_QUALITY, quality, 0, false});
    }
    // The setting is in bytes per second, the library's rate in bits.
    controls.push_back({SPEEX_SET_BITRATE, bitrate * 8, 0, false});
    controls.push_back({SPEEX_SET_VAD, vad, 0, false});
    controls.push_back({SPEEX_SET_DTX, dtx, 0, false});
    return controls;
}

}  // namespace klmultimedia
