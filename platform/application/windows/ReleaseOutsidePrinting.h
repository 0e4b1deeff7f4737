#pragma once

#include <memory>
#include <utility>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{

// Gives up a strong reference now, or, when it is the object's last one and
// this thread prints a window (under that window's mutex), from the loop:
// the object's end (a session closing its panel) must reach the windows
// outside the print.
void ReleaseOutsidePrinting(std::shared_ptr<const void> reference);

// The object behind `weak`, for a lookup that a view's printed line may
// make: the reference it returns, taken while this thread prints, ends
// through ReleaseOutsidePrinting, so that a lookup that turns out to hold
// the last reference (the object's other owners let go meanwhile, perhaps
// on another thread) does not end the object inside the print.
template <typename T>
std::shared_ptr<T> LockOutsidePrinting(const std::weak_ptr<T>& weak)
{
    std::shared_ptr<T> strong = weak.lock();
    if (!strong || !HeadlessWindow::IsPrintingOnThisThread())
    {
        return strong;
    }
    struct Holder
    {
        explicit Holder(std::shared_ptr<T> object) : held(std::move(object)) {}
        ~Holder() { ReleaseOutsidePrinting(std::move(held)); }
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;
        std::shared_ptr<T> held;
    };
    T* const object = strong.get();
    return std::shared_ptr<T>(std::make_shared<Holder>(std::move(strong)), object);
}

}  // namespace klplatform
