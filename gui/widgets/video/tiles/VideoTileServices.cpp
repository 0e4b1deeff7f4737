/*
 * Keeps two process-wide slots behind one mutex, the installed services and an optional message
 * sink, and routes the video widget's messages through them. A message goes to the sink if one is
 * set; otherwise a message box is built, which offers the preferences only when a tab is named and
 * showPreferences is installed. The functions are copied out under the lock and called after it is
 * released.
 */
#include "gui/widgets/video/tiles/VideoTileServices.h"

#include <memory>
#include <mutex>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

namespace klgui
{
namespace video_tile_services
{

std::mutex& VideoTileServicesMutex()
{
    static std::mutex mutex;
    return mutex;
}

VideoTileServices& InstalledVideoTileServices()
{
    static VideoTileServices services;
    return services;
}

VideoTileMessageSink& InstalledVideoTileSink()
{
    static VideoTileMessageSink sink;
    return sink;
}

}  // namespace video_tile_services

using namespace video_tile_services;

void SetVideoTileServices(VideoTileServices services)
{
    const std::lock_guard<std::mutex> lock(VideoTileServicesMutex());
    InstalledVideoTileServices() = std::move(services);
}

VideoTileServices GetVideoTileServices()
{
    const std::lock_guard<std::mutex> lock(VideoTileServicesMutex());
    return InstalledVideoTileServices();
}

void SetVideoTileMessageSink(VideoTileMessageSink sink)
{
    const std::lock_guard<std::mutex> lock(VideoTileServicesMutex());
    InstalledVideoTileSink() = std::move(sink);
}

void ShowVideoTileMessage(const wchar_t* messageId, const char* preferencesTab)
{
    VideoTileMessageSink sink;
    {
        // The inner scope ends the lock before the sink runs. std::mutex is not recursive, so a
        // sink that called one of the setters here would otherwise lock it twice.
        const std::lock_guard<std::mutex> lock(VideoTileServicesMutex());
        sink = InstalledVideoTileSink();
    }
    if (sink)
    {
        // A null tab becomes an empty string, since std::string cannot be built from a null
        // pointer.
        sink(messageId, preferencesTab ? preferencesTab : "");
        return;
    }
    const auto services = GetVideoTileServices();
    const auto box = std::make_shared<CMessageBoxImpl>();
    box->SetTitle(TranslateStringID(L"IDS_VIDEO_CAPTION"));
    box->SetMessageID(messageId);
    if (!preferencesTab || !services.showPreferences)
    {
        box->Show();
        return;
    }
    box->SetButton1ID(L"IDS_VIDEO_OPEN_PREFERENCES", nullptr);
    box->SetButton2ID(L"IDS_CANCEL", nullptr);
    if (box->ShowModal() == 0)
    {
        services.showPreferences(preferencesTab);
    }
}

}  // namespace klgui
