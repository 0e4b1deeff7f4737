#include "app/ui/KLViewController.h"

#include <utility>

#include "app/ui/Translation.h"

namespace klui
{

KLViewController::KLViewController(std::shared_ptr<klplatform::HeadlessView> view)
    : m_view(std::move(view))
{
}

void KLViewController::AwakeFromNib()
{
    if (m_view)
    {
        TranslateViewStrings(*m_view);
    }
}

}  // namespace klui
