#pragma once

#include <cstdint>

namespace klgui
{

// Keeps one window out of the screen image a partner sees, for as long as
// the token lives: its window number is listed in the user setting
// "GrabExcludeWindowNrList", which whoever captures the screen for a
// partner reads. Setting a number adds it once (a change to another number
// leaves the old one listed); RemoveWindowID and the destructor remove
// every entry of the current number, also when another token still lists
// it. Main thread (the list is read, changed and written back unlocked).
class DontGrabThisWindow
{
public:
    DontGrabThisWindow() = default;
    explicit DontGrabThisWindow(std::int64_t windowID);
    ~DontGrabThisWindow();
    DontGrabThisWindow(const DontGrabThisWindow&) = delete;
    DontGrabThisWindow& operator=(const DontGrabThisWindow&) = delete;

    std::int64_t GetWindowID() const { return m_windowID; }
    void SetWindowID(std::int64_t windowID);
    void RemoveWindowID();

private:
    std::int64_t m_windowID = 0;
};

}  // namespace klgui
