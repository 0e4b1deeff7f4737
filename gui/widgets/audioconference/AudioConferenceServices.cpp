#include "gui/widgets/audioconference/AudioConferenceServices.h"

#include <mutex>
#include <utility>

namespace klgui
{

namespace
{

std::mutex& ServicesMutex()
{
    static std::mutex mutex;
    return mutex;
}

AudioConferenceServices& InstalledServices()
{
    static AudioConferenceServices services;
    return services;
}

}  // namespace

void SetAudioConferenceServices(AudioConferenceServices services)
{
    std::lock_guard<std::mutex> lock(ServicesMutex());
    InstalledServices() = std::move(services);
}

AudioConferenceServices GetAudioConferenceServices()
{
    std::lock_guard<std::mutex> lock(ServicesMutex());
    return InstalledServices();
}

}  // namespace klgui
