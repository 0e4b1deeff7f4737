#include "gui/mainwindow/dialogs/RecordValueView.h"

#include <utility>

namespace klgui
{

RecordValueView::RecordValueView(std::string name) : NamedValueView("Record value", std::move(name))
{
}

void RecordValueView::SetValue(std::string value)
{
    Change(m_value, std::move(value));
}

std::string RecordValueView::PrintedValue() const
{
    return m_value;
}

}  // namespace klgui
