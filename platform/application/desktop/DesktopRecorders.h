#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace klplatform
{

// The general pasteboard of the headless layer: it keeps the last text put
// on it, so that a copy can be pasted (and observed). Any thread.
class Pasteboard
{
public:
    static Pasteboard& General();

    void SetString(const std::wstring& text);
    std::wstring GetString() const;
    // How often something was put on it.
    int GetChangeCount() const;

private:
    mutable std::mutex m_mutex;
    std::wstring m_text;
    int m_changeCount = 0;
};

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
