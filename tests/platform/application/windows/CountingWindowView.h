#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/application/windows/WindowView.h"

namespace klplatform
{

// A desktop view that only counts how often it is told a window changed.
class CountingWindowView final : public WindowView
{
public:
    void WindowChanged(const std::shared_ptr<HeadlessWindow>&, const PrintedWindow&) override
    {
        ++changes;
    }
    void WindowClosed(std::int64_t, const std::string&) override {}
    void StatusItemChanged(const std::shared_ptr<StatusItem>&) override {}
    void StatusItemRemoved(std::int64_t) override {}
    std::atomic<int> changes{0};
};

}  // namespace klplatform
