#include "platform/application/desktop/DesktopRecorders.h"

namespace klplatform
{

SoundRecorder& SoundRecorder::Instance()
{
    static SoundRecorder recorder;
    return recorder;
}

void SoundRecorder::Play(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_played.push_back(name);
}

std::vector<std::string> SoundRecorder::Played() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_played;
}

void SoundRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_played.clear();
}

}  // namespace klplatform
