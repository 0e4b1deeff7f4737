#pragma once

#include <string>

#include "platform/application/windows/views/NamedValueView.h"

namespace klgui
{

// A value a window keeps in its printed form for tests and scenarios (the
// password dialog's view and access-control profile number, a page's load
// state) that is no text for a person: it prints "<name>: <value>" and is
// drawn as an empty container. Main thread for changes; any thread reads
// (the view tree's lock).
class RecordValueView : public klplatform::NamedValueView
{
public:
    explicit RecordValueView(std::string name);

    void SetValue(std::string value);

protected:
    std::string PrintedValue() const override;

private:
    std::string m_value;
};

}  // namespace klgui
