#include "gui/mainwindow/dialogs/password/PasswordFieldView.h"

#include <utility>

namespace klgui
{

PasswordFieldView::PasswordFieldView(std::string name)
    : EditableFieldView(std::move(name), /*secret=*/true)
{
}

void PasswordFieldView::ShowPlaceholders(const std::string& placeholders)
{
    // The field holds the placeholders too: a later edit is read against
    // what it showed.
    SetText(placeholders);
    Change(m_placeholders, placeholders);
}

std::string PasswordFieldView::PrintedValue() const
{
    return m_placeholders;
}

}  // namespace klgui
