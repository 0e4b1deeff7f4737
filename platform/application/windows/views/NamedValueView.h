#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/application/windows/HeadlessView.h"

namespace klplatform
{

// The base of the view kinds that print as one named value: a view with a
// name prints "<name>: <value>" (the value from PrintedValue), one without
// prints nothing. That is the form the window's labels print in, so that a
// window can show a label as a real element and print as before.
class NamedValueView : public HeadlessView
{
public:
    using HeadlessView::HeadlessView;

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;

protected:
    // Under the tree lock.
    virtual std::string PrintedValue() const = 0;
    // Stores `value` in `field` under the tree lock and prints the window
    // again when it changed.
    template <typename Value>
    void Change(Value& field, Value value)
    {
        {
            const auto lock = ViewTreeLock();
            if (field == value)
            {
                return;
            }
            field = std::move(value);
        }
        StateChanged();
    }
};

}  // namespace klplatform
