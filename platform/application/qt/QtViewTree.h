#pragma once

#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/application/qt/viewkinds/QtViewKinds.h"
#include "platform/application/windows/views/ViewDescription.h"

class QBoxLayout;

namespace klplatform
{

class QtPointerFollower;

// The widgets of one window's view tree (ViewDescription.h). Apply builds
// them anew only when the tree's structure changed (StructureKey: the
// identities, kinds, children and the counts of items and columns); else it
// updates texts, states, pictures, rows and progress in place, so that a
// field the user types in keeps its text and cursor when the model echoes
// the edit. The keyboard focus walks the views' next-key-view chain (a loop
// stays closed, as the model's is), and the
// views hear the pointer cross them (QtPointerFollower.h). Main thread.
class QtViewTree
{
public:
    explicit QtViewTree(std::weak_ptr<HeadlessWindow> window);
    ~QtViewTree();
    QtViewTree(const QtViewTree&) = delete;
    QtViewTree& operator=(const QtViewTree&) = delete;

    // True when the widgets were made anew: the former root widget is then
    // gone and GetRoot is a new widget without a parent, for the caller to
    // place (it owns it). A toolbar of the tree goes into `toolbarHost`.
    bool Apply(const ViewDescription& root, bool takesSelection, QBoxLayout* toolbarHost);
    QWidget* GetRoot() const { return m_root.widget; }
    const QtViewContext& GetContext() const { return m_context; }
    // The widget of the view of that identity; null when none.
    QWidget* WidgetOf(std::uint64_t id) const;
    // The keyboard focus goes to the view of that identity when the model's
    // focus changed since the last call (never taken from the user else), or
    // `again` after the window was shown.
    void ApplyFocus(std::uint64_t id, bool again = false);
    // The view whose widget holds `focused` (it or one of its inner
    // widgets); 0 for a widget of no view of this tree.
    std::uint64_t ViewIDOf(const QWidget* focused) const;
    // A person moved the focus to the view of that identity (0: none) and
    // the model follows: ApplyFocus leaves it where it is.
    void NoteFocus(std::uint64_t id);
    // Where Tab (`forward`) or Shift-Tab goes from `focused` in the views'
    // next-key-view loop, which closes as the model's does: the next view
    // that takes the focus now; null when `focused` is in no loop.
    QWidget* KeyViewAfter(const QWidget* focused, bool forward) const;

private:
    struct Node
    {
        QWidget* widget = nullptr;
        std::vector<Node> children;
    };

    Node Build(const ViewDescription& description);
    void Update(Node& node, const ViewDescription& description);
    void LinkKeyViews(const ViewDescription& description);
    void Clear();

    QtViewContext m_context;
    std::unique_ptr<QtPointerFollower> m_pointer;
    Node m_root;
    std::string m_structure;
    std::uint64_t m_focus = 0;
    // Each view's next key view, by identity.
    std::map<std::uint64_t, std::uint64_t> m_nextKeyViews;
};

// What decides whether a tree's widgets can be updated in place: equal keys
// mean the same widgets.
std::string StructureKey(const ViewDescription& description);

}  // namespace klplatform
