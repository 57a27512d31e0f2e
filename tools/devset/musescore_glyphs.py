"""Naming MuseScore's glyphs: which note head, rest, accidental, clef or sign a path draws.

MuseScore's SVG says an element is a "Note" or a "Rest" but not which one. A glyph drawn in one
font at one staff size has the same outline wherever it stands, so we engrave a small calibration
score in the page's own style, whose glyphs we know in order, and name the page's glyphs by their
outline signatures (svg_geometry.outline_signature).
"""

from pathlib import Path

import musescore_run
import svg_boxes
import svg_geometry
from tool_run import run_tool

# One staff per row; each entry: (class, kind) in left-to-right order on that staff.
_NOTE = '<note><pitch><step>{step}</step>{alter}<octave>{octave}</octave></pitch><duration>{dur}</duration>' \
        '<voice>1</voice><type>{type}</type>{accidental}{notations}</note>'
_REST = '<note><rest/><duration>{dur}</duration><voice>1</voice><type>{type}</type></note>'
_MEASURE_REST = '<note><rest measure="yes"/><duration>{dur}</duration><voice>1</voice></note>'


def _note(step, octave, dur, kind, alter=None, accidental=None, notations=""):
    return _NOTE.format(step=step, octave=octave, dur=dur, type=kind,
                        alter=f"<alter>{alter}</alter>" if alter is not None else "",
                        accidental=f"<accidental>{accidental}</accidental>" if accidental else "",
                        notations=f"<notations>{notations}</notations>" if notations else "")


def _rest(dur, kind):
    return _REST.format(dur=dur, type=kind)


def calibration_score():
    """(MusicXML text, {class: [kind, ...] left to right per staff, staves top to bottom})."""
    d = 8  # divisions of a quarter
    staff1 = [
        '<attributes><divisions>8</divisions><key><fifths>0</fifths></key>'
        '<time symbol="common"><beats>4</beats><beat-type>4</beat-type></time>'
        '<clef><sign>G</sign><line>2</line></clef></attributes>'
        + _note("C", 5, 4 * d, "whole"),
        _note("C", 5, 2 * d, "half") + _rest(2 * d, "half"),
        _note("C", 5, d, "quarter", 1, "sharp") + _note("B", 4, d, "quarter", -1, "flat")
        + _note("B", 4, d, "quarter", None, "natural") + _rest(d, "quarter"),
        _note("C", 5, d, "quarter", 2, "double-sharp") + _note("E", 5, d, "quarter", -2, "flat-flat")
        + _rest(d // 2, "eighth") + _rest(d // 4, "16th") + _rest(d // 8, "32nd") + _rest(d // 8, "32nd")
        + _rest(d, "quarter"),
        _MEASURE_REST.format(dur=4 * d),
        '<attributes><time symbol="cut"><beats>2</beats><beat-type>2</beat-type></time></attributes>'
        '<direction placement="above"><direction-type><segno/></direction-type></direction>'
        # Articulations below a note (stem up) and above one (stem down): some fonts draw them apart.
        + _note("A", 4, d, "quarter", notations="<articulations><staccato/></articulations>")
        + _note("A", 4, d, "quarter", notations="<articulations><accent/></articulations>")
        + _note("E", 5, d, "quarter", notations="<articulations><staccato/></articulations>")
        + _note("E", 5, d, "quarter", notations="<articulations><accent/></articulations>"),
        '<direction placement="above"><direction-type><coda/></direction-type></direction>'
        '<direction placement="below"><direction-type><pedal type="start" line="no"/></direction-type></direction>'
        + _note("A", 4, 2 * d, "half", notations="<ornaments><trill-mark/></ornaments>")
        + '<direction placement="below"><direction-type><pedal type="stop" line="no"/></direction-type></direction>'
        + '<attributes><clef><sign>F</sign><line>4</line></clef></attributes>' + _note("C", 3, d, "quarter")
        + '<attributes><clef><sign>C</sign><line>3</line></clef></attributes>' + _note("C", 4, d, "quarter"),
        '<attributes><clef><sign>G</sign><line>2</line></clef></attributes>' + _note("G", 4, 4 * d, "whole"),
    ]
    expected = {
        "Note": ["notehead-whole", "notehead-open"] + ["notehead-solid"] * 9
                + ["notehead-open", "notehead-solid", "notehead-solid", "notehead-whole"],
        "Rest": ["rest-half", "rest-quarter", "rest-8th", "rest-16th", "rest-32nd", "rest-32nd", "rest-quarter",
                 "rest-whole"],
        "Accidental": ["accidental-sharp", "accidental-flat", "accidental-natural", "accidental-double-sharp",
                       "accidental-double-flat"],
        "Clef": ["clef-G", "clef-F", "clef-C", "clef-G", "clef-F", "clef-C"],
        "TimeSig": ["time-common", "time-cut"],
        "Articulation": ["staccato", "accent", "staccato", "accent", "trill"],
        "Symbol": ["pedal-start", "pedal-stop"],
        "Marker": ["segno", "coda"],
    }
    measures = "\n".join(f'<measure number="{i + 1}">{body}</measure>' for i, body in enumerate(staff1))
    rests = "\n".join(f'<measure number="{i + 1}">{_MEASURE_REST.format(dur=4 * d)}</measure>'
                      for i in range(len(staff1)))
    staff2 = rests.replace('<measure number="1">', '<measure number="1"><attributes><divisions>8</divisions>'
                           '<clef><sign>F</sign><line>4</line></clef></attributes>', 1)
    staff3 = rests.replace('<measure number="1">', '<measure number="1"><attributes><divisions>8</divisions>'
                           '<clef><sign>C</sign><line>3</line></clef></attributes>', 1)
    parts = "".join(f'<score-part id="P{i}"><part-name>S{i}</part-name></score-part>' for i in (1, 2, 3))
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n<score-partwise version="3.1">\n'
            f'<part-list>{parts}</part-list>\n'
            f'<part id="P1">{measures}</part>\n<part id="P2">{staff2}</part>\n<part id="P3">{staff3}</part>\n'
            '</score-partwise>\n')
    return text, expected


class GlyphTable:
    """Kinds of glyph outlines per MuseScore class, matched within a tolerance."""

    def __init__(self):
        self.entries = {}    # class -> [(signature, kind)]

    def add(self, cls, signature, kind):
        known = self.kind_of(cls, signature)
        if known is None:
            self.entries.setdefault(cls, []).append((signature, kind))
        elif known != kind:
            # Whole and half rests are one rectangle; where it stands tells them apart.
            for i, (sig, k) in enumerate(self.entries[cls]):
                if svg_geometry.glyphs_match(sig, signature):
                    self.entries[cls][i] = (sig, AMBIGUOUS_REST if "rest" in kind else k)

    def kind_of(self, cls, signature):
        if signature is None:
            return None
        for sig, kind in self.entries.get(cls, []):
            if svg_geometry.glyphs_match(sig, signature):
                return kind
        return None

    def classes(self):
        return set(self.entries)


AMBIGUOUS_REST = svg_boxes.AMBIGUOUS_REST


def glyph_table(svg_path, expected):
    """The GlyphTable of the calibration page; classes whose count of glyphs differs from the
    expected one are left out (their elements then get no kind, or one from their shape)."""
    table = GlyphTable()
    page = svg_geometry.read_svg_page(svg_path)
    staves = svg_boxes.staves_of(page.elements)
    if not staves:
        return table
    page = svg_geometry.read_svg_page(svg_path, staves[0].space)
    by_class = {}
    for element in page.elements:
        if element.cls not in expected:
            continue
        for shape in element.shapes:
            cy = (shape.box[1] + shape.box[3]) / 2
            staff = min(range(len(staves)), key=lambda i: abs((staves[i].lines[0] + staves[i].lines[4]) / 2 - cy))
            by_class.setdefault(element.cls, []).append((staff, shape.box[0], shape.signature))
    for cls, kinds in expected.items():
        # Staff 1 holds every glyph (clefs: G, then F, C and G changes) but the full-size F and C
        # clefs of the other two staves.
        glyphs = sorted((g for g in by_class.get(cls, []) if g[0] == 0 or cls == "Clef"), key=lambda g: g[:2])
        if len(glyphs) != len(kinds):
            continue
        for (_, _, signature), kind in zip(glyphs, kinds):
            table.add(cls, signature, kind)
            if cls == "Accidental" and kind in ("accidental-sharp", "accidental-flat", "accidental-natural"):
                # Key signatures draw the same accidental glyphs.
                table.add("KeySig", signature, kind.replace("accidental-", "key-"))
    return table


def calibrate(work, style, timeout):
    """(glyph table, warning or None) for the page style: the calibration score engraved in that
    style on a wide page, so it fits on one system."""
    work = Path(work)
    folder = work / "calibration"
    folder.mkdir(exist_ok=True)
    for old in folder.glob("calibration*.svg"):
        old.unlink()
    text, expected = calibration_score()
    source = folder / "calibration.musicxml"
    source.write_text(text, "utf-8")
    score, reason = musescore_run.musescore_import(source, folder, "calibration", style, timeout, page_width_in=40.0)
    if score is None:
        return GlyphTable(), f"glyph calibration failed: {reason}"
    command, env = musescore_run.musescore_command(work)
    run = run_tool(command + ["-o", str(folder / "calibration.svg"), str(score)], timeout, env=env)
    pages = sorted(folder.glob("calibration*.svg"))
    if not run.ok or not pages:
        return GlyphTable(), f"glyph calibration failed: {run.reason or 'no page'}"
    table = glyph_table(pages[0], expected)
    missing = sorted(set(expected) - table.classes())
    return table, (f"glyph calibration incomplete for {', '.join(missing)}" if missing else None)
