"""Every picture and colour name the code passes to the window layer has a
picture in platform/application/qt/pictures/ (sorted by use into
sub-folders) and an entry in the table of named colours
(platform/application/windows/NamedColours.cpp), and every
picture there is a well-formed, self-contained SVG of the size the code
gives it.

The names are found the ways the code passes them: picture aggregates with
their sizes, the calls that take a picture name, the toolbar tables, the
background tables, the status lights, the named picture constants, and the
colour names. A miss fails with each missing name.

Usage: catalogue_coverage_test.py SOURCE_DIR
"""

import os
import re
import shutil
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

SOURCE_FOLDERS = ("gui", "app", "program", "datatransfer", "platform", "session", "ipc")
PICTURES = os.path.join("platform", "application", "qt", "pictures")
COLOURS = os.path.join("platform", "application", "windows", "NamedColours.cpp")

NAME = r"[A-Za-z0-9_]+"
LITERAL = re.compile(r'"(' + NAME + r')"')

# A picture with its size in points: {"name", width, height}.
SIZED_PICTURE = re.compile(r'\{\s*"(' + NAME + r')"\s*,\s*([0-9.]+)\s*,\s*([0-9.]+)\s*\}')
# Calls whose every string literal is a picture name.
PICTURE_CALL = re.compile(
    r"\b(?:ProductImageNamed|ModuleImage::Named|SetImage|SetAlternateImage|SetLookNames"
    r"|SetImageName)\s*\(([^;]*?)\)\s*;",
    re.S)
# Status lights and the like: {"picture", &Class::Colour}, the picture
# in snake case (tables of texts and states pair names with members too).
SNAKE_CASE = r"[a-z]+(?:_[a-z0-9]+)+"
PICTURE_WITH_MEMBER = re.compile(r'\{\s*"(' + SNAKE_CASE + r')"\s*,\s*&')
# Pictures named by a constant or a default.
NAMED_PICTURE = re.compile(
    r'\b(?:k\w*(?:IconName|ImageName|PictureName)|m_image)\s*=\s*"(' + NAME + r')"')
# The toolbar tables name their items' pictures in snake case.
TOOLBAR_PICTURE = re.compile(r'"(' + SNAKE_CASE + r')"')
TOOLBAR_FILES = re.compile(
    r"^(gui/client/window/toolbar/|gui/mainwindow/session/\w*Toolbar\w*\.cpp$"
    r"|gui/mainwindow/controls/KLToolbarItems)")
# The backgrounds' pictures by ID: {"background", "footer"}.
BACKGROUND_PAIR = re.compile(r'\{\s*"(' + NAME + r'|)"\s*,\s*"(' + NAME + r'|)"\s*\}')
BACKGROUND_FILES = re.compile(r"KLBackgroundView\.cpp$")

# The window layer's picture views and buttons: every literal of a
# PictureStates{...}, of an ImageView(...) or ImageButtonView(...) made, and
# the picture of a {tag, "Title", "picture"} table row.
PICTURE_STATES = re.compile(r"\bPictureStates\s*\{([^}]*)\}")
PICTURE_VIEW = re.compile(r"\b(?:ImageView|ImageButtonView)>?\s*\(([^;]*?)\)\s*;")
TITLED_PICTURE_ROW = re.compile(r'\{\s*\d+\s*,\s*"[^"]*"\s*,\s*"(' + SNAKE_CASE + r')"\s*\}')
COLOUR = re.compile(r'"(KL(?:Color|Module)\w+)"')
# Names of that form that are no colour.
NOT_COLOURS = {"KLColorBinding"}
COLOUR_ENTRY = re.compile(r'\{\s*"(KL\w+)"\s*,\s*0x([0-9a-fA-F]{8})\s*,\s*0x([0-9a-fA-F]{8})\s*\}')

# Pictures that views name at run time or that the catalogue gives views
# which name none in the code yet: the file tables' rows, the message boxes'
# kinds and the session control panels' buttons.
PROMISED_PICTURES = {
    "file", "folder",
    "messagebox_information", "messagebox_warning", "messagebox_critical",
    "control_chat_icon", "control_files_icon", "control_close_icon",
    # The preferences button's mouse-over pictures: its picture's name and
    # "_mouseover".
    "module_preferences_mouseover", "module_preferences_custom_mouseover",
}

# Names each way of passing them must find, so that a pattern that stops
# matching fails here instead of checking nothing.
ANCHORS = {
    "blue_button_edge": "sized picture",
    "grey_button_center_push_in": "sized picture",
    "waitingroom_logo": "sized picture",
    "module_preferences_custom": "picture call",
    "logo_pockethelp": "named picture",
    "menubar_monochrome": "picture call",
    "connection_state_yellow": "status light",
    "NSApplicationIcon": "named picture",
    "ApplicationIcon": "named picture",
    "client_toolbar_close_lock": "toolbar",
    "session_player_toolbar_rewind": "toolbar",
    "control_footer": "background",
    "control_video_icon": "titled picture row",
}
COLOUR_ANCHORS = {"KLColorStausOKColor", "KLModuleHeaderBoxBackgoundColor", "KLColorIdRunnerTextColor"}

SVG_NAMESPACE = "{http://www.w3.org/2000/svg}"
XLINK_HREF = "{http://www.w3.org/1999/xlink}href"
FOREIGN_ELEMENTS = {"script", "foreignObject"}


def source_files(root):
    for folder in SOURCE_FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(directory, name)
                    yield os.path.relpath(path, root), path


def used_names(root):
    """The picture names with how each was found (and the size where the
    code gives one), and the colour names, each with the files that use it."""
    pictures = {}
    colours = {}

    def picture(name, how, where, size=None):
        if name:
            entry = pictures.setdefault(name, {"how": set(), "where": set(), "sizes": set()})
            entry["how"].add(how)
            entry["where"].add(where)
            if size:
                entry["sizes"].add(size)

    for relative, path in source_files(root):
        with open(path, encoding="utf-8") as file:
            text = file.read()
        for match in SIZED_PICTURE.finditer(text):
            picture(match.group(1), "sized picture", relative,
                    (float(match.group(2)), float(match.group(3))))
        for match in PICTURE_CALL.finditer(text):
            for name in LITERAL.findall(match.group(1)):
                picture(name, "picture call", relative)
        for name in PICTURE_WITH_MEMBER.findall(text):
            picture(name, "status light", relative)
        for name in NAMED_PICTURE.findall(text):
            picture(name, "named picture", relative)
        if TOOLBAR_FILES.search(relative):
            for name in TOOLBAR_PICTURE.findall(text):
                picture(name, "toolbar", relative)
        if BACKGROUND_FILES.search(relative):
            for pair in BACKGROUND_PAIR.findall(text):
                for name in pair:
                    picture(name, "background", relative)
        for match in PICTURE_STATES.finditer(text):
            # A literal after a "+" is a suffix of a name made at run time.
            for name in re.findall(r'(?<!\+ )"(' + NAME + r')"', match.group(1)):
                picture(name, "picture view", relative)
        for match in PICTURE_VIEW.finditer(text):
            for name in re.findall(r'"(' + SNAKE_CASE + r')"', match.group(1)):
                picture(name, "picture view", relative)
        for name in TITLED_PICTURE_ROW.findall(text):
            picture(name, "titled picture row", relative)
        for name in COLOUR.findall(text):
            if name not in NOT_COLOURS:
                colours.setdefault(name, set()).add(relative)
    for name in PROMISED_PICTURES:
        picture(name, "promised", "the catalogue's own names")
    return pictures, colours


def picture_files(folder):
    """The catalogue's SVG files by picture name, in the folder and its sub-folders."""
    files = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            if name.endswith(".svg"):
                files[name[:-len(".svg")]] = os.path.join(parent, name)
    return files


def catalogue_pictures(folder):
    return set(picture_files(folder))


def catalogue_colours(path):
    with open(path, encoding="utf-8") as file:
        return {match.group(1) for match in COLOUR_ENTRY.finditer(file.read())}


def missing_names(root, pictures_folder, colours_file):
    pictures, colours = used_names(root)
    have_pictures = catalogue_pictures(pictures_folder)
    have_colours = catalogue_colours(colours_file)
    lines = []
    for name in sorted(set(pictures) - have_pictures):
        lines.append("picture %s (used in %s)" % (name, ", ".join(sorted(pictures[name]["where"]))))
    for name in sorted(set(colours) - have_colours):
        lines.append("colour %s (used in %s)" % (name, ", ".join(sorted(colours[name]))))
    return lines


def svg_faults(path, sizes):
    """What is wrong with one picture file: not well-formed, not an SVG, no
    size, a size other than the code gives, or a reference outside itself."""
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        return ["not well-formed: %s" % error]
    if root.tag != SVG_NAMESPACE + "svg":
        return ["its root is %s, not an SVG element" % root.tag]
    faults = []
    box = root.get("viewBox", "").replace(",", " ").split()
    try:
        x, y, width, height = (float(value) for value in box)
    except ValueError:
        return ["no viewBox of four numbers"]
    if width <= 0 or height <= 0 or x != 0 or y != 0:
        faults.append("viewBox %s is not 0 0 width height" % root.get("viewBox"))
    for attribute, expected in (("width", width), ("height", height)):
        try:
            if float(root.get(attribute, "")) != expected:
                faults.append("%s %s differs from the viewBox" % (attribute, root.get(attribute)))
        except ValueError:
            faults.append("no %s" % attribute)
    for size in sizes:
        if size != (width, height):
            faults.append("the code draws it at %gx%g, its viewBox is %gx%g" % (size + (width, height)))
    for element in root.iter():
        tag = element.tag.replace(SVG_NAMESPACE, "")
        if tag in FOREIGN_ELEMENTS:
            faults.append("holds a %s element" % tag)
        for attribute in ("href", XLINK_HREF):
            reference = element.get(attribute)
            if reference is not None and not reference.startswith("#"):
                faults.append("refers to %s outside itself" % reference)
    return faults


class CatalogueCoverageTest(unittest.TestCase):
    root = None

    def setUp(self):
        self.pictures_folder = os.path.join(self.root, PICTURES)
        self.colours_file = os.path.join(self.root, COLOURS)

    def test_every_name_the_code_passes_is_in_the_catalogue(self):
        missing = missing_names(self.root, self.pictures_folder, self.colours_file)
        self.assertEqual(missing, [], "the catalogue lacks:\n  " + "\n  ".join(missing))

    def test_each_way_of_passing_a_name_still_finds_its_names(self):
        pictures, colours = used_names(self.root)
        for name, how in sorted(ANCHORS.items()):
            with self.subTest(name=name):
                self.assertIn(name, pictures)
                self.assertIn(how, pictures[name]["how"])
        for name in sorted(COLOUR_ANCHORS):
            with self.subTest(name=name):
                self.assertIn(name, colours)
        self.assertNotIn("KLColorBinding", colours)

    def test_a_removed_picture_or_colour_is_named(self):
        with tempfile.TemporaryDirectory() as scratch:
            pictures = os.path.join(scratch, "pictures")
            shutil.copytree(self.pictures_folder, pictures)
            os.remove(picture_files(pictures)["connection_state_red"])
            os.remove(picture_files(pictures)["folder"])
            colours = os.path.join(scratch, "NamedColours.cpp")
            with open(self.colours_file, encoding="utf-8") as file:
                text = file.read()
            with open(colours, "w", encoding="utf-8") as file:
                file.write(re.sub(r'\{"KLModuleCustomIDColor",[^}]*\},', "", text))
            missing = missing_names(self.root, pictures, colours)
        self.assertEqual([line.split(" (")[0] for line in missing],
                         ["picture connection_state_red", "picture folder",
                          "colour KLModuleCustomIDColor"])
        self.assertIn("gui/edition/mainwindow/MainWindowControllerBase.cpp", missing[0])

    def test_every_picture_is_a_self_contained_svg_of_the_size_the_code_gives(self):
        pictures, _ = used_names(self.root)
        for name, path in sorted(picture_files(self.pictures_folder).items()):
            with self.subTest(name=name):
                sizes = pictures.get(name, {}).get("sizes", set())
                faults = svg_faults(path, sizes)
                self.assertEqual(faults, [])

    def test_the_svg_check_finds_each_fault(self):
        cases = [
            ("<svg xmlns='http://www.w3.org/2000/svg' width='6' height='32' viewBox='0 0 6 32'>",
             {(6.0, 32.0)}, "not well-formed"),
            ("<html/>", set(), "not an SVG"),
            ("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'/>", set(), "viewBox"),
            ("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 24 24'/>",
             set(), "differs from the viewBox"),
            ("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'/>",
             {(6.0, 32.0)}, "draws it at 6x32"),
            ("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
             "width='16' height='16' viewBox='0 0 16 16'><image xlink:href='/etc/passwd'/></svg>",
             set(), "outside itself"),
            ("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
             "<script>alert(1)</script></svg>", set(), "script"),
        ]
        with tempfile.TemporaryDirectory() as scratch:
            for text, sizes, fault in cases:
                with self.subTest(fault=fault):
                    path = os.path.join(scratch, "case.svg")
                    with open(path, "w", encoding="utf-8") as file:
                        file.write(text)
                    faults = svg_faults(path, sizes)
                    self.assertTrue(any(fault in each for each in faults), faults)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    CatalogueCoverageTest.root = os.path.abspath(sys.argv[1])
    # A home of its own, as every test has (the check itself writes only to
    # its scratch folders).
    with tempfile.TemporaryDirectory() as home:
        os.environ["KL_HOME"] = home
        program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
