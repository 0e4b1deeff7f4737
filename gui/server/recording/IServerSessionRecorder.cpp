#include "gui/server/recording/IServerSessionRecorder.h"

#include <mutex>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "gui/server/ServerMainThread.h"
#include "gui/server/recording/CServerSessionRecorder.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

std::mutex g_recorderFactoryMutex;
ServerSessionRecorderFactory g_recorderFactory;

RecorderSettings ReadIncomingRecorderSettings()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        klhelper::Log(
            L"CServerSessionRecorder: no user settings, recording with empty header "
            L"values",
            klhelper::LogLevelWarning);
        return RecorderSettings();
    }
    return ReadRecorderSettings(*settings);
}

}  // namespace

RecorderEnvironment IncomingRecorderEnvironment()
{
    RecorderEnvironment environment = RecorderEnvironment::Default();
    environment.postToMainThread = [](std::function<void()> work)
    { PostToServerMainThread(std::move(work)); };
    environment.settings = ReadIncomingRecorderSettings;
    return environment;
}

void SetServerSessionRecorderFactory(ServerSessionRecorderFactory factory)
{
    std::lock_guard<std::mutex> lock(g_recorderFactoryMutex);
    g_recorderFactory = std::move(factory);
}

std::shared_ptr<IServerSessionRecorder> CreateServerSessionRecorder()
{
    ServerSessionRecorderFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_recorderFactoryMutex);
        factory = g_recorderFactory;
    }
    if (!factory)
    {
        return CServerSessionRecorder::Create(IncomingRecorderEnvironment());
    }
    return factory();
}

}  // namespace klgui
