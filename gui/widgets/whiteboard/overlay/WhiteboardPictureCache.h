#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/whiteboard/overlay/WhiteboardRaster.h"

namespace klgui
{

class KLWidgetWhiteboardOverlayView;
class OverlayPicture;
struct WhiteboardChange;

// The overlay's picture kept from one drawing to the next: the view's
// changes are noted as they come and drawn together at Draw, each as little
// as it needs. A stroke that grew draws only its new segments over the
// picture (each pixel once per stroke, as a whole drawing would) when no
// later shape lies over them; any other change draws its area anew, every
// shape there clipped to it; the whole picture is drawn anew only for a new
// size, monitor or state and a clear. Main thread.
class WhiteboardPictureCache
{
public:
    explicit WhiteboardPictureCache(std::shared_ptr<OverlayPicture> picture);

    void Note(const WhiteboardChange& change, const KLWidgetWhiteboardOverlayView& view);
    bool HasPending() const { return m_all || !m_areas.empty() || !m_grown.empty(); }
    // Brings the picture up to the view.
    void Draw(const KLWidgetWhiteboardOverlayView& view);

private:
    void AddArea(const WhiteboardPixelRect& area);

    const std::shared_ptr<OverlayPicture> m_picture;
    bool m_all = true;
    // Pixels to draw anew; none of them overlaps another.
    std::vector<WhiteboardPixelRect> m_areas;
    // Grown strokes by key, with the points drawn before.
    std::map<std::string, std::size_t> m_grown;
    // The open strokes drawn point by point.
    std::map<std::string, WhiteboardStrokeCoverage> m_coverage;
};

}  // namespace klgui
