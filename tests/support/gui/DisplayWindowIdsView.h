// A desktop view that knows every window of the window layer by an id of
// its own on the display (its base plus the window's number), as the Qt view
// knows its widgets' X windows; it shows nothing. For tests of what is sent
// to the desktop process by a window's id on the display. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/application/windows/WindowView.h"

namespace kltest
{

class DisplayWindowIdsView final : public klplatform::WindowView
{
public:
    static constexpr std::int64_t kBase = 0x2c00000;
    static std::int64_t IdOf(std::int64_t windowNumber) { return kBase + windowNumber; }

    void WindowChanged(const std::shared_ptr<klplatform::HeadlessWindow>&,
                       const klplatform::PrintedWindow&) override
    {
    }
    void WindowClosed(std::int64_t, const std::string&) override {}
    void StatusItemChanged(const std::shared_ptr<klplatform::StatusItem>&) override {}
    void StatusItemRemoved(std::int64_t) override {}
    bool FindNativeWindowId(std::int64_t number,
                            const klplatform::NativeWindowIdAnswer& answer) override
    {
        answer(static_cast<std::uint64_t>(IdOf(number)));
        return true;
    }
};

// Adds the view for its lifetime.
class ScopedDisplayWindowIds
{
public:
    ScopedDisplayWindowIds() { klplatform::AddWindowView(m_view); }
    ~ScopedDisplayWindowIds() { klplatform::RemoveWindowView(m_view); }
    ScopedDisplayWindowIds(const ScopedDisplayWindowIds&) = delete;
    ScopedDisplayWindowIds& operator=(const ScopedDisplayWindowIds&) = delete;

private:
    const std::shared_ptr<DisplayWindowIdsView> m_view = std::make_shared<DisplayWindowIdsView>();
};

}  // namespace kltest
