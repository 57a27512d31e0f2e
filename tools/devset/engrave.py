"""Engraving a development-set score with LilyPond and MuseScore, and what they drew.

`engrave_lilypond` and `engrave_musescore` turn one MusicXML score into pages: per page an engraved
PNG at 300 dpi (LilyPond: 8-bit grey; MuseScore: RGBA with a transparent background, which the
pagemaker lays on white), its SVG, the symbol boxes in page pixels and the staff lines per system.
`check_engraving` (engraving_check) compares what the engraver engraved with the score's truth;
`boxes_have_ink`, `truth_boxes` and `move_boxes` (page_boxes) serve the page files.

Every outside program runs from an argument list with a time limit; a failure or a timeout gives
an EngraveResult with ok False and the reason.
"""

import re
import xml.etree.ElementTree as ET
import zlib
from dataclasses import dataclass, field
from pathlib import Path

import lilypond_input
import musescore_glyphs
import png_grey
import svg_boxes
# check_engraving and the page-box functions are part of this module's interface.
from engraving_check import check_engraving  # noqa: F401
from musescore_run import DPI, MM_PER_INCH, PAPER_MM, musescore_command, musescore_import, musescore_style
from box_texts import assign_texts  # noqa: F401
from page_boxes import (EngravedPage, boxes_have_ink, move_boxes, page_from_svg,  # noqa: F401
                        png_size, register_to_ink, sets_page_extent, tighten_text_boxes, truth_boxes)
from tool_run import run_tool

try:
    from compose import PageStyle  # the generator's own page style, when it is there
except ImportError:
    @dataclass
    class PageStyle:
        """How a score's pages look (the fields the generator's PageStyle has)."""
        paper: str = "a4"                         # "a4" | "letter"
        staff_space_px: float = 20.0              # line spacing at 300 dpi, 16..25
        margins_mm: tuple = (12.0, 12.0, 15.0, 15.0)   # top, bottom, left, right
        music_font: str = "Emmentaler"            # MuseScore only
        planned_pages: int = 1
        crop_below_last_system: bool = False



@dataclass
class EngraveResult:
    ok: bool
    reason: str
    engraver: str
    pages: list = field(default_factory=list)      # EngravedPage, page order
    check_source: str = None    # MuseScore: its re-exported MusicXML; LilyPond: its event log
    warnings: list = field(default_factory=list)


def staves_per_system(musicxml_path):
    """The number of staves a system of the score has (each part's <staves>, 1 when absent), or
    None when the file does not read as MusicXML."""
    try:
        root = ET.parse(musicxml_path).getroot()
    except (ET.ParseError, OSError):
        return None
    total = 0
    for part in root.findall("part"):
        counts = [int(s.text) for s in part.iter("staves") if (s.text or "").strip().isdigit()]
        total += max(counts) if counts else 1
    return total


def _numbered_files(folder, suffix):
    """Output pages in page order: name.svg alone, or numbered (MuseScore: name-1.svg; LilyPond:
    name-1.svg, but name-page1.png)."""
    files = list(Path(folder).glob(f"*{suffix}"))

    def page_number(p):
        match = re.search(r"(\d+)" + re.escape(suffix) + "$", p.name)
        return int(match.group(1)) if match else 0

    return sorted(files, key=page_number)


def _page_pixels(style):
    w_mm, h_mm = PAPER_MM[style.paper]
    return round(w_mm / MM_PER_INCH * DPI), round(h_mm / MM_PER_INCH * DPI)


# --- LilyPond ----------------------------------------------------------------------------------

def engrave_lilypond(musicxml_path, work_dir, style, timeout):
    """Engrave with LilyPond: musicxml2ly, our completion, then a PNG run and an SVG run."""
    work = Path(work_dir)
    work.mkdir(parents=True, exist_ok=True)
    staves = staves_per_system(musicxml_path)
    if not staves:
        return EngraveResult(False, f"{musicxml_path} does not read as MusicXML", "lilypond")
    converted = work / "converted.ly"
    run = run_tool(["musicxml2ly", "--output", str(converted), str(musicxml_path)], timeout)
    if not run.ok:
        return EngraveResult(False, run.reason, "lilypond")
    log_path = work / "engraved.log"
    log_path.unlink(missing_ok=True)   # a log left by an earlier engraving must not pass for this one
    source = work / "page.ly"
    source.write_text(lilypond_input.complete_input(converted.read_text("utf-8"), style, str(log_path.resolve())),
                      "utf-8")
    for folder in ("png", "svg"):
        (work / folder).mkdir(exist_ok=True)
        for old in (work / folder).iterdir():
            old.unlink()
    png_run = run_tool(["lilypond", "--png", f"-dresolution={DPI}", "-dpixmap-format=pnggray",
                        "-o", str(work / "png" / "page"), str(source)], timeout)
    if not png_run.ok:
        return EngraveResult(False, png_run.reason, "lilypond")
    svg_run = run_tool(["lilypond", "-dbackend=svg", "-o", str(work / "svg" / "page"), str(source)], timeout)
    if not svg_run.ok:
        return EngraveResult(False, svg_run.reason, "lilypond")
    warnings = [line for line in svg_run.stderr.splitlines() if "over-full" in line or "overflow" in line]
    result = _collect_pages("lilypond", work, style, staves, svg_boxes.lilypond_kinds)
    result.check_source = str(log_path)
    result.warnings += warnings
    if result.ok and warnings:
        result.ok, result.reason = False, "page overflow: the planned systems do not fit: " + warnings[0].strip()
    return result


# --- MuseScore ---------------------------------------------------------------------------------

def engrave_musescore(musicxml_path, work_dir, style, timeout):
    """Engrave with MuseScore: PNG pages at 300 dpi, SVG pages, and its MusicXML for the check."""
    work = Path(work_dir)
    work.mkdir(parents=True, exist_ok=True)
    staves = staves_per_system(musicxml_path)
    if not staves:
        return EngraveResult(False, f"{musicxml_path} does not read as MusicXML", "musescore")
    (work / "style.mss").write_text(musescore_style(style), "utf-8")
    for folder in ("png", "svg"):
        (work / folder).mkdir(exist_ok=True)
        for old in (work / folder).iterdir():
            old.unlink()
    score, reason = musescore_import(musicxml_path, work, "score", style, timeout)
    if score is None:
        return EngraveResult(False, reason, "musescore")
    command, env = musescore_command(work)
    back = work / "back.musicxml"
    # The check reads MuseScore's MusicXML export of the score it imported straight from the
    # MusicXML: 3.2 loses a clef change at a measure's start when it exports a score reloaded
    # from its own format, though it draws the clef.
    for out, source in ((["-r", str(DPI), "-o", str(work / "png" / "page.png")], score),
                        (["-o", str(work / "svg" / "page.svg")], score),
                        (["-o", str(back)], musicxml_path)):
        run = run_tool(command + out + [str(source)], timeout, env=env)
        if not run.ok:
            return EngraveResult(False, run.reason, "musescore")
    glyph_kinds, warning = musescore_glyphs.calibrate(work, style, timeout)
    result = _collect_pages("musescore", work, style, staves,
                            lambda element: svg_boxes.musescore_kinds(element, glyph_kinds))
    result.check_source = str(back)
    if warning:
        result.warnings.append(warning)
    return result


# --- pages ----------------------------------------------------------------------------------------

def _collect_pages(engraver, work, style, staves, kinds_of):
    pngs = _numbered_files(work / "png", ".png")
    svgs = _numbered_files(work / "svg", ".svg")
    if not pngs or len(pngs) != len(svgs):
        return EngraveResult(False, f"{len(pngs)} PNG and {len(svgs)} SVG pages", engraver)
    width_px, height_px = _page_pixels(style)
    pages, warnings = [], []
    for number, (png, svg) in enumerate(zip(pngs, svgs), start=1):
        size = png_size(png)
        if abs(size[0] - width_px) > 1 or abs(size[1] - height_px) > 1:
            return EngraveResult(False, f"page {number} is {size[0]}x{size[1]} px, not {width_px}x{height_px}",
                                 engraver)
        try:
            page, reason = page_from_svg(svg, size, staves, kinds_of)
        except (ET.ParseError, ValueError) as error:
            return EngraveResult(False, f"page {number}: unreadable SVG: {error}", engraver)
        if page is None:
            return EngraveResult(False, f"page {number}: {reason}", engraver)
        page.number, page.png = number, str(png)
        try:
            grey = png_grey.read_png_grey(png)
        except (png_grey.PngError, zlib.error) as error:
            return EngraveResult(False, f"page {number}: unreadable PNG: {error}", engraver)
        shift = register_to_ink(page, grey)
        if shift is None:
            return EngraveResult(False, f"page {number}: the SVG's staff lines are not on the PNG's", engraver)
        if any(abs(offset) > 1.5 for offset in shift):
            warnings.append(f"page {number}: staves of the SVG and the PNG up to "
                            f"{max(abs(o) for o in shift):.1f} px apart")
        if any(entry.get("text") for entry in page.boxes):
            tighten_text_boxes(page, grey)
        pages.append(page)
    result = EngraveResult(True, "", engraver, pages, warnings=warnings)
    if style.planned_pages and len(pages) != style.planned_pages:
        result.ok = False
        result.reason = f"engraved {len(pages)} pages, planned {style.planned_pages}"
    return result
