#pragma once

#include <memory>
#include <string>
#include <vector>

namespace klplatform
{

class HeadlessView;
class HeadlessWindow;

// The keyboard focus as a person moves it in the printed view, as Tab and a
// click move it in a desktop view: by the name the "Focus:" line gives a
// view, or to the next or previous key view. Any thread (the window's and
// the tree's own locks).

// The name of `view` on the window's "Focus:" line: as the view names
// itself in its own line ("Button Apply", "Partner"), else by its kind and
// name.
std::string FocusNameOf(const HeadlessView& view);
// The views that can take the focus: the window's shown, enabled views that
// show a line of their own (fields and buttons, not the stacks that hold
// them). The shown one whose focus name is `name`; empty when none.
std::shared_ptr<HeadlessView> FindKeyViewNamed(HeadlessWindow& window, const std::string& name);
// Where Tab (`forward`) or Backtab takes the focus from the window's first
// responder: its next key view, or the view whose next key view it is,
// where that view can take the focus; else the next or previous view in
// the order the window prints them, round the end. Without a first
// responder the first or the last such view. Empty when the window has
// none.
std::shared_ptr<HeadlessView> NextKeyViewOf(HeadlessWindow& window, bool forward);
// The focus names of the views that can take the focus, for a refusal.
std::vector<std::string> KeyViewNames(HeadlessWindow& window);

}  // namespace klplatform
