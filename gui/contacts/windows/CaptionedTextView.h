#pragma once

#include <string>

#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// A text with its caption in front, "<caption>: <text>", as a person reads
// it on a desktop; it prints as "<caption>: <text>" too, the caption being
// the view's name (a state label, the speaker of a chat line). Main thread
// for changes; any thread reads (the view tree's lock).
class CaptionedTextView : public klplatform::TextView
{
public:
    CaptionedTextView(std::string caption, std::string text);

    void SetCaptionedText(std::string text);
    std::string GetCaptionedText() const;

protected:
    std::string PrintedValue() const override;

private:
    // Under the tree lock, as the base's text.
    std::string m_captioned;
};

}  // namespace klgui
