"""MuseScore as a command: its settings folder, the page style, and importing a MusicXML score."""

import os
import re
from pathlib import Path

from tool_run import run_tool

# Each music font's companion for the symbols MuseScore sets as text (segno, coda, dynamics).
TEXT_FONTS = {"Emmentaler": "MScore Text", "Bravura": "Bravura Text", "Gonville": "Gonville Text",
              "MuseJazz": "MuseJazz Text"}
DPI = 300
MM_PER_INCH = 25.4
PAPER_MM = {"a4": (210.0, 297.0), "letter": (215.9, 279.4)}


def musescore_style_values(style, page_width_in=None):
    """MuseScore style settings for the page style: paper, margins, staff space, music font."""
    w_mm, h_mm = PAPER_MM[style.paper]
    top, bottom, left, right = (m / MM_PER_INCH for m in style.margins_mm)
    width = page_width_in or w_mm / MM_PER_INCH
    return {
        "pageWidth": width, "pageHeight": h_mm / MM_PER_INCH,
        "pagePrintableWidth": width - left - right,
        "pageEvenLeftMargin": left, "pageOddLeftMargin": left,
        "pageEvenTopMargin": top, "pageOddTopMargin": top,
        "pageEvenBottomMargin": bottom, "pageOddBottomMargin": bottom,
        "pageTwosided": 0, "Spatium": style.staff_space_px / DPI * MM_PER_INCH,
        "musicalSymbolFont": style.music_font, "musicalTextFont": TEXT_FONTS.get(style.music_font, f"{style.music_font} Text"),
        "createMultiMeasureRests": 1, "showFooter": 0, "showHeader": 0,
    }


def _style_xml(values, indent):
    return "".join(f"{indent}<{k}>{v:.6g}</{k}>\n" if isinstance(v, float) else f"{indent}<{k}>{v}</{k}>\n"
                   for k, v in values.items())


def musescore_style(style, page_width_in=None):
    """The page style as a MuseScore style file."""
    body = _style_xml(musescore_style_values(style, page_width_in), "    ")
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<museScore version="3.01">\n  <Style>\n{body}  </Style>\n</museScore>\n'


def styled_score(mscx_text, style, page_width_in=None):
    """A MuseScore score with the page style's settings in its own style block.

    MuseScore 3.2 ignores a style file given with -S when it converts a MusicXML file (neither the
    music font nor the staff space change), so the style goes into the score it imported, whose
    own settings it honours; the style file is still written for whoever looks.
    """
    values = musescore_style_values(style, page_width_in)
    match = re.search(r"<Style>(.*?)</Style>", mscx_text, re.S)
    if not match:
        raise ValueError("MuseScore score without a style block")
    kept = re.sub(r"\s*<(" + "|".join(values) + r")>[^<]*</\1>", "", match.group(1))
    block = "<Style>" + kept.rstrip() + "\n" + _style_xml(values, "      ") + "      </Style>"
    return mscx_text[:match.start()] + block + mscx_text[match.end():]


def musescore_command(work):
    """mscore3's argument list start and environment: no window, a settings folder of our own."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=str(work / "runtime"))
    (work / "runtime").mkdir(mode=0o700, exist_ok=True)
    return ["mscore3", "-c", str(work / "config")], env


def musescore_import(musicxml_path, work, name, style, timeout, page_width_in=None):
    """(styled .mscx path, None) or (None, reason): the MusicXML imported and given the style."""
    command, env = musescore_command(work)
    imported = work / f"{name}-imported.mscx"
    run = run_tool(command + ["-o", str(imported), str(musicxml_path)], timeout, env=env)
    if not run.ok:
        return None, run.reason
    if not imported.exists():
        return None, "mscore3 wrote no score"
    styled = work / f"{name}.mscx"
    try:
        styled.write_text(styled_score(imported.read_text("utf-8"), style, page_width_in), "utf-8")
    except ValueError as error:
        return None, str(error)
    return styled, None
