#include "app/ui/TextCells.h"

#include "core/text/TextConversion.h"

namespace klui
{

klplatform::WindowFrame KLVerticalCenterTextFieldCell::DrawingRectForBounds(
    const klplatform::WindowFrame& bounds) const
{
    // The headless text field cell draws in its whole bounds.
    klplatform::WindowFrame rect = bounds;
    if (m_editingOrSelecting)
    {
        return rect;
    }
    const double height = CellSizeForBounds(bounds).second;
    const double spare = rect.height - height;
    if (spare > 0)
    {
        rect.height = height;
        rect.y += spare / 2;
    }
    return rect;
}

std::pair<double, double> KLVerticalCenterTextFieldCell::CellSizeForBounds(
    const klplatform::WindowFrame& bounds) const
{
    return klplatform::TextMetrics::Measure(klhelper::Utf8ToWString(m_text), bounds.width);
}

void KLVerticalCenterTextFieldCell::StartSession(const klplatform::WindowFrame& frame,
                                                 const Session& session)
{
    // Centred: the flag is not yet set.
    const klplatform::WindowFrame centred = DrawingRectForBounds(frame);
    m_editingOrSelecting = true;
    if (session)
    {
        session(centred);
    }
    m_editingOrSelecting = false;
}

void KLVerticalCenterTextFieldCell::SelectWithFrame(const klplatform::WindowFrame& frame,
                                                    const Session& session)
{
    StartSession(frame, session);
}

void KLVerticalCenterTextFieldCell::EditWithFrame(const klplatform::WindowFrame& frame,
                                                  const Session& session)
{
    StartSession(frame, session);
}

klplatform::WindowFrame KLTopAlignedSwitchButtonCell::ImageRectForBounds(
    const klplatform::WindowFrame& /*bounds*/) const
{
    return {0, 0, kBoxSize, kBoxSize};
}

klplatform::WindowFrame KLTopAlignedSwitchButtonCell::TitleRectForBounds(
    const klplatform::WindowFrame& bounds) const
{
    return {bounds.x + kBoxSize + kTitleGap, 0, bounds.width - kBoxSize - kTitleGap, bounds.height};
}

}  // namespace klui
