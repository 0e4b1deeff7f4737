#include "platform/application/windows/views/TextFieldView.h"

#include "platform/application/windows/views/ViewDescription.h"

#include "platform/application/windows/views/ButtonView.h"

namespace klplatform
{

TextFieldView::TextFieldView(std::string text, std::string kind)
    : HeadlessView(std::move(kind)), m_text(std::move(text))
{
}

std::string TextFieldView::GetText() const
{
    const auto lock = ViewTreeLock();
    return m_text;
}

void TextFieldView::SetText(std::string text)
{
    {
        const auto lock = ViewTreeLock();
        if (m_text == text)
        {
            return;
        }
        m_text = std::move(text);
    }
    StateChanged();
}

bool TextFieldView::IsBezeled() const
{
    const auto lock = ViewTreeLock();
    return m_bezeled;
}

void TextFieldView::SetBezeled(bool bezeled)
{
    const auto lock = ViewTreeLock();
    m_bezeled = bezeled;
}

void TextFieldView::SizeToFit()
{
    double width = 0;
    double height = 0;
    {
        const auto lock = ViewTreeLock();
        width = TextWidth(m_text) + (m_bezeled ? 10 : 4);
        height = TextMetrics::kLineHeight + (m_bezeled ? 5 : 0);
    }
    SetFrameSize(width, height);
}

std::optional<std::pair<std::string, std::string>> TextFieldView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    const std::string name = GetName();
    return std::make_pair(GetKind() + (name.empty() ? "" : " " + name), "\"" + m_text + "\"");
}

void TextFieldView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::Text;
    description.text = m_text;
    description.bordered = m_bezeled;
}

}  // namespace klplatform
