"""Engraving a development-set score with LilyPond and MuseScore, and what they drew.

`engrave_lilypond` and `engrave_musescore` turn one MusicXML score into pages: per page an engraved
PNG at 300 dpi (LilyPond: 8-bit grey; MuseScore: RGBA with a transparent background, which the
pagemaker lays on white), its SVG, the symbol boxes in page pixels and the staff lines per system.
`check_engraving` compares what the engraver engraved with the score's truth, and
`boxes_have_ink` checks boxes against a page's pixels.

Every outside program runs from an argument list with a time limit; a failure or a timeout gives
an EngraveResult with ok False and the reason.
"""

import math
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib
from dataclasses import dataclass, field
from fractions import Fraction
from pathlib import Path

import lilypond_events
import lilypond_input
import musescore_glyphs
import png_grey
import svg_boxes
import svg_geometry

DPI = 300
MM_PER_INCH = 25.4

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

PAPER_MM = {"a4": (210.0, 297.0), "letter": (215.9, 279.4)}


@dataclass
class EngravedPage:
    number: int                  # from 1
    png: str
    svg: str
    width_px: int
    height_px: int
    boxes: list = field(default_factory=list)     # {"kind", "box", "system", "staff", "bar"}
    systems: list = field(default_factory=list)   # {"staff_lines": [[5 ys]...], "staff_x": [[l, r]...]}
    content_bottom_px: int = 0   # the lowest box or staff line: where a page cut below its last system may go


@dataclass
class EngraveResult:
    ok: bool
    reason: str
    engraver: str
    pages: list = field(default_factory=list)      # EngravedPage, page order
    check_source: str = None    # MuseScore: its re-exported MusicXML; LilyPond: its event log
    warnings: list = field(default_factory=list)


@dataclass
class ToolRun:
    ok: bool
    reason: str
    stdout: str
    stderr: str


def run_tool(args, timeout, cwd=None, env=None):
    """Run one outside program from an argument list with a time limit, output captured."""
    try:
        done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, timeout=timeout, check=False)
    except FileNotFoundError:
        return ToolRun(False, f"{args[0]} is not installed", "", "")
    except subprocess.TimeoutExpired:
        return ToolRun(False, f"{Path(args[0]).name} timed out after {timeout} s", "", "")
    stdout = done.stdout.decode("utf-8", "replace")
    stderr = done.stderr.decode("utf-8", "replace")
    if done.returncode != 0:
        tail = stderr.strip().splitlines()[-1:] or stdout.strip().splitlines()[-1:] or [""]
        return ToolRun(False, f"{Path(args[0]).name} exited with {done.returncode}: {tail[0]}", stdout, stderr)
    return ToolRun(True, "", stdout, stderr)


def staves_per_system(musicxml_path):
    """The number of staves a system of the score has: each part's <staves>, 1 when absent."""
    root = ET.parse(musicxml_path).getroot()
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
    result = _collect_pages("lilypond", work, style, staves_per_system(musicxml_path), svg_boxes.lilypond_kinds)
    result.check_source = str(log_path)
    result.warnings += warnings
    if result.ok and warnings:
        result.ok, result.reason = False, "page overflow: " + warnings[0].strip()
    return result


# --- MuseScore ---------------------------------------------------------------------------------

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
        "musicalSymbolFont": style.music_font, "musicalTextFont": f"{style.music_font} Text",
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


def engrave_musescore(musicxml_path, work_dir, style, timeout):
    """Engrave with MuseScore: PNG pages at 300 dpi, SVG pages, and its MusicXML for the check."""
    work = Path(work_dir)
    work.mkdir(parents=True, exist_ok=True)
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
    result = _collect_pages("musescore", work, style, staves_per_system(musicxml_path),
                            lambda element: svg_boxes.musescore_kinds(element, glyph_kinds))
    result.check_source = str(back)
    if warning:
        result.warnings.append(warning)
    return result


# --- pages, boxes and staff lines --------------------------------------------------------------

_EVENT_KINDS = ("notehead-solid", "notehead-open", "notehead-whole", "rest-whole", "rest-half",
                "rest-quarter", "rest-8th", "rest-16th", "rest-32nd", svg_boxes.BAR_REST, svg_boxes.AMBIGUOUS_REST)


def _collect_pages(engraver, work, style, staves, kinds_of):
    pngs = _numbered_files(work / "png", ".png")
    svgs = _numbered_files(work / "svg", ".svg")
    if not pngs or len(pngs) != len(svgs):
        return EngraveResult(False, f"{len(pngs)} PNG and {len(svgs)} SVG pages", engraver)
    width_px, height_px = _page_pixels(style)
    pages = []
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
        if any(entry.get("text") for entry in page.boxes):
            tighten_text_boxes(page, grey)
        for entry in page.boxes:
            entry.pop("text", None)
        pages.append(page)
    result = EngraveResult(True, "", engraver, pages)
    if style.planned_pages and len(pages) != style.planned_pages:
        result.ok = False
        result.reason = f"engraved {len(pages)} pages, planned {style.planned_pages}"
    return result


MAX_REGISTRATION_PX = 12


def _line_centre(grey, x, y, reach):
    """The centre of the dark run nearest to row y in column x, or None."""
    top, bottom = max(0, round(y) - reach), min(grey.height, round(y) + reach + 1)
    best = None
    for row in range(top, bottom):
        if grey.at(x, row) < 160 and (best is None or abs(row - y) < abs(best - y)):
            best = row
    if best is None:
        return None
    weights = [(row, 255 - grey.at(x, row)) for row in range(max(0, best - 3), min(grey.height, best + 4))
               if grey.at(x, row) < 250]
    run = [(r, w) for r, w in weights if abs(r - best) <= 3]
    return sum(r * w for r, w in run) / sum(w for _, w in run) + 0.5


def staff_offset(grey, lines, left, right):
    """How far the PNG's staff lies below the SVG's (median over its lines at a few columns)."""
    offsets = []
    for i in range(1, 8):
        x = round(left + (right - left) * i / 8)
        if not 0 <= x < grey.width:
            continue
        for y in lines:
            centre = _line_centre(grey, x, y, MAX_REGISTRATION_PX)
            if centre is not None:
                offsets.append(centre - y)
    if len(offsets) < 5:
        return None
    offsets.sort()
    return offsets[len(offsets) // 2]


def register_to_ink(page, grey):
    """Move the page's staff lines and boxes onto the PNG's ink; the staff offsets, or None when a
    staff is not found.

    LilyPond's SVG and PNG come from two runs whose backends measure text a little differently,
    so the staves below a line of lyrics may stand a few pixels apart in the two. Each staff is
    measured on the PNG; a box moves with the offset interpolated at its height.
    """
    points = []
    for system in page.systems:
        for lines, (left, right) in zip(system["staff_lines"], system["staff_x"]):
            offset = staff_offset(grey, lines, left, right)
            if offset is None:
                return None
            points.append(((lines[0] + lines[-1]) / 2, offset))
    if not points:
        return []
    offsets = iter([offset for _, offset in points])
    for system in page.systems:
        system["staff_lines"] = [[round(y + offset, 1) for y in lines]
                                 for lines, offset in zip(system["staff_lines"], offsets)]
    for entry in page.boxes:
        x0, y0, x1, y1 = entry["box"]
        dy = round(_offset_at(points, (y0 + y1) / 2))
        entry["box"] = [x0, y0 + dy, x1, y1 + dy]
    page.content_bottom_px += round(points[-1][1])
    return [offset for _, offset in points]


def _offset_at(points, y):
    """The staff offsets interpolated at height y (the nearest staff's beyond the first and last)."""
    points = sorted(points)
    if y <= points[0][0]:
        return points[0][1]
    for (ya, a), (yb, b) in zip(points, points[1:]):
        if ya <= y <= yb:
            return a + (b - a) * (y - ya) / (yb - ya) if yb > ya else a
    return points[-1][1]


def png_size(path):
    """Width and height from a PNG's header."""
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or not head.startswith(b"\x89PNG"):
        raise png_grey.PngError(f"{path}: not a PNG file")
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def page_from_svg(svg_path, size_px, staves_per_system, kinds_of):
    """One page's boxes and systems from its SVG, in pixels of a page of `size_px`."""
    svg = svg_geometry.read_svg_page(svg_path)
    scale = size_px[0] / svg.width
    staves = svg_boxes.staves_of(svg.elements)
    unit = staves[0].space if staves else 1.0
    if staves:
        svg = svg_geometry.read_svg_page(svg_path, unit)   # outline signatures in staff spaces
    elements = svg_boxes.merge_spanner_pieces(svg.elements, unit)
    systems = svg_boxes.systems_of(staves, staves_per_system)
    if systems is None:
        return None, f"{len(staves)} staves do not make systems of {staves_per_system}"
    entries, barlines = [], []
    for element in elements:
        if element.cls == "BarLine":
            barlines.append(element.box())
            continue
        for kind, shapes in kinds_of(element):
            exact = svg_boxes.text_box_from_extent(element)
            if exact is not None:
                parts = [exact]
            elif kind == "text-word" or kind == "lyric-word":
                parts = words_of(shapes, unit)
            else:
                parts = [svg_boxes.union_box(shapes)]
            for box in parts:
                if box is not None:
                    text = " ".join(s.text for s in shapes if s.text)
                    entries.append({"kind": kind, "svg_box": box, "text": text or None})
    for shape in svg.loose_texts:
        entries.append({"kind": "text-word", "svg_box": shape.box, "text": shape.text})
    for system_index, system in enumerate(systems):
        mine = [e["svg_box"] for e in entries
                if e["kind"] in _EVENT_KINDS and svg_boxes.system_of(systems, _mid_y(e["svg_box"])) == system_index]
        svg_boxes.set_barlines(system, [b for b in barlines if b], mine)
    page = EngravedPage(0, "", str(svg_path), size_px[0], size_px[1])
    for entry in entries:
        if entry["kind"] == svg_boxes.BAR_REST:
            continue
        box = entry["svg_box"]
        system_index = svg_boxes.system_of(systems, _mid_y(box)) if systems else None
        staff = bar = None
        kind = entry["kind"]
        if system_index is not None and not _outside_systems(systems, box):
            system = systems[system_index]
            staff = svg_boxes.staff_in_system(system, box, kind)
            bar = svg_boxes.bar_in_system(system, box)
            if kind == svg_boxes.AMBIGUOUS_REST:
                kind = svg_boxes.rest_by_position(system.staves[staff], box)
        else:
            system_index = None
        if kind == svg_boxes.AMBIGUOUS_REST:
            continue
        page.boxes.append({"kind": kind, "box": to_pixels(box, scale), "system": system_index,
                           "staff": staff, "bar": bar, "text": entry["text"]})
    # MuseScore draws some elements twice (a tie written with both <tie> and <tied>).
    seen = set()
    page.boxes = [b for b in page.boxes
                  if (b["kind"], tuple(b["box"])) not in seen and not seen.add((b["kind"], tuple(b["box"])))]
    bottoms = [b["box"][3] for b in page.boxes if b["system"] is not None]
    if systems:
        bottoms.append(math.ceil(systems[-1].staves[-1].lines[-1] * scale))
    page.content_bottom_px = max(bottoms, default=0)
    page.systems = [{"staff_lines": [[round(y * scale, 1) for y in s.lines] for s in system.staves],
                     "staff_x": [[round(s.left * scale, 1), round(s.right * scale, 1)] for s in system.staves]}
                    for system in systems]
    return page, ""


def _mid_y(box):
    return (box[1] + box[3]) / 2


def _outside_systems(systems, box):
    """True for boxes far above the first system or below the last (titles, footers)."""
    if not systems:
        return True
    space = systems[0].staves[0].space
    y = _mid_y(box)
    return y < systems[0].staves[0].lines[0] - 8 * space or y > systems[-1].staves[-1].lines[-1] + 10 * space


def to_pixels(box, scale):
    """An SVG box as whole page pixels, x1 and y1 exclusive, covering every touched pixel."""
    return [math.floor(box[0] * scale), math.floor(box[1] * scale),
            math.ceil(box[2] * scale), math.ceil(box[3] * scale)]


def words_of(shapes, unit):
    """A text's word boxes: glyph outlines grouped where the gap between them is under a third of a
    staff space. Text drawn as <text> (no outlines) stays one box, split later on the ink."""
    if any(s.text for s in shapes):
        return [svg_boxes.union_box(shapes)]
    glyphs = sorted((b for s in shapes for b in s.subpath_boxes if b), key=lambda b: b[0])
    words = []
    for box in glyphs:
        if words and box[0] - words[-1][2] < unit / 3:
            last = words[-1]
            words[-1] = (min(last[0], box[0]), min(last[1], box[1]), max(last[2], box[2]), max(last[3], box[3]))
        else:
            words.append(box)
    return words


def tighten_text_boxes(page, grey):
    """Replace the estimated boxes of text drawn as <text> with the ink inside them, one box per
    word: words split where a run of blank columns is wider than a fifth of the ink's height, and
    only as many as the text has words, from the left (the estimate may reach a hyphen or the
    next syllable)."""
    boxes = []
    for entry in page.boxes:
        text = entry.pop("text", None)
        if text is None:
            boxes.append(entry)
            continue
        ink = ink_bounds(grey, entry["box"])
        if ink is None:
            continue
        words = split_on_blank_columns(grey, ink, max(2, (ink[3] - ink[1]) // 5))
        for word in words[:max(1, len(text.split()))]:
            boxes.append(dict(entry, box=word))
    page.boxes = boxes


def _dark(grey, x, y):
    return grey.pixels[y * grey.width + x] < 128


def ink_bounds(grey, box):
    """The smallest box holding every dark pixel inside `box`, or None."""
    x0, y0, x1, y1 = _clip(grey, box)
    xs, ys = [], []
    for y in range(y0, y1):
        row = grey.pixels[y * grey.width + x0:y * grey.width + x1]
        dark = [i for i, v in enumerate(row) if v < 128]
        if dark:
            ys.append(y)
            xs += (dark[0], dark[-1])
    if not ys:
        return None
    return [x0 + min(xs), ys[0], x0 + max(xs) + 1, ys[-1] + 1]


def split_on_blank_columns(grey, box, min_gap):
    x0, y0, x1, y1 = box
    inked = [any(_dark(grey, x, y) for y in range(y0, y1)) for x in range(x0, x1)]
    words, start, gap = [], None, 0
    for i, has_ink in enumerate(inked + [False] * (min_gap + 1)):
        if has_ink:
            if start is None:
                start = i
            gap = 0
        elif start is not None:
            gap += 1
            if gap > min_gap:
                words.append((start, i - gap + 1))
                start = None
    result = []
    for a, b in words:
        ink = ink_bounds(grey, [x0 + a, y0, x0 + b, y1])
        if ink:
            result.append(ink)
    return result


def _clip(grey, box):
    x0, y0, x1, y1 = box
    return max(0, x0), max(0, y0), min(grey.width, x1), min(grey.height, y1)


def boxes_have_ink(grey, boxes):
    """The boxes with no dark pixel (< 128) inside: each is an error of the generator.

    `grey` is a png_grey.GreyImage (read_png_grey decodes an engraver's PNG in a second or two);
    for 1-bit pages the pagemaker's `inkcheck` mode does the same check.
    """
    empty = []
    for entry in boxes:
        x0, y0, x1, y1 = _clip(grey, entry["box"])
        if not any(min(grey.pixels[y * grey.width + x0:y * grey.width + x1] or b"\xff") < 128 for y in range(y0, y1)):
            empty.append(entry)
    return empty


# --- boxes against the truth -------------------------------------------------------------------

def drawn_bars(page_truth, system):
    """Page measure indices of each drawn bar of a truth system: a multi-measure rest is one bar."""
    bars = []
    for index in range(system["first_measure"], system["first_measure"] + system["measure_count"]):
        if not page_truth["measures"][index].get("in_multi_rest"):
            bars.append(index)
    return bars


def truth_boxes(page, page_truth):
    """The page's boxes in the truth's form: staff over the system and page measure index, null
    where the box stands outside the systems or its system's bars do not match the truth."""
    staff_count = page_truth["staff_count"]
    systems = page_truth.get("systems", [])
    result = []
    for entry in page.boxes:
        staff = measure = None
        s = entry.get("system")
        if s is not None and s < len(systems) and entry["staff"] is not None:
            staff = entry["staff"] if entry["staff"] < staff_count else None
            bars = drawn_bars(page_truth, systems[s])
            if bars:
                measure = bars[min(entry["bar"], len(bars) - 1)]
        result.append({"kind": entry["kind"], "box": list(entry["box"]), "staff": staff, "measure": measure})
    return result


def move_boxes(boxes, affine, width, height):
    """Boxes carried onto a page moved by `affine` (a, b, c, d, e, f: x' = a*x + b*y + c,
    y' = d*x + e*y + f, the pagemaker's clean-to-degraded transform): each becomes the smallest
    whole-pixel box around its moved corners, clipped to the page; boxes moved off it are dropped."""
    a, b, c, d, e, f = affine
    moved = []
    for entry in boxes:
        x0, y0, x1, y1 = entry["box"]
        corners = [(a * x + b * y + c, d * x + e * y + f) for x, y in ((x0, y0), (x1, y0), (x0, y1), (x1, y1))]
        box = [max(0, math.floor(min(p[0] for p in corners))), max(0, math.floor(min(p[1] for p in corners))),
               min(width, math.ceil(max(p[0] for p in corners))), min(height, math.ceil(max(p[1] for p in corners)))]
        if box[0] < box[2] and box[1] < box[3]:
            moved.append(dict(entry, box=box))
    return moved


# --- the engraving check -----------------------------------------------------------------------

def merged_truth(page_truths):
    """The pages' truths as one score: measures and notes in order, measure indices shifted."""
    merged = {"staff_count": page_truths[0]["staff_count"], "parts": page_truths[0].get("parts", []),
              "measures": [], "notes": []}
    for key in ("dynamics", "hairpins", "slurs", "texts"):
        merged[key] = []
    for page_index, truth in enumerate(page_truths):
        offset = len(merged["measures"])
        merged["measures"] += truth["measures"]
        ids = {}
        for note in truth["notes"]:
            new = dict(note, measure=note["measure"] + offset, id=f"p{page_index}{note['id']}")
            ids[note["id"]] = new["id"]
            merged["notes"].append(new)
        for d in truth.get("dynamics", []):
            merged["dynamics"].append(dict(d, measure=d["measure"] + offset))
        for h in truth.get("hairpins", []):
            merged["hairpins"].append(dict(h, start=dict(h["start"], measure=h["start"]["measure"] + offset),
                                           stop=dict(h["stop"], measure=h["stop"]["measure"] + offset)))
        for s in truth.get("slurs", []):
            if s["start"] in ids and s["stop"] in ids:
                merged["slurs"].append({"start": ids[s["start"]], "stop": ids[s["stop"]]})
    return merged


def check_engraving(page_truths, result):
    """(ok, reasons): whether what the engraver engraved is the truth, per staff and bar: notes and
    rests with onset, duration and pitch, and clef, key and time."""
    if not result.ok:
        return False, [f"not engraved: {result.reason}"]
    if not page_truths:
        return False, ["no page truths to check against"]
    truth = merged_truth(page_truths)
    if result.engraver == "lilypond":
        try:
            engraved = lilypond_events.read_log(result.check_source)
        except lilypond_events.LogError as error:
            return False, [str(error)]
        reasons = lilypond_events.compare(truth, engraved)
        return not reasons, reasons
    return check_with_scorer(truth, result.check_source)


_RATE_SUFFIXES = ("_f1", "_precision", "_recall", "_acc", "_exact")


def check_with_scorer(truth, musicxml_path):
    """MuseScore's re-exported MusicXML through the scorer: every figure must be perfect."""
    quality_dir = Path(__file__).resolve().parents[1] / "quality"
    if str(quality_dir) not in sys.path:
        sys.path.insert(0, str(quality_dir))
    try:
        from quality import figures, musicxml_reader
    except ImportError as error:
        return False, [f"the scorer is not available: {error}"]
    try:
        read = musicxml_reader.musicxml_to_truth(musicxml_path)
    except Exception as error:  # the scorer's input error, whatever its class
        return False, [f"the engraver's MusicXML does not read: {error}"]
    scores = figures.score_page(truth, read)
    reasons = []
    for name, value in sorted(scores.items()):
        if not isinstance(value, (int, float)) or isinstance(value, bool):
            continue
        if name.endswith(_RATE_SUFFIXES) and value < 1.0:
            reasons.append(f"{name} is {value:.4f}, not 1.0")
        elif name in ("missing_measures", "extra_measures") and value:
            reasons.append(f"{name} is {value}")
    return not reasons, reasons
