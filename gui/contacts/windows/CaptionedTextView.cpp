#include "gui/contacts/windows/CaptionedTextView.h"

#include <utility>

namespace klgui
{

CaptionedTextView::CaptionedTextView(std::string caption, std::string text)
    : klplatform::TextView(caption, caption + ": " + text), m_captioned(std::move(text))
{
}

void CaptionedTextView::SetCaptionedText(std::string text)
{
    {
        const auto lock = ViewTreeLock();
        m_captioned = text;
    }
    // The shown text changes through the base, which prints the window again.
    SetText(GetName() + ": " + text);
}

std::string CaptionedTextView::GetCaptionedText() const
{
    const auto lock = ViewTreeLock();
    return m_captioned;
}

std::string CaptionedTextView::PrintedValue() const
{
    return m_captioned;
}

}  // namespace klgui
