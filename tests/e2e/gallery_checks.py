"""The checks that every window of the gallery must pass, read from the
report that the desktop view's grab line writes beside a window's picture
(QtWindowGrab.cpp lists its fields). Each check gives its findings as lines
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
    if report["width"] > SCREEN[0] or report["height"] > SCREEN[1]:
        return ["the window is %d x %d, more than the screen of %d x %d"
                % (report["width"], report["height"], SCREEN[0], SCREEN[1])]
    return []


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


CHECKS = (check_texts, check_pictures, check_label_widths, check_size, check_tab_order,
          check_default_buttons)


def findings_of(path, status_colour=None):
    """Every finding of the report at `path`, each line naming its window;
    `status_colour` when the window is a main window in a known state."""
    report = load(path)
    findings = []
    for check in CHECKS:
        findings += check(report)
    if status_colour:
        findings += check_status_light(report, status_colour)
    return ["%s: %s" % (report["title"], finding) for finding in findings]
