/*
 * Pairs a view's name with its printed value under one hold of the tree lock, or returns nothing
 * for an unnamed view.
 */
#include "platform/application/windows/views/NamedValueView.h"

namespace klplatform
{

std::optional<std::pair<std::string, std::string>> NamedValueView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    const std::string name = GetName();
    if (name.empty())
    {
        return std::nullopt;
    }
    return std::make_pair(name, PrintedValue());
}

}  // namespace klplatform
