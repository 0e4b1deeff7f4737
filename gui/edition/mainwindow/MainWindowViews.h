#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// The few views of the main window whose printed line differs from the
// general kinds they are drawn as. Main thread for changes; any thread
// reads (the view tree's lock).

// The online indicator: a small light filled with the status colour. It
// prints the colour's name alone ("KLColorStausOKColor"), or "none" while
// the status has no colour, as the main window always printed it.
class IndicatorLightView : public klplatform::ColourBoxView
{
public:
    explicit IndicatorLightView(std::string name);

protected:
    std::string PrintedValue() const override;
};

// The customised module's box: filled and framed in the module's colours,
// holding the logo, the title and the content the module chose. Its own
// line ("fill …, border …") prints after the lines of what it holds, so
// that the window's lines keep the order they always had while the box is
// drawn below its contents.
class ModuleBoxView : public klplatform::ColourBoxView
{
public:
    explicit ModuleBoxView(std::string name);

    void AppendPrintedLines(std::vector<std::pair<std::string, std::string>>& lines) const override;
};

// The pane below the module's content where the chat with the partner
// account runs. While shown it prints "<name>: open"; closed, it is hidden
// and prints nothing.
class ChatPaneView : public klplatform::NamedValueView
{
public:
    explicit ChatPaneView(std::string name);

protected:
    std::string PrintedValue() const override;
};

// A caption above or beside a value: unnamed, so that it prints nothing.
std::shared_ptr<klplatform::TextView> MakeCaption(const std::string& text,
                                                  klplatform::TextStyle style);

}  // namespace klgui
