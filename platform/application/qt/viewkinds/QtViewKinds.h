#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ViewDescription.h"

class QAbstractButton;
class QBoxLayout;
class QToolBar;

namespace klplatform
{

class QtPictureWidget;

// What the widgets of one window's view tree share while they are made and
// updated (QtViewTree.h): the window they act on, and what the window
// around them takes from them (its default and cancel buttons, its toolbar,
// its live picture). Main thread.
class QtViewContext
{
public:
    explicit QtViewContext(std::weak_ptr<HeadlessWindow> window) : m_window(std::move(window)) {}

    // What a person did to the view of that identity; the record's rows and
    // the window's own buttons (identity 0) go through their own entry
    // points instead.
    void Act(std::uint64_t id, const ViewAction& action) const;
    std::shared_ptr<HeadlessWindow> Window() const { return m_window.lock(); }
    const std::weak_ptr<HeadlessWindow>& WeakWindow() const { return m_window; }

    // Whether the window's "<table> <n>" rows take a click (a selection).
    bool takesSelection = false;
    // The toolbar goes here instead of its place in the tree.
    QBoxLayout* toolbarHost = nullptr;
    QToolBar* toolbar = nullptr;
    // Escape presses this one (a cancel button of the tree).
    QAbstractButton* cancelButton = nullptr;
    QtPictureWidget* picture = nullptr;
    // The widgets of the views that have an identity.
    std::map<std::uint64_t, QWidget*> byID;

private:
    const std::weak_ptr<HeadlessWindow> m_window;
};

// How one kind of view becomes a widget and follows its description. `make`
// gets the widgets of the view's children, made before it and without a
// parent, and places them; `update` changes the widget in place to a
// description of the same structure (StructureKey).
struct QtViewKind
{
    std::function<QWidget*(const ViewDescription&, const std::vector<QWidget*>&, QtViewContext&)>
        make;
    std::function<void(QWidget*, const ViewDescription&, QtViewContext&)> update;
};

const QtViewKind& KindOf(ViewKind kind);

// Shows `bitmap` in a Bitmap view's widget without the rest of its
// description (a video layer's next frame); false when `widget` is not one.
bool ShowBitmap(QWidget* widget, std::shared_ptr<const ViewBitmap> bitmap);
// Shows the part done `progress` (busy below zero) in a Progress view's
// widget without the rest of its description (a level meter's next level);
// false when `widget` is not one.
bool ShowProgress(QWidget* widget, double progress);

// Runs after a view's children were updated too: a container tells the
// layout above of what follows its views' sizes (their texts, their hidden
// state), which are not yet theirs when its own update runs.
void SettleContainer(QWidget* widget, ViewKind kind);

// The kinds by family, each in a file of its own.
QtViewKind ContainerKind();
QtViewKind StackKind();
QtViewKind SplitKind();
QtViewKind ScrollKind();
QtViewKind TabsKind();
QtViewKind ColourBoxKind();
QtViewKind RowKind();
QtViewKind TextKind();
QtViewKind ImageKind();
QtViewKind FieldKind();
QtViewKind ButtonKind();
QtViewKind ImageButtonKind();
QtViewKind CheckBoxKind();
QtViewKind PopUpKind();
QtViewKind SegmentsKind();
QtViewKind ButtonRowKind();
QtViewKind ToolbarKind();
QtViewKind TableKind();
QtViewKind ProgressKind();
QtViewKind PictureKind();
QtViewKind BitmapKind();
QtViewKind PixelPictureKind();
QtViewKind SectionHeaderKind();
QtViewKind WebPageKind();
QtViewKind MenuButtonKind();

// Qt's alignment of a child of a stack along `axis`'s cross axis (Fill:
// none, it stretches).
Qt::Alignment CrossAlignment(ViewAlignment alignment, StackAxis axis);
// Qt's alignment of a text.
Qt::Alignment TextAlignment(ViewAlignment alignment);
// Adds the shortcuts of a key equivalent to `button`: each presses it.
void AddKeyEquivalent(QAbstractButton* button, const std::string& keyEquivalent);

}  // namespace klplatform
