#pragma once

#include "gui/widgets/video/VideoWidgetServices.h"

namespace klgui
{

// The contact list's part of what the video widget needs: the computers
// and their owners by partner ID, the names of accounts, whether the list
// is signed in, and the invitations into the running meeting and their
// withdrawal. Leaves the other entries as they are. Any thread.
void FillContactVideoWidgetServices(VideoWidgetServices& services);

}  // namespace klgui
