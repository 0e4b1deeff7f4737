#include "gui/widgets/MissingWidgets.h"

#include "gui/widgets/base/WidgetTypes.h"

namespace klgui
{
namespace
{

struct MissingWidget
{
    int type;
    const char* reason;
};

const MissingWidget kMissingWidgets[] = {
    {kWidgetTypeWhiteboard, "this version has no whiteboard yet"},
};

}  // namespace

std::string MissingWidgetReason(int type)
{
    for (const MissingWidget& missing : kMissingWidgets)
    {
        if (missing.type == type)
        {
            return missing.reason;
        }
    }
    return "this version has no widget of this kind yet";
}

}  // namespace klgui
