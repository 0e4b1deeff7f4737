#pragma once

// Gives the widget manager what it needs of the layers above it: the
// outgoing session's client panel, the incoming side's widget states, its
// first session and its control panel. Called once at start-up on the main
// thread; ResetWidgetManagerServices at shutdown.
void InstallWidgetManagerServices();
void ResetWidgetManagerServices();
