#pragma once

#include <string>

#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{

// The password dialog's field of the partner's password. It prints what
// the dialog shows for it, one "*" per character, never what was typed:
// an edit prints nothing new until the dialog has read it. Main thread for
// changes; any thread reads (the view tree's lock).
class PasswordFieldView : public klplatform::EditableFieldView
{
public:
    explicit PasswordFieldView(std::string name);

    // The placeholders that stand for the password, as the field shows and
    // prints them.
    void ShowPlaceholders(const std::string& placeholders);

protected:
    std::string PrintedValue() const override;

private:
    std::string m_placeholders;
};

}  // namespace klgui
