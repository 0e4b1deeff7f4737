#include "gui/widgets/MissingWidgets.h"

namespace klgui
{

std::string MissingWidgetReason(int /*type*/)
{
    // Every widget type has its widget now; a type this program does not
    // know gets the general sentence.
    return "this version has no widget of this kind yet";
}

}  // namespace klgui
