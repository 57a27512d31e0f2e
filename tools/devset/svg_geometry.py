"""Geometry of the engravers' SVG pages: path bounds, transforms and the drawn elements.

Both engravers write every glyph as a path (or a line, rect or polyline), so a symbol's box is the
union of its parts' bounds after their transforms. Text that LilyPond writes as <text> has no
outline here; its box is an estimate that the caller tightens against the page's ink.
"""

import math
import re
import xml.etree.ElementTree as ET
from dataclasses import dataclass, field

SVG_NS = "{http://www.w3.org/2000/svg}"

# An affine transform (a, b, c, d, e, f) maps x' = a*x + c*y + e, y' = b*x + d*y + f (SVG's order).
IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)

_NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")
_TOKEN = re.compile(r"[MmLlHhVvCcSsQqTtAaZz]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")
_TRANSFORM = re.compile(r"(matrix|translate|scale|rotate)\s*\(([^)]*)\)")


def compose(outer, inner):
    """The transform that applies `inner` first, then `outer`."""
    a1, b1, c1, d1, e1, f1 = outer
    a2, b2, c2, d2, e2, f2 = inner
    return (a1 * a2 + c1 * b2, b1 * a2 + d1 * b2,
            a1 * c2 + c1 * d2, b1 * c2 + d1 * d2,
            a1 * e2 + c1 * f2 + e1, b1 * e2 + d1 * f2 + f1)


def apply(transform, x, y):
    a, b, c, d, e, f = transform
    return a * x + c * y + e, b * x + d * y + f


def parse_transform(text):
    """The transform of an SVG transform attribute (matrix, translate, scale, rotate)."""
    result = IDENTITY
    for name, args in _TRANSFORM.findall(text or ""):
        v = [float(n) for n in _NUMBER.findall(args)]
        if name == "matrix" and len(v) == 6:
            t = tuple(v)
        elif name == "translate" and v:
            t = (1.0, 0.0, 0.0, 1.0, v[0], v[1] if len(v) > 1 else 0.0)
        elif name == "scale" and v:
            t = (v[0], 0.0, 0.0, v[1] if len(v) > 1 else v[0], 0.0, 0.0)
        elif name == "rotate" and v:
            r = math.radians(v[0])
            t = (math.cos(r), math.sin(r), -math.sin(r), math.cos(r), 0.0, 0.0)
            if len(v) == 3:
                t = compose((1, 0, 0, 1, v[1], v[2]), compose(t, (1, 0, 0, 1, -v[1], -v[2])))
        else:
            continue
        result = compose(result, t)
    return result


class Bounds:
    """A growing axis-aligned box; empty until the first point."""

    def __init__(self):
        self.x0 = self.y0 = math.inf
        self.x1 = self.y1 = -math.inf

    def add(self, x, y):
        self.x0, self.y0 = min(self.x0, x), min(self.y0, y)
        self.x1, self.y1 = max(self.x1, x), max(self.y1, y)

    def add_box(self, box):
        if box is not None:
            self.add(box[0], box[1])
            self.add(box[2], box[3])

    def box(self):
        return None if self.x0 == math.inf else (self.x0, self.y0, self.x1, self.y1)


def _quadratic_extrema(p0, p1, p2):
    """Parameters in (0, 1) where a quadratic Bézier coordinate has a turning point."""
    den = p0 - 2 * p1 + p2
    if den == 0:
        return []
    t = (p0 - p1) / den
    return [t] if 0 < t < 1 else []


def _cubic_extrema(p0, p1, p2, p3):
    """Parameters in (0, 1) where a cubic Bézier coordinate has a turning point."""
    a = -p0 + 3 * p1 - 3 * p2 + p3
    b = 2 * (p0 - 2 * p1 + p2)
    c = p1 - p0
    if abs(a) < 1e-12:
        return [-c / b] if b != 0 and 0 < -c / b < 1 else []
    disc = b * b - 4 * a * c
    if disc < 0:
        return []
    root = math.sqrt(disc)
    return [t for t in ((-b + root) / (2 * a), (-b - root) / (2 * a)) if 0 < t < 1]


def _cubic_at(p0, p1, p2, p3, t):
    u = 1 - t
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3


def _quadratic_at(p0, p1, p2, t):
    u = 1 - t
    return u * u * p0 + 2 * u * t * p1 + t * t * p2


def path_subpath_points(d, extrema=True):
    """The path's outline as lists of points per subpath, with each curve's ends and extrema.

    Handles M L H V C S Q T Z (absolute and relative); arcs count by their end points. The points
    are in the path's own coordinates; a transform maps them, and since the extrema of a curve
    under an affine map are not its mapped extrema, callers map control-free points only where
    the transform keeps axes (translate and scale), which is all the engravers write. Without
    `extrema` the points are the commands' end points only: the same for a glyph wherever it stands.
    """
    tokens = _TOKEN.findall(d or "")
    subpaths, points = [], []
    x = y = sx = sy = 0.0
    last_ctrl = None
    command = None
    i = 0

    def numbers(count):
        nonlocal i
        values = [float(t) for t in tokens[i:i + count]]
        i += count
        return values

    while i < len(tokens):
        token = tokens[i]
        if token.isalpha():
            command = token
            i += 1
            if command in "Zz":
                x, y = sx, sy
                last_ctrl = None
                continue
        elif command is None:
            raise ValueError("path data starts without a command")
        rel = command.islower()
        ox, oy = (x, y) if rel else (0.0, 0.0)
        op = command.upper()
        if i + {"M": 2, "L": 2, "T": 2, "H": 1, "V": 1, "C": 6, "S": 4, "Q": 4, "A": 7}.get(op, 0) > len(tokens):
            raise ValueError("path data ends inside a command")
        if op == "M":
            nx, ny = numbers(2)
            x, y = ox + nx, oy + ny
            if points:
                subpaths.append(points)
            points = [(x, y)]
            sx, sy = x, y
            command = "l" if rel else "L"
            last_ctrl = None
        elif op in "LT":
            nx, ny = numbers(2)
            x, y = ox + nx, oy + ny
            points.append((x, y))
            last_ctrl = None
        elif op == "H":
            (nx,) = numbers(1)
            x = ox + nx
            points.append((x, y))
        elif op == "V":
            (ny,) = numbers(1)
            y = oy + ny
            points.append((x, y))
        elif op in "CS":
            if op == "C":
                c1x, c1y, c2x, c2y, nx, ny = numbers(6)
                c1 = (ox + c1x, oy + c1y)
            else:
                c2x, c2y, nx, ny = numbers(4)
                c1 = (2 * x - last_ctrl[0], 2 * y - last_ctrl[1]) if last_ctrl else (x, y)
            c2 = (ox + c2x, oy + c2y)
            end = (ox + nx, oy + ny)
            for t in (_cubic_extrema(x, c1[0], c2[0], end[0]) + _cubic_extrema(y, c1[1], c2[1], end[1])
                      if extrema else []):
                points.append((_cubic_at(x, c1[0], c2[0], end[0], t), _cubic_at(y, c1[1], c2[1], end[1], t)))
            points.append(end)
            x, y = end
            last_ctrl = c2
            continue
        elif op == "Q":
            cx, cy, nx, ny = numbers(4)
            c = (ox + cx, oy + cy)
            end = (ox + nx, oy + ny)
            for t in (_quadratic_extrema(x, c[0], end[0]) + _quadratic_extrema(y, c[1], end[1])
                      if extrema else []):
                points.append((_quadratic_at(x, c[0], end[0], t), _quadratic_at(y, c[1], end[1], t)))
            points.append(end)
            x, y = end
        elif op == "A":
            values = numbers(7)
            x, y = ox + values[5], oy + values[6]
            points.append((x, y))
        if op not in "CS":
            last_ctrl = None
    if points:
        subpaths.append(points)
    return subpaths


@dataclass
class Shape:
    """One drawn SVG primitive in page (viewBox) coordinates."""
    box: tuple                       # (x0, y0, x1, y1)
    subpath_boxes: list = field(default_factory=list)
    text: str = None                 # the text of a <text> element
    anchor: tuple = None             # where a <text> element's origin lies on the page
    signature: str = None            # a scale-free outline signature of a path


@dataclass
class Element:
    """A classed element of the SVG (a MuseScore element or a LilyPond grob group)."""
    cls: str
    attrs: dict
    shapes: list

    def box(self):
        b = Bounds()
        for s in self.shapes:
            b.add_box(s.box)
        return b.box()


def _mapped_box(points, transform, pad=0.0):
    b = Bounds()
    for px, py in points:
        b.add(*apply(transform, px, py))
    box = b.box()
    if box is None:
        return None
    return (box[0] - pad, box[1] - pad, box[2] + pad, box[3] + pad)


def _stroke_pad(node, transform):
    """Half the stroke width in page units, for stroked lines and outlines."""
    if node.get("stroke") in (None, "none"):
        return 0.0
    width = float(node.get("stroke-width", "1") or 1)
    return abs(transform[0]) * width / 2


def outline_signature(subpaths, unit):
    """The outline's vertices relative to its first one, in `unit`s, one tuple per subpath: a glyph
    drawn in one font at one size gives nearly the same signature wherever it stands (the SVG's
    rounded coordinates differ in the last digits; compare with glyphs_match)."""
    if not subpaths or not subpaths[0]:
        return ()
    x0, y0 = subpaths[0][0]
    return tuple(tuple(round(v, 3) for px, py in points for v in ((px - x0) / unit, (py - y0) / unit))
                 for points in subpaths)


def glyphs_match(a, b, tolerance=0.05):
    """True when two outline signatures have the same shape within `tolerance` units."""
    if len(a) != len(b) or any(len(p) != len(q) for p, q in zip(a, b)):
        return False
    return all(abs(u - v) <= tolerance for p, q in zip(a, b) for u, v in zip(p, q))


def shape_of(node, transform, unit=1.0):
    """The Shape of a drawing node, or None for nodes that draw nothing we box."""
    tag = node.tag.replace(SVG_NS, "")
    transform = compose(transform, parse_transform(node.get("transform")))
    pad = _stroke_pad(node, transform)
    if tag == "path":
        subpaths = path_subpath_points(node.get("d"))
        boxes = [_mapped_box(points, transform, pad) for points in subpaths]
        b = Bounds()
        for box in boxes:
            b.add_box(box)
        if b.box() is None:
            return None
        vertices = [[apply(transform, px, py) for px, py in points]
                    for points in path_subpath_points(node.get("d"), extrema=False)]
        return Shape(b.box(), boxes, signature=outline_signature(vertices, unit))
    if tag == "line":
        pts = [(float(node.get("x1", 0)), float(node.get("y1", 0))),
               (float(node.get("x2", 0)), float(node.get("y2", 0)))]
        box = _mapped_box(pts, transform, pad)
        return Shape(box, [box])
    if tag in ("polyline", "polygon"):
        values = [float(v) for v in _NUMBER.findall(node.get("points", ""))]
        pts = list(zip(values[0::2], values[1::2]))
        box = _mapped_box(pts, transform, pad)
        return Shape(box, [box]) if box else None
    if tag == "rect":
        x, y = float(node.get("x", 0)), float(node.get("y", 0))
        w, h = float(node.get("width", 0)), float(node.get("height", 0))
        box = _mapped_box([(x, y), (x + w, y + h)], transform, pad)
        return Shape(box, [box])
    if tag == "text":
        words = "".join(node.itertext()).strip()
        if not words:
            return None
        size = float(node.get("font-size", "1") or 1)
        # Estimate from the baseline: serif text is about half an em a letter; the caller tightens
        # the box against the ink.
        width = 0.62 * size * len(words)
        pts = [(0.0, -0.85 * size), (width, 0.3 * size)]
        box = _mapped_box(pts, transform)
        return Shape(box, [box], text=words, anchor=apply(transform, 0.0, 0.0))
    return None


@dataclass
class SvgPage:
    width: float        # viewBox width and height
    height: float
    elements: list      # Element, document order
    loose_texts: list   # Shapes of <text> outside any classed element (LilyPond's titles)


def read_svg_page(path, unit=1.0):
    """Read an engraver's SVG page into classed elements with their shapes.

    A classed element is any node with a class attribute; everything drawn inside it belongs to it.
    """
    root = ET.parse(path).getroot()
    view = [float(v) for v in _NUMBER.findall(root.get("viewBox", ""))]
    if len(view) != 4:
        raise ValueError(f"{path}: SVG without a viewBox")
    elements, loose = [], []

    def walk(node, transform, owner):
        tag = node.tag.replace(SVG_NS, "")
        cls = node.get("class")
        if cls and owner is None:
            owner = Element(cls, dict(node.attrib), [])
            elements.append(owner)
        if tag == "g":
            inner = compose(transform, parse_transform(node.get("transform")))
            for child in node:
                walk(child, inner, owner)
            return
        shape = shape_of(node, transform, unit)
        if shape is None:
            return
        if owner is not None:
            owner.shapes.append(shape)
        elif shape.text is not None:
            loose.append(shape)

    for child in root:
        walk(child, IDENTITY, None)
    return SvgPage(view[2], view[3], elements, loose)
