#pragma once

#include <functional>
#include <string>

#include "platform/application/windows/HeadlessWindow.h"

// The cells that interface files give their text fields, buttons and check
// boxes, as the geometry they decide. Rectangles have their origin at the
// bottom left. Main thread.
namespace klui
{

// A text field cell whose text sits in the middle of its height instead of
// at the top; the field editor opens where the text is drawn.
class KLVerticalCenterTextFieldCell
{
public:
    using Session = std::function<void(const klplatform::WindowFrame& frame)>;

    void SetText(std::string text) { m_text = std::move(text); }
    const std::string& GetText() const { return m_text; }
    bool IsEditingOrSelecting() const { return m_editingOrSelecting; }

    // The whole width of the bounds; while no editing or selection starts,
    // as high as the text, moved up by half the height left over.
    klplatform::WindowFrame DrawingRectForBounds(const klplatform::WindowFrame& bounds) const;
    // The text's size in the bounds' width (the headless text measure).
    std::pair<double, double> CellSizeForBounds(const klplatform::WindowFrame& bounds) const;
    // Start an editing or selection session (`session`, the platform's
    // behaviour) in the centred rectangle of `frame`.
    void SelectWithFrame(const klplatform::WindowFrame& frame, const Session& session);
    void EditWithFrame(const klplatform::WindowFrame& frame, const Session& session);

private:
    void StartSession(const klplatform::WindowFrame& frame, const Session& session);

    std::string m_text;
    bool m_editingOrSelecting = false;
};

// A button cell whose title wraps onto several lines: the title takes the
// whole title frame.
class KLMultiLineButtonCell
{
public:
    klplatform::WindowFrame DrawTitle(const klplatform::WindowFrame& frame) const { return frame; }
};

// A check box cell whose box and first title line sit at the top of a
// flipped control (y 0 is the top there): the box is 16 points square at
// the left, the title right of it.
class KLTopAlignedSwitchButtonCell
{
public:
    static constexpr double kBoxSize = 16;
    static constexpr double kTitleGap = 2;

    klplatform::WindowFrame ImageRectForBounds(const klplatform::WindowFrame& bounds) const;
    klplatform::WindowFrame TitleRectForBounds(const klplatform::WindowFrame& bounds) const;
    klplatform::WindowFrame DrawTitle(const klplatform::WindowFrame& frame) const { return frame; }
};

}  // namespace klui
