#include "gui/client/window/ConnectionInfoLayout.h"

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

ConnectionInfoLayout::ConnectionInfoLayout(
    const std::shared_ptr<klplatform::HeadlessWindow>& window,
    const std::vector<std::string>& names)
{
    const double height = 2 * kMargin + kRowHeight * static_cast<double>(names.size());
    klplatform::WindowFrame frame = window->GetFrame();
    frame.width = kWidth;
    frame.height = height;
    window->SetFrame(frame);
    const auto content = window->GetContentView();
    const double valueX = kMargin + kNameWidth + 8;
    double top = height - kMargin;
    for (const std::string& name : names)
    {
        top -= kRowHeight;
        // Unnamed: the value's own line names the fact.
        auto label =
            std::make_shared<klplatform::TextView>("", name + ":", klplatform::TextStyle::Caption);
        label->SetAlignment(klplatform::ViewAlignment::Trailing);
        label->SetFrame({kMargin, top, kNameWidth, kRowHeight});
        label->SetAutoresizingMask(klplatform::kViewMinYMargin);
        auto value = std::make_shared<klplatform::TextView>(name, "");
        value->SetSelectable(true);
        value->SetFrame({valueX, top, kWidth - valueX - kMargin, kRowHeight});
        value->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewMinYMargin);
        content->AddSubview(label);
        content->AddSubview(value);
        m_values.emplace(name, std::move(value));
    }
}

void ConnectionInfoLayout::SetValue(const std::string& name, const std::string& value)
{
    if (const auto found = m_values.find(name); found != m_values.end())
    {
        found->second->SetText(value);
    }
}

}  // namespace klgui
