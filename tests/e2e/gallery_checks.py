"""The checks that every window of the gallery must pass, read from the
report that the desktop view's grab line writes beside a window's picture
(QtWindowReport.cpp lists its fields). Each check gives its findings as lines
that name the window and the widget; no findings: the window passes."""

import json
import re

# The largest screen a window must fit at its default size.
SCREEN = (1024, 768)
# Pixels of a status colour that make a status light (a light of 8 × 8
# points smoothed at its edge has more).
LIGHT_PIXELS = 30
STATUS_COLOURS = ("KLColorStausOKColor", "KLColorStausTryColor", "KLColorStausFailedColor")


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def widget_name(widget):
    texts = widget.get("texts") or []
    return "%s %r%s" % (widget["class"], widget.get("name", ""),
                        " showing %r" % texts[0] if texts else "")


def hidden_names(report):
    """Names a person must never read: the catalogue's pictures and
    colours (with the pictures the model names, and the status colours,
    should the catalogue not list them) and the model's keys."""
    catalogue = report["catalogue"]
    model = report["model"]
    names = set(catalogue["pictures"]) | set(catalogue["colours"]) | set(STATUS_COLOURS)
    names |= {image["picture"] for image in model["images"]}
    return names, set(model["keys"])


def words(text):
    """The words of a text that read as names of a resource (with an
    underscore or a capital inside, "connection_state_red",
    "KLColorStausOKColor"); a plain word such as "folder" counts only as the
    whole text, as a person may well read it among other words."""
    found = {text}
    for word in re.findall(r"[A-Za-z0-9_.-]+", text):
        if "_" in word or re.search(r"[a-z][A-Z]", word):
            found.add(word)
    return found


def check_texts(report):
    """No text shows a resource's name, alone or among other words, nor is
    a text the model's key for a view."""
    resources, keys = hidden_names(report)
    findings = []
    shown = [(widget_name(widget), text.strip()) for widget in report["widgets"]
             for text in widget["texts"]]
    shown.append(("the title", report.get("windowTitle", "").strip()))
    for where, text in shown:
        named = sorted(words(text) & resources)
        if named:
            findings.append("%s shows the resource name %s" % (where, ", ".join(named)))
        elif text in keys:
            findings.append("%s shows the model's key %r" % (where, text))
    return findings


def check_pictures(report):
    """Every image label holds a picture that shows, and every picture the
    model places is drawn."""
    findings = []
    by_name = {}
    for widget in report["widgets"]:
        by_name.setdefault(widget["name"], []).append(widget)
        if widget.get("pixmap") == "empty":
            findings.append("%s holds an empty picture" % widget_name(widget))
    for image in report["model"]["images"]:
        drawn = [widget for widget in by_name.get(image["name"], [])
                 if widget.get("pixmap") == "shown" or widget.get("icon") == "shown"]
        if image["name"] and not drawn:
            findings.append("the picture %r of the view %r is not drawn"
                            % (image["picture"], image["name"]))
    return findings


def check_label_widths(report):
    findings = []
    for widget in report["widgets"]:
        if "textWidth" in widget and widget["textWidth"] > widget["textRoom"]:
            findings.append("%s needs %d pixels and has %d" % (
                widget_name(widget), widget["textWidth"], widget["textRoom"]))
    return findings


def check_size(report):
    # A full-screen window is as large as its screen, whatever that is.
    if report.get("fullScreen"):
        return []
    # A window that shows a remote screen larger than that screen grows to
    # show it as far as its own screen has room: its size is the partner's
    # screen's, not a default.
    if any(widget.get("name") == "Picture" and (widget["width"] > SCREEN[0] or
                                                widget["height"] > SCREEN[1])
           for widget in report["widgets"]):
        return []
    # A window the program places itself (a control panel at the screen's
    # edge) is arranged for the screen it is on: it fits the room there.
    screen = SCREEN
    if report.get("placedByProgram") and "screen" in report:
        screen = (report["screen"]["width"], report["screen"]["height"])
    if report["width"] > screen[0] or report["height"] > screen[1]:
        return ["the window is %d x %d, more than the screen of %d x %d"
                % (report["width"], report["height"], screen[0], screen[1])]
    return []


# The widgets a person reads or works, which must lie inside their window
# and clear of each other.
CONTROLS = ("QLabel", "QPushButton", "QToolButton", "QCheckBox", "QRadioButton", "QLineEdit",
            "QComboBox", "QProgressBar", "QPlainTextEdit", "QTextEdit", "QSlider")
# Pixels two controls may share at an edge (a frame drawn over its
# neighbour's margin), and a control may reach past its window's edge.
EDGE = 2


def controls(report):
    return [widget for widget in report["widgets"] if widget["class"] in CONTROLS
            and widget["width"] > 0 and widget["height"] > 0]


def rectangle(widget):
    return (widget["x"], widget["y"], widget["x"] + widget["width"], widget["y"] + widget["height"])


def is_background(widget, report):
    """A picture without text as wide as its window: what the window draws
    behind its controls, which may reach past its edges."""
    return widget["class"] == "QLabel" and not widget["texts"] and \
        widget["width"] >= report["width"]


def check_inside(report):
    """Nothing runs off its window in width or height."""
    findings = []
    for widget in controls(report):
        if is_background(widget, report):
            continue
        left, top, right, bottom = rectangle(widget)
        if left < -EDGE or top < -EDGE or right > report["width"] + EDGE or \
                bottom > report["height"] + EDGE:
            findings.append("%s at %d,%d %dx%d runs off the window of %dx%d" % (
                widget_name(widget), left, top, widget["width"], widget["height"],
                report["width"], report["height"]))
    return findings


def parents(report, index):
    """The indexes of the widgets `index` lies in, nearest first; a report
    whose parents run in a circle ends at the first one seen again."""
    widgets = report["widgets"]
    seen = set()
    while "parent" in widgets[index] and widgets[index]["parent"] not in seen:
        index = widgets[index]["parent"]
        seen.add(index)
        yield index


def ancestors(report, index):
    return set(parents(report, index))


# The widget of a scroll area that shows a part of what it holds: what lies
# inside it may be larger and is moved, not cut (check_no_scrolling holds
# the window to showing all of it).
VIEWPORT = "qt_scrollarea_viewport"


def clipping_ancestors(report, index):
    """The widgets `index` lies in, nearest first, up to the nearest scroll
    area's viewport, each with whether it cuts off what lies outside it in
    height too: the viewport cuts in width alone (what it holds scrolls
    down; a scroll bar sideways is check_no_scrolling's)."""
    widgets = report["widgets"]
    for parent in parents(report, index):
        if widgets[parent].get("name") == VIEWPORT:
            yield widgets[parent], False
            return
        yield widgets[parent], True


def check_clipped(report):
    """No control runs past a widget it lies in (a row of tiles taller than
    its section cuts off the top of a tile's words), so that nothing is cut
    off inside its window either."""
    findings = []
    for index, widget in enumerate(report["widgets"]):
        if widget["class"] not in CONTROLS or widget["width"] <= 0 or widget["height"] <= 0:
            continue
        left, top, right, bottom = rectangle(widget)
        for outer, in_height in clipping_ancestors(report, index):
            # A picture without text as wide as what it lies in is drawn
            # behind the rest (a background) and may be cut at its edges.
            if widget["class"] == "QLabel" and not widget["texts"] and \
                    widget["width"] >= outer["width"]:
                break
            o_left, o_top, o_right, o_bottom = rectangle(outer)
            cut = max(o_left - left, right - o_right)
            if in_height:
                cut = max(cut, o_top - top, bottom - o_bottom)
            if cut > EDGE:
                findings.append("%s at %d,%d %dx%d is cut by %d pixels by %s at %d,%d %dx%d" % (
                    widget_name(widget), left, top, widget["width"], widget["height"], cut,
                    widget_name(outer), o_left, o_top, outer["width"], outer["height"]))
                break
    return findings


def check_overlaps(report):
    """No control lies over part or all of another, unless it is a part of
    the other (an editable pop-up's field) or a picture behind it."""
    findings = []
    # A picture without text may lie behind others (a window's
    # background, a video under its name).
    shown = [widget for widget in controls(report)
             if widget["class"] != "QLabel" or widget["texts"]]
    indexed = [(index, widget) for index, widget in enumerate(report["widgets"])
               if any(widget is control for control in shown)]
    for position, (index, one) in enumerate(indexed):
        a = rectangle(one)
        for other_index, other in indexed[position + 1:]:
            b = rectangle(other)
            width = min(a[2], b[2]) - max(a[0], b[0])
            height = min(a[3], b[3]) - max(a[1], b[1])
            if width <= EDGE or height <= EDGE:
                continue
            if index in ancestors(report, other_index) or other_index in ancestors(report, index):
                continue
            findings.append("%s and %s overlap by %dx%d" % (
                widget_name(one), widget_name(other), width, height))
    return findings


def shows_live_picture(report, index):
    """Whether the scroll bar at `index` belongs to the scroll area of a
    remote screen's picture, which scrolls when it is not scaled."""
    widgets = report["widgets"]
    # The bar lies in its area's container, which lies in the area.
    area = next((parent for parent in parents(report, index)
                 if widgets[parent]["class"].endswith("ScrollArea")), None)
    return area is not None and any(
        "QtPictureWidget" in widget["class"] and area in ancestors(report, other)
        for other, widget in enumerate(widgets))


def check_no_scrolling(report):
    """A window shows what it holds without scroll bars, and a list inside
    it is as wide as its rows: a horizontal scroll bar there cuts every row
    off at its side (a list may scroll down its rows)."""
    findings = []
    if report.get("scrolls"):
        findings.append("the window scrolls at %dx%d" % (report["width"], report["height"]))
    for index, widget in enumerate(report["widgets"]):
        if widget["class"] == "QScrollBar" and widget["width"] > widget["height"] and \
                not shows_live_picture(report, index):
            findings.append("a list at %d,%d scrolls sideways: its rows are wider than it" % (
                widget["x"], widget["y"]))
    return findings


# A label of state words joined by commas ("camera on, maximized",
# "-, not in a meeting"), or of a bare number that is no value to copy.
STATE_WORDS = re.compile(r"[-a-z][-a-z ]*(, [-a-z][-a-z ]*)+")
BARE_NUMBER = re.compile(r"-?\d+")


def check_state_words(report):
    """No label prints the model's state as words or a number."""
    findings = []
    for widget in report["widgets"]:
        if widget["class"] != "QLabel":
            continue
        for text in widget["texts"]:
            text = text.strip()
            if STATE_WORDS.fullmatch(text):
                findings.append("%s is a list of state words" % widget_name(widget))
            elif BARE_NUMBER.fullmatch(text) and not widget.get("selectable"):
                findings.append("%s is a bare number" % widget_name(widget))
    return findings


def cyclic(sequence, first):
    at = sequence.index(first)
    return sequence[at:] + sequence[:at]


def check_tab_order(report):
    """Tab walks the model's key-view loop: the widgets of the loop's views
    all take Tab, in the loop's order (where the walk enters the loop is
    the toolkit's)."""
    loop = report["model"]["keyViewLoop"]
    if len(loop) < 2:
        return []
    order = [name for name in report["tabOrder"] if name in loop]
    missing = [name for name in loop if name not in order]
    if missing:
        return ["Tab never reaches %s of the key-view loop %s (Tab: %s)"
                % (missing, loop, report["tabOrder"])]
    walked = [name for index, name in enumerate(order) if name not in order[:index]]
    if cyclic(walked, loop[0]) != loop:
        return ["Tab goes %s, the key-view loop %s" % (walked, loop)]
    return []


def check_default_buttons(report):
    """Return presses the model's default button: it is the dialog's default
    push button; Escape cancels: the cancel button is there to press."""
    model = report["model"]
    findings = []
    buttons = [widget for widget in report["widgets"] if "default" in widget]
    defaults = [widget for widget in buttons if widget["default"]]
    if model["defaultButton"]:
        if [widget["texts"] for widget in defaults] != [[model["defaultButton"]]]:
            findings.append("Return should press %r, the default buttons are %s" % (
                model["defaultButton"], [widget_name(widget) for widget in defaults]))
    elif defaults:
        findings.append("Return presses %s, which the model gives no Return"
                        % [widget_name(widget) for widget in defaults])
    if model["cancelButton"] and not any(widget["texts"] == [model["cancelButton"]]
                                         for widget in buttons):
        findings.append("Escape's button %r is not drawn" % model["cancelButton"])
    return findings


def check_status_light(report, colour):
    """The status light shows `colour` of the palette, and no other status
    colour shows."""
    counts = report["statusColours"]
    findings = []
    if counts[colour]["pixels"] < LIGHT_PIXELS:
        findings.append("the status light should be %s (%s): %d pixels of it" % (
            colour, counts[colour]["colour"], counts[colour]["pixels"]))
    for other in STATUS_COLOURS:
        if other != colour and counts[other]["colour"] != counts[colour]["colour"] and \
                counts[other]["pixels"] >= LIGHT_PIXELS:
            findings.append("the status light shows %s (%d pixels) besides %s" % (
                other, counts[other]["pixels"], colour))
    return findings


def check_disabled_reasons(report):
    """Every button, pop-up and menu entry shown disabled says why in its
    tool tip: nothing looks as if it should act and stays silent."""
    findings = ["the model's %r is disabled without a reason" % name
                for name in report["model"].get("disabledWithoutReason", [])]
    for widget in report["widgets"]:
        if widget.get("enabled") is False and not widget.get("toolTip"):
            findings.append("%s is disabled without saying why" % widget_name(widget))
        for menu in widget.get("menus", []):
            for entry in menu.get("disabled", []):
                if not entry.get("toolTip"):
                    findings.append("the entry %r of the menu %r is disabled without saying why"
                                    % (entry["title"], menu["title"]))
    return findings


CHECKS = (check_texts, check_pictures, check_label_widths, check_size, check_tab_order,
          check_default_buttons, check_inside, check_clipped, check_overlaps, check_no_scrolling,
          check_state_words, check_disabled_reasons)
# A window drawn at a size a person gave it: its default size is no matter.
SIZED_CHECKS = tuple(check for check in CHECKS if check is not check_size)


# The rules of the layout alone.
LAYOUT_CHECKS = (check_inside, check_clipped, check_overlaps, check_no_scrolling,
                 check_state_words)


def findings_of(path, status_colour=None, sized=False, layout=True):
    """Every finding of the report at `path`, each line naming its window;
    `status_colour` when the window is a main window in a known state;
    `sized` when it was drawn at a size of the gallery's; without `layout`
    the rules of LAYOUT_CHECKS are left out."""
    report = load(path)
    findings = []
    for check in SIZED_CHECKS if sized else CHECKS:
        if not layout and check in LAYOUT_CHECKS:
            continue
        findings += check(report)
    if status_colour:
        findings += check_status_light(report, status_colour)
    return ["%s: %s" % (report["title"], finding) for finding in findings]
