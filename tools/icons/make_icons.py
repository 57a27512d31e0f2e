#!/usr/bin/env python3
"""Draws the tool-box and toolbar pictures as small SVG files under resources/icons/.

Every picture is drawn on a 24 x 24 grid from a few shapes, in one ink colour with light fills, so the set
looks alike at the tool boxes' sizes. A file is named after its command's name in lower case with every run
of other characters turned into one "-" ("Black / White Toggle" -> black-white-toggle.svg); the program
looks pictures up by that name and draws the command's initials when there is none.

The script also writes icons.qrc, the list the build compiles into the program. Run it again after changing
a picture and commit the files it writes:  python3 tools/icons/make_icons.py
"""

import os
import sys

INK = "#2f3a56"
PAPER = "#ffffff"
FILL = "#dfe6f5"
ACCENT = "#3d7bd9"
RED = "#d23c3c"
GREEN = "#3a9a4a"
YELLOW = "#f2c23a"


def svg(*parts):
    body = "\n".join("  " + p for p in parts)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" '
            'fill="none" stroke-linecap="round" stroke-linejoin="round">\n' + body + "\n</svg>\n")


def path(d, stroke=INK, fill="none", width=1.5, extra=""):
    return f'<path d="{d}" stroke="{stroke}" fill="{fill}" stroke-width="{width}"{extra}/>'


def rect(x, y, w, h, stroke=INK, fill="none", width=1.5, r=0, extra=""):
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" stroke="{stroke}" fill="{fill}" '
            f'stroke-width="{width}"{extra}/>')


def circle(cx, cy, r, stroke=INK, fill="none", width=1.5, extra=""):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" stroke="{stroke}" fill="{fill}" stroke-width="{width}"{extra}/>'


def line(x1, y1, x2, y2, stroke=INK, width=1.5, extra=""):
    return f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{stroke}" stroke-width="{width}"{extra}/>'


def text(x, y, value, size=8, fill=INK, weight="bold"):
    return (f'<text x="{x}" y="{y}" font-family="DejaVu Sans, sans-serif" font-size="{size}" '
            f'font-weight="{weight}" fill="{fill}" text-anchor="middle">{value}</text>')


def page(fill=PAPER):
    """A sheet with a folded corner."""
    return path("M6 2.5h8l4.5 4.5v14.5h-12.5z", fill=fill) + path("M14 2.5v4.5h4.5")


def note(x, y, colour=INK, stem=True, filled=True):
    """A quarter note whose head is centred at (x, y)."""
    parts = [f'<ellipse cx="{x}" cy="{y}" rx="2.6" ry="1.9" transform="rotate(-20 {x} {y})" '
             f'stroke="{colour}" fill="{colour if filled else PAPER}" stroke-width="1.2"/>']
    if stem:
        parts.append(line(x + 2.3, y - 0.6, x + 2.3, y - 9, stroke=colour, width=1.3))
    return "\n  ".join(parts)


def staff(y0=6, x0=3, x1=21, gap=3, colour="#8a93a8"):
    return "\n  ".join(line(x0, y0 + i * gap, x1, y0 + i * gap, stroke=colour, width=0.8) for i in range(5))


def arrow_head(x, y, direction, colour=INK):
    """A small filled triangle pointing left, right, up or down with its tip at (x, y)."""
    shapes = {
        "left": f"M{x} {y}l3.5 -3v6z",
        "right": f"M{x} {y}l-3.5 -3v6z",
        "up": f"M{x} {y}l-3 3.5h6z",
        "down": f"M{x} {y}l-3 -3.5h6z",
    }
    return path(shapes[direction], stroke=colour, fill=colour, width=1)


def magnifier(cx=10, cy=10, r=5.5, inner=""):
    return "\n  ".join([circle(cx, cy, r, fill=PAPER), line(cx + r * 0.72, cy + r * 0.72, 20.5, 20.5, width=2.6)]
                       + ([inner] if inner else []))


def cross(x, y, size=3.5, colour=RED):
    return "\n  ".join([line(x - size, y - size, x + size, y + size, stroke=colour, width=2),
                        line(x - size, y + size, x + size, y - size, stroke=colour, width=2)])


def eye(slashed=False):
    parts = [path("M2.5 12c2.5-4.5 5.8-6.5 9.5-6.5s7 2 9.5 6.5c-2.5 4.5-5.8 6.5-9.5 6.5s-7-2-9.5-6.5z", fill=PAPER),
             circle(12, 12, 3.2, fill=ACCENT, stroke=INK)]
    if slashed:
        parts.append(line(4, 20, 20, 4, stroke=RED, width=2))
    return svg(*parts)


VOICE_COLOURS = {1: "#2457c5", 2: "#2a9a3c", 3: "#d0821c", 4: "#b8329e"}


def voice(number):
    colour = VOICE_COLOURS[number]
    return svg(rect(2.5, 2.5, 19, 19, r=3, fill=FILL), note(9, 16, colour), text(17, 11, str(number), 9, colour))


ICONS = {
    # ---- Main tool box
    "new": svg(page(), line(9, 12, 15, 12, stroke=ACCENT, width=1.8), line(12, 9, 12, 15, stroke=ACCENT, width=1.8)),
    "open": svg(path("M2.5 7.5v11.5h16l3-8h-16l-3 8", fill=YELLOW),
                path("M2.5 7.5v-3h6l2 2h7v4", fill="none")),
    "save": svg(path("M3.5 3.5h14l3 3v14h-17z", fill=ACCENT), rect(7, 3.5, 9, 6, fill=PAPER, width=1.2),
                rect(6.5, 13, 11, 7.5, fill=PAPER, width=1.2), line(13.5, 5, 13.5, 8, width=1.5)),
    "print": svg(rect(7, 2.5, 10, 6, fill=PAPER), rect(2.5, 8.5, 19, 8, r=1.5, fill=FILL),
                 rect(7, 13.5, 10, 8, fill=PAPER), line(9, 16.5, 15, 16.5, width=1), line(9, 19, 15, 19, width=1),
                 circle(18.5, 11, 0.8, stroke=GREEN, fill=GREEN)),
    "cut": svg(circle(7, 17.5, 3, fill=FILL), circle(17, 17.5, 3, fill=FILL), line(9, 15.5, 17, 3),
               line(15, 15.5, 7, 3)),
    "copy": svg(rect(3.5, 3.5, 11, 13, r=1, fill=PAPER), rect(9.5, 7.5, 11, 13, r=1, fill=FILL),
                line(12, 12, 18, 12, width=1), line(12, 15, 18, 15, width=1)),
    "paste": svg(rect(4, 4.5, 14, 17, r=1.5, fill=YELLOW), rect(8, 2.5, 6, 4, r=1, fill=PAPER),
                 rect(10, 9.5, 11, 12, r=1, fill=PAPER), line(12.5, 13.5, 18.5, 13.5, width=1),
                 line(12.5, 16.5, 18.5, 16.5, width=1)),
    "undo": svg(path("M8 9h7.5a5 5 0 0 1 0 10h-6", width=2), arrow_head(3.5, 9, "left", INK)),
    "redo": svg(path("M16 9h-7.5a5 5 0 0 0 0 10h6", width=2), arrow_head(20.5, 9, "right", INK)),
    "acquire": svg(rect(2.5, 10, 19, 9, r=1.5, fill=FILL), path("M3 10l15-6.5", width=1.5),
                   line(5, 13.5, 19, 13.5, stroke=ACCENT, width=1.8), circle(18.5, 16.5, 0.8, stroke=GREEN, fill=GREEN)),
    "recognize": svg(rect(2.5, 2.5, 14, 17, r=1, fill=PAPER), staff(6, 4.5, 14.5, 2.5),
                     note(8.5, 13.5, INK, stem=True), circle(16, 16, 4, fill=FILL, stroke=ACCENT, width=1.8),
                     line(19, 19, 21.5, 21.5, stroke=ACCENT, width=2.4)),
    "zoom": svg(magnifier(inner="\n  ".join([line(7.5, 10, 12.5, 10, width=1.8), line(10, 7.5, 10, 12.5, width=1.8)]))),
    "hand": svg(path("M7 12v-5.5a1.5 1.5 0 0 1 3 0v4.5v-7a1.5 1.5 0 0 1 3 0v7v-5.5a1.5 1.5 0 0 1 3 0v6v-3.5"
                     "a1.5 1.5 0 0 1 3 0v6.5c0 4-2.5 6.5-6.5 6.5h-1c-2.5 0-4-1-5.5-3l-3-4.5a1.5 1.5 0 0 1 2.5-1.8z",
                     fill=FILL)),
    "reset-tools-and-palettes": svg(rect(7, 7, 10, 10, fill=FILL, width=1.2), line(12, 7, 12, 17, width=1),
                                    line(7, 12, 17, 12, width=1), path("M20 12a8 8 0 1 1-2.4-5.7", width=1.8),
                                    arrow_head(19.5, 4, "up", INK)),
    "tile": svg(rect(2.5, 3.5, 9, 8, fill=FILL), rect(12.5, 3.5, 9, 8, fill=FILL), rect(2.5, 12.5, 9, 8, fill=FILL),
                rect(12.5, 12.5, 9, 8, fill=FILL)),
    "previous-page": svg(page(), arrow_head(8.5, 13, "left", ACCENT), line(11, 13, 15.5, 13, stroke=ACCENT, width=2)),
    "next-page": svg(page(), arrow_head(15.5, 13, "right", ACCENT), line(8.5, 13, 12, 13, stroke=ACCENT, width=2)),
    "playback-console": svg(rect(2.5, 4.5, 19, 15, r=2, fill=FILL), path("M8 8.5v7l6-3.5z", stroke=GREEN, fill=GREEN),
                            line(16.5, 8, 16.5, 16, width=1.2), rect(15.3, 10, 2.4, 2, fill=INK, width=0.8)),
    "vst-plugin-editor": svg(rect(2.5, 3.5, 19, 17, r=2, fill=FILL), circle(9, 12, 4, fill=PAPER),
                             line(9, 12, 11, 9.2, width=1.8), line(17, 7, 17, 17, width=1.2),
                             rect(15.5, 12, 3, 2.2, fill=INK, width=0.8)),
    "save-as-musicxml-and-open-in-finale": svg(page(), path("M9.5 11l-2.5 2.5l2.5 2.5", stroke=ACCENT, width=1.6),
                                                path("M14 11l2.5 2.5l-2.5 2.5", stroke=ACCENT, width=1.6),
                                                line(12.5, 10.5, 11, 16.5, stroke=ACCENT, width=1.3)),
    # ---- Score tool box
    "properties": svg(rect(3.5, 2.5, 17, 19, r=1.5, fill=PAPER), rect(6, 6, 3, 3, fill=FILL, width=1),
                      line(11, 7.5, 18, 7.5, width=1.2), rect(6, 11, 3, 3, fill=FILL, width=1),
                      line(11, 12.5, 18, 12.5, width=1.2), rect(6, 16, 3, 3, fill=FILL, width=1),
                      line(11, 17.5, 18, 17.5, width=1.2)),
    "select": svg(path("M6 3v15.5l4-4l3 6.5l2.5-1l-3-6.5h5.5z", fill=PAPER, width=1.4)),
    "insert": svg(staff(5, 2.5, 21.5, 3), note(8, 14, INK), line(16, 15, 16, 21, stroke=GREEN, width=2),
                  line(13, 18, 19, 18, stroke=GREEN, width=2)),
    "delete-by-group": svg(staff(5, 2.5, 21.5, 3), note(7, 14, INK), note(12.5, 11, INK), cross(17.5, 17.5, 3)),
    "voice-visibility": eye(),
    "voices-shown": eye(),
    "voices-hidden": eye(True),
    "voice-color": voice(1),
    "voice-1": voice(1),
    "voice-2": voice(2),
    "voice-3": voice(3),
    "voice-4": voice(4),
    "transpose": svg(staff(6, 2.5, 21.5, 3, "#c1c7d4"), note(8, 17, INK), line(16, 18, 16, 6, stroke=ACCENT, width=1.8),
                     arrow_head(16, 3.5, "up", ACCENT), arrow_head(16, 21, "down", ACCENT)),
    "auto-spacing": svg(note(5, 16, INK), note(17, 16, INK), line(7, 20.5, 17, 20.5, stroke=ACCENT, width=1.5),
                        arrow_head(5, 20.5, "left", ACCENT), arrow_head(19.5, 20.5, "right", ACCENT)),
    "auto-beaming": svg(note(6, 17, INK), note(16, 15, INK),
                        path("M8.3 8l10 -2v2.3l-10 2z", stroke=INK, fill=INK, width=0.8)),
    "hidden-symbols": svg(f'<ellipse cx="9" cy="17" rx="4" ry="2.9" transform="rotate(-20 9 17)" stroke="{INK}" '
                          f'fill="{FILL}" stroke-width="1.4" stroke-dasharray="2.2 1.6"/>',
                          line(12.8, 16, 12.8, 3.5, stroke=INK, width=1.4, extra=' stroke-dasharray="2.2 1.6"'),
                          line(16, 6, 21, 11, stroke=RED, width=1.6), line(16, 11, 21, 6, stroke=RED, width=1.6)),
    "drum-pattern": svg(path("M4 9v7c0 2 3.6 3.5 8 3.5s8-1.5 8-3.5v-7", fill=ACCENT),
                        f'<ellipse cx="12" cy="9" rx="8" ry="3" stroke="{INK}" fill="{FILL}" stroke-width="1.5"/>',
                        line(7, 2.5, 11, 8, width=1.6), line(18, 2.5, 13.5, 8, width=1.6)),
    "velocity": svg(rect(3, 16, 3, 5, fill=ACCENT, width=1), rect(8, 12.5, 3, 8.5, fill=ACCENT, width=1),
                    rect(13, 8.5, 3, 12.5, fill=ACCENT, width=1), rect(18, 4, 3, 17, fill=ACCENT, width=1)),
    "tempo": svg(path("M8.5 3h7l4 18h-15z", fill=FILL), line(12, 18, 16.5, 5.5, stroke=RED, width=1.6),
                 line(6, 16, 18, 16, width=1.2), circle(15, 9.5, 1.1, fill=INK, width=1)),
    # ---- Image tool box
    "crop": svg(path("M6.5 2.5v15h15", width=2), path("M2.5 6.5h15v15", width=2),
                rect(9, 9, 6, 6, fill=FILL, width=1)),
    "deskew": svg(f'<g transform="rotate(-12 12 12)">{rect(6, 4, 12, 16, fill=PAPER)}'
                  f'{line(8.5, 8.5, 15.5, 8.5, width=1)}{line(8.5, 11.5, 15.5, 11.5, width=1)}'
                  f'{line(8.5, 14.5, 15.5, 14.5, width=1)}</g>',
                  path("M19.5 15a7.5 7.5 0 0 1-5 5.5", stroke=ACCENT, width=1.6), arrow_head(12.5, 21, "left", ACCENT)),
    "selection": svg(rect(3.5, 5.5, 17, 13, extra=' stroke-dasharray="2.5 2"'), rect(2.5, 4.5, 2, 2, fill=INK, width=0.5),
                     rect(19.5, 17.5, 2, 2, fill=INK, width=0.5)),
    "invert": svg(rect(3.5, 3.5, 17, 17, fill=PAPER), path("M3.5 3.5h17v17z", fill=INK, width=1.5),
                  note(8.5, 15, INK, stem=False), note(15.5, 9, PAPER, stem=False)),
    "delete-page": svg(page(), cross(12, 14, 3.5)),
    "brush": svg(path("M20 3.5l-9 10", width=2.6), path("M11 13.5c-2 -1.5 -5 0 -5 2.5c0 2 -1 3.5 -3 4c3.5 1 8 .5 9.5 -2.5"
                                                        "c.8 -1.6 .3 -3.2 -1.5 -4z", fill=INK, width=1)),
    "line": svg(line(5, 19, 19, 5, width=2), rect(3, 17, 4, 4, fill=PAPER, width=1.2), rect(17, 3, 4, 4, fill=PAPER, width=1.2)),
    "line-width": svg(line(3.5, 5.5, 20.5, 5.5, width=1), line(3.5, 10.5, 20.5, 10.5, width=2),
                      line(3.5, 16.5, 20.5, 16.5, width=4)),
    "black-white-toggle": svg(rect(3.5, 3.5, 11, 11, fill=INK), rect(9.5, 9.5, 11, 11, fill=PAPER)),
    "rotate-left": svg(rect(8, 8, 10, 13, fill=PAPER), path("M16 5.5a8 8 0 0 0-11 4", stroke=ACCENT, width=1.8),
                       arrow_head(4, 12, "down", ACCENT)),
    "rotate-right": svg(rect(6, 8, 10, 13, fill=PAPER), path("M8 5.5a8 8 0 0 1 11 4", stroke=ACCENT, width=1.8),
                        arrow_head(20, 12, "down", ACCENT)),
    "convert-to-b-w": svg('<defs><linearGradient id="g" x1="0" x2="1"><stop offset="0" stop-color="#ffffff"/>'
                          '<stop offset="1" stop-color="#6d7280"/></linearGradient></defs>',
                          rect(2.5, 6.5, 8, 11, fill="url(#g)", width=1.2), arrow_head(15.5, 12, "right", ACCENT),
                          line(11.5, 12, 13, 12, stroke=ACCENT, width=1.8), rect(16, 6.5, 5.5, 5.5, fill=INK, width=1),
                          rect(16, 12, 5.5, 5.5, fill=PAPER, width=1)),
    # ---- Navigator tool box
    "open-file": svg(path("M2.5 7.5v11.5h16l3-8h-16l-3 8", fill=YELLOW), path("M2.5 7.5v-3h6l2 2h7v4"),
                     rect(11, 2, 7, 8, fill=PAPER, width=1.1)),
    "unify-signatures": svg(staff(5, 2.5, 21.5, 3, "#c1c7d4"), text(7, 16, "#", 12), text(17, 16, "#", 12),
                            line(10.5, 20.5, 13.5, 20.5, stroke=ACCENT, width=1.4),
                            line(10.5, 22.3, 13.5, 22.3, stroke=ACCENT, width=1.4)),
    "system-manager": svg(path("M5 3c-2 0-2 2-2 4v2.5c0 1.5-1 2.5-1.5 2.5c.5 0 1.5 1 1.5 2.5v2.5c0 2 0 4 2 4", width=1.4),
                          staff(4, 6, 21.5, 1.6), staff(13.5, 6, 21.5, 1.6)),
    "page-setup": svg(rect(4.5, 2.5, 15, 19, fill=PAPER), rect(7.5, 5.5, 9, 13, stroke=ACCENT, width=1,
                                                               extra=' stroke-dasharray="2 1.5"')),
    "print-preview": svg(page(), circle(11, 13, 3.8, fill=FILL, width=1.5), line(13.8, 15.8, 17, 19, width=2.2)),
    "cd-writer": svg(circle(12, 12, 9, fill=FILL), circle(12, 12, 2.5, fill=PAPER),
                     path("M12 5.5a6.5 6.5 0 0 1 6.5 6.5", stroke=PAPER, width=1.5)),
    # ---- Print preview tool box
    "main-view": svg(rect(2.5, 3.5, 19, 17, r=1.5, fill=PAPER), rect(2.5, 3.5, 19, 3.5, r=1.5, fill=ACCENT, width=1.5),
                     staff(10, 5, 19, 2.2)),
}



# ---- The status bar's five picture buttons, 30 x 20, each in four states. A file is named after its
# resource number, 40900 + 4 x button + state ("paging-40910.svg": button 2, state 2); the status bar draws
# them on its panes 4 to 8.
GREY = "#9aa1b0"
GREY_FILL = "#eceef2"


def status_svg(*parts):
    body = "\n".join("  " + p for p in parts)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20" viewBox="0 0 30 20" '
            'fill="none" stroke-linecap="round" stroke-linejoin="round">\n' + body + "\n</svg>\n")


def sheet(x, y, w, h, ink, fill):
    """A small page with two staff-like lines on it."""
    return (rect(x, y, w, h, stroke=ink, fill=fill, width=1) +
            line(x + 1.5, y + h * 0.35, x + w - 1.5, y + h * 0.35, stroke=ink, width=0.6) +
            line(x + 1.5, y + h * 0.65, x + w - 1.5, y + h * 0.65, stroke=ink, width=0.6))


def paging_picture(button, ink, fill, accent):
    if button == 0:  # Add New Page: a page with a plus
        return [sheet(8.5, 2.5, 10, 15, ink, fill), line(21, 10, 27, 10, stroke=accent, width=1.8),
                line(24, 7, 24, 13, stroke=accent, width=1.8)]
    if button == 1:  # Horizontal Paging: pages side by side, an arrow to the right
        return [sheet(3.5, 2.5, 8, 12, ink, fill), sheet(13.5, 2.5, 8, 12, ink, fill),
                line(5, 17.5, 24, 17.5, stroke=accent, width=1.2), arrow_head(26, 17.5, "right", accent)]
    if button == 2:  # Vertical Paging: pages one above the other, an arrow down
        return [sheet(9.5, 1.5, 9, 8, ink, fill), sheet(9.5, 10.5, 9, 8, ink, fill),
                line(23, 3, 23, 15, stroke=accent, width=1.2), arrow_head(23, 17, "down", accent)]
    if button == 3:  # Facing Pages: an open book
        return [sheet(5.5, 3.5, 9.5, 13, ink, fill), sheet(15, 3.5, 9.5, 13, ink, fill),
                line(15, 2.5, 15, 17.5, stroke=accent, width=1.4)]
    # Long View: one long strip of music
    return [rect(2.5, 5.5, 25, 9, stroke=ink, fill=fill, width=1)] + [
        line(4, y, 26, y, stroke=ink, width=0.6) for y in (7.5, 9.5, 11.5)] + [
        line(9, 6.5, 9, 13.5, stroke=accent, width=0.8), line(17, 6.5, 17, 13.5, stroke=accent, width=0.8)]


def paging_button(button, state):
    """State 0 normal, 1 under the pointer (raised frame), 2 the current mode (sunken), 3 disabled."""
    if state == 3:
        return status_svg(*paging_picture(button, GREY, GREY_FILL, GREY))
    frame = []
    if state == 1:
        frame = [rect(0.5, 0.5, 29, 19, stroke=ACCENT, fill="#eef4fd", width=1, r=2)]
    elif state == 2:
        frame = [rect(0.5, 0.5, 29, 19, stroke=INK, fill="#c9d6ee", width=1, r=2)]
    return status_svg(*frame, *paging_picture(button, INK, PAPER, ACCENT))


for _button in range(5):
    for _state in range(4):
        ICONS[f"paging-{40900 + 4 * _button + _state}"] = paging_button(_button, _state)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    folder = os.path.join(root, "resources", "icons")
    os.makedirs(folder, exist_ok=True)
    for name, content in sorted(ICONS.items()):
        with open(os.path.join(folder, name + ".svg"), "w", encoding="utf-8") as out:
            out.write(content)
    entries = "\n".join(f"    <file>{name}.svg</file>" for name in sorted(ICONS))
    with open(os.path.join(folder, "icons.qrc"), "w", encoding="utf-8") as out:
        out.write(f'<RCC>\n  <qresource prefix="/icons">\n{entries}\n  </qresource>\n</RCC>\n')
    print(f"{len(ICONS)} pictures written to {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
