#include "gui/mainwindow/dialogs/ChoicePopUpView.h"

#include <algorithm>

namespace klgui
{

bool ChoicePopUpView::PressShown(const std::string& text, klplatform::PressBy by)
{
    if (by != klplatform::PressBy::Label)
    {
        return false;
    }
    const std::vector<std::string> items = GetItems();
    const auto found = std::find(items.begin(), items.end(), text);
    return found != items.end() && Choose(static_cast<int>(found - items.begin()));
}

std::vector<std::string> ChoicePopUpView::PressableTexts() const
{
    return GetItems();
}

}  // namespace klgui
