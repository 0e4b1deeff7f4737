#pragma once

#include <functional>
#include <string>
#include <utility>

namespace klgui
{

// One button of a dialog that offers its buttons by content: the title and
// what pressing it does. A plain value; invoked on the thread that presses.
struct ButtonContent
{
    ButtonContent() = default;
    ButtonContent(std::wstring buttonTitle, std::function<void()> buttonCallback)
        : title(std::move(buttonTitle)), callback(std::move(buttonCallback))
    {
    }

    // Does nothing without a callback.
    void InvokeCallback() const
    {
        if (callback)
        {
            callback();
        }
    }

    std::wstring title;
    std::function<void()> callback;
};

}  // namespace klgui
