"""MusicXML (score-partwise 3.1) of a whole score or of the measures of one page.

The whole file carries the planned system and page breaks for the engravers; a page's file holds just that
page's measures with the attributes in force at its start, for the scorer.
"""

import math
from fractions import Fraction as F
from xml.sax.saxutils import escape

from music import note_value

DOCTYPE = ('<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" '
           '"http://www.musicxml.org/dtds/partwise.dtd">')
BAR_STYLES = {"regular": None, "double": "light-light", "final": "light-heavy", "repeat-backward": "light-heavy"}
TEMPO_MARKS = {"Lento": 52, "Adagio": 60, "Andante": 76, "Andantino": 84, "Moderato": 96, "Allegretto": 108,
               "Allegro": 132, "Vivace": 152}


def divisions_for(score):
    """Divisions per quarter note that express every onset and duration of the score as whole numbers."""
    result = 1
    for measure in score.measures:
        for value in [measure.length] + [x for e in measure.events for x in (e.onset, e.duration)] + \
                [d.onset for d in measure.directions] + [c[1] for c in measure.clef_changes]:
            denominator = (F(value) * 4).denominator
            result = result * denominator // math.gcd(result, denominator)
    return result


class _Out:
    def __init__(self):
        self.lines = []
        self.depth = 0

    def line(self, text):
        self.lines.append("  " * self.depth + text)

    def open(self, text):
        self.line(text)
        self.depth += 1

    def close(self, text):
        self.depth -= 1
        self.line(text)


def score_to_musicxml(score, first=0, last=None):
    """The MusicXML text of measures first..last (inclusive; default all) of the score."""
    last = len(score.measures) - 1 if last is None else last
    divisions = divisions_for(score)
    starts_piece = first == 0
    system_starts, page_starts = set(), set()
    for page in score.pages:
        page_starts.add(page[0][0])
        for system in page:
            system_starts.add(system[0])
    out = _Out()
    out.line('<?xml version="1.0" encoding="UTF-8"?>')
    out.line(DOCTYPE)
    out.open('<score-partwise version="3.1">')
    if starts_piece:
        out.open("<work>")
        out.line(f"<work-title>{escape(score.title)}</work-title>")
        out.close("</work>")
    out.open("<identification>")
    if starts_piece:
        out.line(f'<creator type="composer">{escape(score.composer)}</creator>')
    out.open("<encoding>")
    out.line("<software>Quillora devset generator</software>")
    out.close("</encoding>")
    out.close("</identification>")
    _defaults(out, score.style)
    if starts_piece:
        _credits(out, score)
    out.open("<part-list>")
    for number, part in enumerate(score.parts, 1):
        out.open(f'<score-part id="P{number}">')
        hidden = "" if starts_piece else ' print-object="no"'
        out.line(f"<part-name{hidden}>{escape(part.name)}</part-name>")
        out.close("</score-part>")
    out.close("</part-list>")
    for number, part in enumerate(score.parts, 1):
        out.open(f'<part id="P{number}">')
        for index in range(first, last + 1):
            breaks = None
            if index != first:
                breaks = "page" if index in page_starts else ("system" if index in system_starts else None)
            _measure(out, score, part, index, index == first, breaks, divisions, last)
        out.close("</part>")
    out.close("</score-partwise>")
    return "\n".join(out.lines) + "\n"


def _defaults(out, style):
    if style is None:
        return
    width, height = style.paper_mm
    top, bottom, left, right = style.margins_mm
    out.open("<defaults>")
    out.open("<scaling>")
    out.line(f"<millimeters>{style.staff_space_mm * 4:.4f}</millimeters>")
    out.line("<tenths>40</tenths>")
    out.close("</scaling>")
    out.open("<page-layout>")
    out.line(f"<page-height>{style.tenths(height)}</page-height>")
    out.line(f"<page-width>{style.tenths(width)}</page-width>")
    out.open('<page-margins type="both">')
    out.line(f"<left-margin>{style.tenths(left)}</left-margin>")
    out.line(f"<right-margin>{style.tenths(right)}</right-margin>")
    out.line(f"<top-margin>{style.tenths(top)}</top-margin>")
    out.line(f"<bottom-margin>{style.tenths(bottom)}</bottom-margin>")
    out.close("</page-margins>")
    out.close("</page-layout>")
    out.close("</defaults>")


def _credits(out, score):
    style = score.style
    width, height = style.paper_mm if style else (210.0, 297.0)
    top, _, left, right = style.margins_mm if style else (15.0, 15.0, 15.0, 15.0)
    tenths = style.tenths if style else (lambda mm: round(mm * 10 / 1.75, 2))
    title_y = tenths(height - top)
    out.open('<credit page="1">')
    out.line(f'<credit-type>title</credit-type>')
    out.line(f'<credit-words default-x="{tenths(width / 2)}" default-y="{title_y}" justify="center" '
             f'valign="top" font-size="20">{escape(score.title)}</credit-words>')
    out.close("</credit>")
    out.open('<credit page="1">')
    out.line(f'<credit-type>composer</credit-type>')
    out.line(f'<credit-words default-x="{tenths(width - right)}" default-y="{tenths(height - top - 12)}" '
             f'justify="right" valign="top" font-size="11">{escape(score.composer)}</credit-words>')
    out.close("</credit>")


def _measure(out, score, part, index, first_in_file, breaks, divisions, last_index):
    measure = score.measures[index]
    staves = range(part.first_staff, part.first_staff + part.staves)
    implicit = ' implicit="yes"' if measure.pickup else ""
    out.open(f'<measure number="{measure.number}"{implicit}>')
    if breaks == "page":
        out.line('<print new-page="yes"/>')
    elif breaks == "system":
        out.line('<print new-system="yes"/>')
    _left_barline(out, measure)
    _attributes(out, score, part, measure, index, first_in_file, divisions, staves, last_index)
    length = _divs(measure.length, divisions)
    streams = []
    for staff in staves:
        voices = sorted({e.voice for e in measure.staff_events(staff)})
        for position, voice in enumerate(voices):
            streams.append((staff, voice, position == 0))
    for number, (staff, voice, carries_marks) in enumerate(streams):
        events = [e for e in measure.events if e.staff == staff and e.voice == voice]
        _stream(out, score, part, measure, staff, events, carries_marks, divisions)
        if number + 1 < len(streams):
            out.open("<backup>")
            out.line(f"<duration>{length}</duration>")
            out.close("</backup>")
    _right_barline(out, measure)
    out.close("</measure>")


def _divs(value, divisions):
    amount = F(value) * 4 * divisions
    if amount.denominator != 1:
        raise ValueError(f"{value} is not a whole number of divisions ({divisions})")
    return amount.numerator


def _clef(out, clef, number):
    out.open(f'<clef number="{number}">')
    out.line(f"<sign>{clef.sign}</sign>")
    out.line(f"<line>{clef.line}</line>")
    if clef.octave:
        out.line(f"<clef-octave-change>{clef.octave}</clef-octave-change>")
    out.close("</clef>")


def _attributes(out, score, part, measure, index, first_in_file, divisions, staves, last_index):
    show_key = first_in_file or measure.show_key
    show_time = first_in_file or measure.show_time
    clefs = [staff for staff in staves if first_in_file or measure.show_clefs[staff]]
    styles = []
    if measure.multi_rest:
        styles.append((None, f"<multiple-rest>{measure.multi_rest}</multiple-rest>"))
    # A repeated bar is written out with its notes and no <measure-repeat>: neither engraver draws the sign
    # from MusicXML (both write the notes instead), and the truth may hold only what the page shows.
    if not (first_in_file or show_key or show_time or clefs or styles):
        return
    out.open("<attributes>")
    if first_in_file:
        out.line(f"<divisions>{divisions}</divisions>")
    if show_key:
        out.open("<key>")
        out.line(f"<fifths>{measure.key}</fifths>")
        out.close("</key>")
    if show_time:
        symbol = f' symbol="{measure.time.symbol}"' if measure.time.symbol != "normal" else ""
        out.open(f"<time{symbol}>")
        out.line(f"<beats>{measure.time.beats}</beats>")
        out.line(f"<beat-type>{measure.time.beat_type}</beat-type>")
        out.close("</time>")
    if first_in_file and part.staves > 1:
        out.line(f"<staves>{part.staves}</staves>")
    for staff in clefs:
        _clef(out, measure.clefs[staff], staff - part.first_staff + 1)
    for number, text in styles:
        attribute = "" if number is None else f' number="{number}"'
        out.open(f"<measure-style{attribute}>")
        out.line(text)
        out.close("</measure-style>")
    out.close("</attributes>")


def _left_barline(out, measure):
    ending = measure.ending
    starts_ending = ending and ending["type"] in ("start", "start-stop")
    if not (measure.barline_left or starts_ending):
        return
    out.open('<barline location="left">')
    if measure.barline_left == "repeat-forward":
        out.line("<bar-style>heavy-light</bar-style>")
    if starts_ending:
        out.line(f'<ending number="{ending["number"]}" type="start">{ending["number"]}.</ending>')
    if measure.barline_left == "repeat-forward":
        out.line('<repeat direction="forward"/>')
    out.close("</barline>")


def _right_barline(out, measure):
    ending = measure.ending
    stop = None
    if ending and ending["type"] in ("stop", "start-stop"):
        stop = "stop"
    elif ending and ending["type"] == "discontinue":
        stop = "discontinue"
    style = BAR_STYLES[measure.barline_right]
    if style is None and stop is None:
        return
    out.open('<barline location="right">')
    if style:
        out.line(f"<bar-style>{style}</bar-style>")
    if stop:
        out.line(f'<ending number="{ending["number"]}" type="{stop}"/>')
    if measure.barline_right == "repeat-backward":
        out.line('<repeat direction="backward"/>')
    out.close("</barline>")


def _stream(out, score, part, measure, staff, events, carries_marks, divisions):
    """One voice of one staff in onset order; the first voice of a staff also carries its marks."""
    local = staff - part.first_staff + 1
    marks = []
    if carries_marks:
        for clef_staff, onset, clef in measure.clef_changes:
            if clef_staff == staff:
                marks.append((onset, 0, ("clef", clef)))
        for order, direction in enumerate(measure.directions):
            if direction.staff == staff:
                marks.append((direction.onset, 1 + order, ("direction", direction)))
    marks.sort(key=lambda item: (item[0], item[1]))
    cursor = F(0)
    pending = list(marks)
    for event in events:
        while pending and pending[0][0] <= event.onset:
            if pending[0][0] < event.onset:
                raise ValueError(f"a mark at {pending[0][0]} of measure {measure.number} falls between notes")
            _mark(out, pending.pop(0)[2], local)
        if event.onset > cursor:
            out.open("<forward>")
            out.line(f"<duration>{_divs(event.onset - cursor, divisions)}</duration>")
            out.close("</forward>")
            cursor = event.onset
        _note(out, event, local, part, divisions)
        cursor = max(cursor, event.end)
    for onset, _, mark in pending:
        if onset != cursor:
            raise ValueError(f"a mark at {onset} of measure {measure.number} falls between notes")
        _mark(out, mark, local)


def _mark(out, mark, local):
    kind, value = mark
    if kind == "clef":
        out.open("<attributes>")
        _clef(out, value, local)
        out.close("</attributes>")
    else:
        _direction(out, value, local)


def _direction(out, direction, local):
    kind = direction.kind
    placement = "above" if kind in ("tempo", "expression", "octave-shift", "segno", "coda") else "below"
    if kind == "octave-shift" and direction.value == "up":
        placement = "below"
    out.open(f'<direction placement="{placement}">')
    out.open("<direction-type>")
    if kind == "dynamics":
        out.line(f"<dynamics><{direction.value}/></dynamics>")
    elif kind == "wedge":
        out.line(f'<wedge type="{direction.value}" number="{direction.number}"/>')
    elif kind == "pedal":
        out.line(f'<pedal type="{direction.value}" line="no" sign="yes"/>')
    elif kind == "tempo":
        out.line(f'<words font-weight="bold">{escape(direction.value)}</words>')
    elif kind == "expression":
        out.line(f'<words font-style="italic">{escape(direction.value)}</words>')
    elif kind == "octave-shift":
        out.line(f'<octave-shift type="{direction.value}" size="{direction.size}" number="1"/>')
    elif kind in ("segno", "coda"):
        out.line(f"<{kind}/>")
    out.close("</direction-type>")
    out.line(f"<staff>{local}</staff>")
    if kind == "tempo":
        out.line(f'<sound tempo="{TEMPO_MARKS.get(direction.value, 100)}"/>')
    out.close("</direction>")


def _note(out, event, local, part, divisions):
    members = event.pitches or [None]
    for member_index, pitch in enumerate(members):
        out.open("<note>")
        if event.grace:
            out.line('<grace slash="yes"/>')
        if member_index > 0:
            out.line("<chord/>")
        if pitch is None:
            out.line('<rest measure="yes"/>' if event.measure_rest else "<rest/>")
        else:
            out.open("<pitch>")
            out.line(f"<step>{pitch.step}</step>")
            if pitch.alter:
                out.line(f"<alter>{pitch.alter}</alter>")
            out.line(f"<octave>{pitch.octave}</octave>")
            out.close("</pitch>")
        if not event.grace:
            out.line(f"<duration>{_divs(event.duration, divisions)}</duration>")
        if event.tie_stop:
            out.line('<tie type="stop"/>')
        if event.tie_start:
            out.line('<tie type="start"/>')
        out.line(f"<voice>{event.voice}</voice>")
        if event.grace:
            out.line("<type>eighth</type>")
        elif not event.measure_rest:
            value = note_value(event.duration, event.tuplet)
            out.line(f"<type>{value[0]}</type>")
            for _ in range(value[1]):
                out.line("<dot/>")
        if pitch is not None and event.accidentals and event.accidentals[member_index]:
            out.line(f"<accidental>{event.accidentals[member_index]}</accidental>")
        if event.tuplet:
            out.open("<time-modification>")
            out.line(f"<actual-notes>{event.tuplet[0]}</actual-notes>")
            out.line(f"<normal-notes>{event.tuplet[1]}</normal-notes>")
            out.close("</time-modification>")
        if event.stem and pitch is not None:
            out.line(f"<stem>{event.stem}</stem>")
        if part.staves > 1:
            out.line(f"<staff>{local}</staff>")
        if member_index == 0:
            for level in sorted(event.beams):
                out.line(f'<beam number="{level}">{event.beams[level]}</beam>')
        _notations(out, event, member_index == 0)
        if member_index == 0:
            for lyric in event.lyrics:
                out.open(f'<lyric number="{lyric.verse}">')
                out.line(f"<syllabic>{lyric.syllabic}</syllabic>")
                out.line(f"<text>{escape(lyric.text)}</text>")
                if lyric.extend:
                    out.line("<extend/>")
                out.close("</lyric>")
        out.close("</note>")


def _notations(out, event, main):
    items = []
    if event.tie_stop:
        items.append('<tied type="stop"/>')
    if event.tie_start:
        items.append('<tied type="start"/>')
    if main:
        items += [f'<slur type="stop" number="{n}"/>' for n in event.slur_stops]
        items += [f'<slur type="start" number="{n}"/>' for n in event.slur_starts]
        if event.tuplet_mark:
            items.append(f'<tuplet type="{event.tuplet_mark}"/>')
        if event.trill:
            items.append("<ornaments><trill-mark/></ornaments>")
        if event.articulations:
            items.append("<articulations>" + "".join(f"<{a}/>" for a in event.articulations) + "</articulations>")
        if event.fermata:
            items.append('<fermata type="upright"/>')
    if not items:
        return
    out.open("<notations>")
    for item in items:
        out.line(item)
    out.close("</notations>")
