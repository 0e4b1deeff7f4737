#pragma once

namespace klgui
{

// Makes in-app messages live: the list downloads through the working
// proxy's holder, the headless display points, and the process-wide
// in-app message handler. Start-up, after the server message layer.
void StartInAppMessages();
// Shuts the handler down once and lets go of it and its proxy holder.
void StopInAppMessages();

}  // namespace klgui
