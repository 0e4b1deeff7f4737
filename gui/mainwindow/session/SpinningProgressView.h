#pragma once

#include <string>

#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// A busy progress indicator that spins while it animates. Prints
// "<name>: animating" while it spins, "<name>: stopped" otherwise. Main
// thread for changes; any thread reads.
class SpinningProgressView : public klplatform::ProgressView
{
public:
    using ProgressView::ProgressView;

    void StartAnimation();
    void StopAnimation();
    bool IsAnimating() const;

protected:
    std::string PrintedValue() const override;

private:
    bool m_animating = false;
};

}  // namespace klgui
