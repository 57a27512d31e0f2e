"""One engraved page: its symbol boxes and staff lines from the SVG, registered on the PNG.

page_from_svg reads an engraver's SVG page into boxes in page pixels, each with its system, staff
and drawn bar; register_to_ink moves them onto the PNG's own staff lines; tighten_text_boxes
finds the words of text the SVG has no outlines for; truth_boxes gives them the truth's staff and
measure; boxes_have_ink and move_boxes serve the page checks and the degraded page.
"""

import math
from dataclasses import dataclass, field

import png_grey
import svg_boxes
import svg_geometry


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



_EVENT_KINDS = ("notehead-solid", "notehead-open", "notehead-whole", "rest-whole", "rest-half",
                "rest-quarter", "rest-8th", "rest-16th", "rest-32nd", svg_boxes.BAR_REST, svg_boxes.AMBIGUOUS_REST)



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
    for position, element in enumerate(elements):
        if element.cls == "BarLine":
            barlines.append(element.box())
            continue
        for group, (kind, shapes, *role) in enumerate(kinds_of(element)):
            exact = svg_boxes.text_box_from_extent(element) if kind in _TEXT_KINDS else None
            if exact is not None:
                parts = [exact]
            elif kind in ("text-word", "lyric-word") or role == [svg_boxes.MEASURE_NUMBER]:
                parts = words_of(shapes, unit)
            else:
                parts = [svg_boxes.union_box(shapes)]
            text = " ".join(s.text for s in shapes if s.text)
            for box in parts:
                if box is not None:
                    entries.append({"kind": kind, "svg_box": box, "text": text or None,
                                    "role": role[0] if role else None, "source": element.cls,
                                    "element": (position, group)})
    for position, shape in enumerate(svg.loose_texts):
        entries.append({"kind": "text-word", "svg_box": shape.box, "text": shape.text, "role": None,
                        "source": "", "element": (-1 - position, 0)})
    for system_index, system in enumerate(systems):
        mine = [e["svg_box"] for e in entries
                if e["kind"] in _EVENT_KINDS and svg_boxes.system_of(systems, _mid_y(e["svg_box"])) == system_index]
        svg_boxes.set_barlines(system, [b for b in barlines if b], mine)
    page = EngravedPage(0, "", str(svg_path), size_px[0], size_px[1])
    for entry in entries:
        if entry["kind"] == svg_boxes.BAR_REST:
            continue
        box = entry["svg_box"]
        system_index = svg_boxes.system_of(systems, _mid_y(box), entry["kind"]) if systems else None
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
                           "staff": staff, "bar": bar, "text": entry["text"], "role": entry["role"],
                           "source": entry["source"], "element": entry["element"]})
    # MuseScore draws some elements twice (a tie written with both <tie> and <tied>).
    seen = set()
    page.boxes = [b for b in page.boxes
                  if (b["kind"], tuple(b["box"])) not in seen and not seen.add((b["kind"], tuple(b["box"])))]
    bottoms = [b["box"][3] for b in page.boxes if b["system"] is not None and sets_page_extent(b)]
    if systems:
        bottoms.append(math.ceil(systems[-1].staves[-1].lines[-1] * scale))
    page.content_bottom_px = max(bottoms, default=0)
    page.systems = [{"staff_lines": [[round(y * scale, 1) for y in s.lines] for s in system.staves],
                     "staff_x": [[round(s.left * scale, 1), round(s.right * scale, 1)] for s in system.staves]}
                    for system in systems]
    return page, ""


# Kinds whose boxes hold words or numbers: split into words, and given their texts.
_TEXT_KINDS = ("text-word", "lyric-word", svg_boxes.NUMBER)


def sets_page_extent(entry):
    """Whether a box counts where the page's content ends (where a fixture page is cut). The
    numbers other than measure numbers were boxed after the pages were first made; they stay out,
    so the pages' pixels do not move with them (a number cut off loses its box)."""
    return entry["kind"] != svg_boxes.NUMBER or entry.get("role") == svg_boxes.MEASURE_NUMBER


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
    next syllable). A number is one word however wide its digits stand apart: the side bearings
    of "11" or the stop of "1." leave such a run, and its box is all the ink inside the estimate."""
    boxes = []
    for entry in page.boxes:
        text = entry.get("text")
        if text is None:
            boxes.append(entry)
            continue
        ink = ink_bounds(grey, entry["box"])
        if ink is None:
            continue
        if entry["kind"] == svg_boxes.NUMBER:
            boxes.append(dict(entry, box=ink))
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
        box = {"kind": entry["kind"], "box": list(entry["box"]), "staff": staff, "measure": measure}
        if entry["kind"] in _TEXT_KINDS:
            box["text"] = entry.get("text")
        if entry["kind"] == svg_boxes.NUMBER:
            box["role"] = entry.get("role")
        result.append(box)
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
