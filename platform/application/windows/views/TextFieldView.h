#pragma once

#include <string>

#include "platform/application/windows/HeadlessView.h"

namespace klplatform
{

// A line of text of the view tree that the user reads (a label, or a bezeled
// field). It prints as "Label <name>: "text"". Main thread.
class TextFieldView : public HeadlessView
{
public:
    explicit TextFieldView(std::string text = "", std::string kind = "Label");

    std::string GetText() const;
    void SetText(std::string text);
    bool IsBezeled() const;
    void SetBezeled(bool bezeled);

    // The text's width plus 4 points (10 when bezeled) by one text line
    // (5 points more when bezeled). The origin stays.
    void SizeToFit();

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;
    void Describe(ViewDescription& description) const override;

private:
    std::string m_text;
    bool m_bezeled = false;
};

}  // namespace klplatform
