#include "platform/application/desktop/DesktopRecorders.h"

namespace klplatform
{

Pasteboard& Pasteboard::General()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::SetString(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text = text;
    ++m_changeCount;
}

std::wstring Pasteboard::GetString() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

int Pasteboard::GetChangeCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_changeCount;
}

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
