#pragma once

#include <functional>
#include <string>

namespace klgui
{

// What the video widget's box and tiles need of the layers above the widget
// framework: the preferences window on a tab ("PreferenceTabVideo",
// "PreferenceTabAudioConferencing"). program installs it; without it the
// offer to open the preferences is not made (the message is shown alone).
struct VideoTileServices
{
    std::function<void(const std::string& tab)> showPreferences;
};

void SetVideoTileServices(VideoTileServices services);
// A copy of the installed services.
VideoTileServices GetVideoTileServices();

// A message of the video widget by its identifier; with `preferencesTab`
// (and preferences to open) it offers "IDS_VIDEO_OPEN_PREFERENCES" and
// waits, then opens that tab when the person chose it; without it the box
// is not waited for. Main thread.
void ShowVideoTileMessage(const wchar_t* messageId, const char* preferencesTab);

// Where the messages go instead (a test's recorder); none: message boxes.
using VideoTileMessageSink =
    std::function<void(const std::wstring& messageId, const std::string& preferencesTab)>;
void SetVideoTileMessageSink(VideoTileMessageSink sink);

}  // namespace klgui
