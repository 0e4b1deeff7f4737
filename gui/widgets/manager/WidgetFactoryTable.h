#pragma once

#include <memory>

#include "gui/widgets/base/WidgetTypes.h"

namespace klgui
{

class CServerClientBaseGUI;
class IControl;
class IKLWidget;
class IKLWidgetView;

// The factory's creators: the program's widget of the type, shown in
// `control`, with its view in `view` (the same object); empty for a type
// this program has no widget of. Main thread.
std::shared_ptr<IKLWidget> MakeWidgetOfType(WidgetType type,
                                            const std::shared_ptr<IControl>& control,
                                            const std::shared_ptr<CServerClientBaseGUI>& session,
                                            bool collapsed, std::shared_ptr<IKLWidgetView>& view);

}  // namespace klgui
