/*
 * Connects the model's view kinds with the functions that make and update their widgets, and holds
 * small helpers that the kinds share. KindOf finds a kind's functions by using the enum value as
 * an index into a table built on first use. What a person does in a widget goes back to the model
 * through QtViewContext::Act, which reaches the window by a weak pointer.
 */
#include "platform/application/qt/viewkinds/QtViewKinds.h"

#include <QAbstractButton>
#include <QShortcut>

#include "platform/application/qt/QtConversions.h"

namespace klplatform
{

// Does nothing once the window is gone. The locked pointer keeps the window alive until the action
// returns, even if the action drops its last other owner.
void QtViewContext::Act(std::uint64_t id, const ViewAction& action) const
{
    if (const auto window = m_window.lock())
    {
        window->ActOnView(id, action);
    }
}

namespace
{

// One entry per ViewKind, in the enum's order.
std::vector<QtViewKind> MakeKinds()
{
    // The position is the only link to the enum: a kind inserted or left out here shifts all that
    // follow it to the wrong widgets. That is why FieldKind stands twice, once for each of its two
    // enum values.
    return {
        ContainerKind(),      // Container
        StackKind(),          // Stack
        RowKind(),            // Row
        TextKind(),           // Text
        ImageKind(),          // Image
        ColourBoxKind(),      // ColourBox
        ButtonKind(),         // Button
        ImageButtonKind(),    // ImageButton
        FieldKind(),          // TextField
        FieldKind(),          // SecureField
        CheckBoxKind(),       // CheckBox
        PopUpKind(),          // PopUp
        SegmentsKind(),       // Segments
        ToolbarKind(),        // Toolbar
        TableKind(),          // Table
        ProgressKind(),       // Progress
        SplitKind(),          // Split
        ScrollKind(),         // Scroll
        TabsKind(),           // Tabs
        PictureKind(),        // Picture
        ButtonRowKind(),      // ButtonRow
        BitmapKind(),         // Bitmap
        PixelPictureKind(),   // PixelPicture
        SectionHeaderKind(),  // SectionHeader
        WebPageKind(),        // WebPage
        MenuButtonKind(),     // MenuButton
    };
}

}  // namespace

// The table is built once and never changed, so the returned reference stays valid until the
// process exits.
const QtViewKind& KindOf(ViewKind kind)
{
    static const std::vector<QtViewKind> kinds = MakeKinds();
    const auto index = static_cast<std::size_t>(kind);
    // A kind this view does not know yet is drawn as a container.
    return index < kinds.size() ? kinds[index] : kinds[0];
}

// The cross axis is at right angles to the stack: Leading means left in a vertical stack and top
// in a horizontal one. Fill gives empty flags, with which a Qt layout lets the child take its
// whole cell.
Qt::Alignment CrossAlignment(ViewAlignment alignment, StackAxis axis)
{
    const bool vertical = axis == StackAxis::Vertical;
    switch (alignment)
    {
        case ViewAlignment::Leading:
            return vertical ? Qt::AlignLeft : Qt::AlignTop;
        case ViewAlignment::Centre:
            return vertical ? Qt::AlignHCenter : Qt::AlignVCenter;
        case ViewAlignment::Trailing:
            return vertical ? Qt::AlignRight : Qt::AlignBottom;
        case ViewAlignment::Fill:
            break;
    }
    return Qt::Alignment();
}

// Text is centred vertically in every case. Fill has no meaning of its own for a text and reads as
// Leading.
Qt::Alignment TextAlignment(ViewAlignment alignment)
{
    switch (alignment)
    {
        case ViewAlignment::Centre:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case ViewAlignment::Trailing:
            return Qt::AlignRight | Qt::AlignVCenter;
        case ViewAlignment::Leading:
        case ViewAlignment::Fill:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The button owns its shortcuts, and they go with it. Call this once for a button and key: Qt
// reports two active shortcuts with the same keys as ambiguous and does not activate either.
void AddKeyEquivalent(QAbstractButton* button, const std::string& keyEquivalent)
{
    for (const QKeySequence& keys : KeysOf(keyEquivalent))
    {
        auto* shortcut = new QShortcut(keys, button);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button,
                         [button]
                         {
                             // A click() on a disabled button does nothing by itself, but on a
                             // hidden one it would still press it.
                             if (button->isEnabled() && button->isVisible())
                             {
                                 button->click();
                             }
                         });
    }
}

}  // namespace klplatform
