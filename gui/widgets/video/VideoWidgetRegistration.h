#pragma once

namespace klgui
{

class CWidgetManagerStandIn;

// Makes the manager build the stand-in video widget (VideoWidgetStandIn)
// for the video type, both in a control panel and as a client widget; the
// creators installed before keep every other type. Call once at start-up.
void InstallVideoWidgetStandIn(CWidgetManagerStandIn& manager);

}  // namespace klgui
