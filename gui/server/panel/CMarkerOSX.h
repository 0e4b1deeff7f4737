#pragma once

#include <memory>
#include <string>

#include "gui/server/panel/CMarker.h"

namespace klgui
{

class GuiTimerSource;
class MarkerController;

// The marker of this platform over its window controller. Moves are placed
// on the display that the user setting "Current_Monitor" selects.
//
// Threads: as CMarker.
class CMarkerOSX : public CMarker
{
public:
    // The timers of new markers (the main loop's unless set; tests set a
    // manual clock). Empty restores the main loop's.
    static void SetTimerSource(std::shared_ptr<GuiTimerSource> timers);

    CMarkerOSX();
    ~CMarkerOSX() override;

    void MoveTo(int x, int y) override;
    void SetText(const std::wstring& text) override;
    void HideAfter(int milliseconds) override;
    void SetHidden(bool hidden) override;

    // The point handed to the controller for (x, y): y turned from counted
    // from the top of the selected display to Cocoa's upward coordinates.
    static double FlippedY(int y);

    const std::shared_ptr<MarkerController>& GetController() const { return m_controller; }

private:
    const std::shared_ptr<MarkerController> m_controller;
};

}  // namespace klgui
