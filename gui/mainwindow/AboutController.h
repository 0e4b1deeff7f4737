#pragma once

#include <memory>

namespace klgui
{

// The about window. It holds itself while shown (SetInstance).
class AboutController
{
public:
    void SetInstance(std::shared_ptr<AboutController> self) { m_self = std::move(self); }
    void ShowWindow();

private:
    std::shared_ptr<AboutController> m_self;
};

}  // namespace klgui
