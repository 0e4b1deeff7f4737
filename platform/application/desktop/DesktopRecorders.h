#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace klplatform
{

// The system sounds of the headless layer: the names of the sounds played,
// in order. Any thread.
class SoundRecorder
{
public:
    static SoundRecorder& Instance();

    void Play(const std::string& name);
    std::vector<std::string> Played() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_played;
};

}  // namespace klplatform
