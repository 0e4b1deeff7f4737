#include "platform/application/windows/ReleaseOutsidePrinting.h"

#include "platform/application/loop/MainLoop.h"

namespace klplatform
{

void ReleaseOutsidePrinting(std::shared_ptr<const void> reference)
{
    // Only the last reference ends its object; every other one goes at once.
    if (!reference || reference.use_count() > 1 || !HeadlessWindow::IsPrintingOnThisThread())
    {
        return;
    }
    MainLoop::Instance().Post([reference = std::move(reference)] {});
}

}  // namespace klplatform
