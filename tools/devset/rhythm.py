"""Rhythm patterns that fill bars exactly, and beams in the groupings each metre allows."""

from dataclasses import dataclass
from fractions import Fraction as F

from music import TRIPLET, base_value, weighted_choice
from score_model import Time

W, H, Q, E, S = F(1), F(1, 2), F(1, 4), F(1, 8), F(1, 16)
DH, DQ, DE = F(3, 4), F(3, 8), F(3, 16)
T8, T4 = F(1, 12), F(1, 6)

TIMES = (Time(2, 4), Time(3, 4), Time(4, 4), Time(6, 8), Time(3, 8), Time(2, 2))


@dataclass
class Beat:
    """One rhythm item before it gets a pitch: duration, rest flag, triplet flag."""

    duration: F
    rest: bool = False
    triplet: bool = False


def _n(*durations):
    return [Beat(d) for d in durations]


def _triplet(value):
    return [Beat(value, triplet=True) for _ in range(3)]


# (weight, items) per role; each list fills exactly one quarter, two quarters or a dotted quarter.
QUARTER_CELLS = {
    "melody": [(8, _n(Q)), (7, _n(E, E)), (1, _n(S, S, S, S)), (1, _n(E, S, S)), (1, _n(S, S, E)),
               (2, _n(DE, S)), (0.5, _n(S, DE)), (1.5, _triplet(T8)), (1, [Beat(E, rest=True), Beat(E)]),
               (1, [Beat(Q, rest=True)])],
    "inner": [(8, _n(Q)), (2, _n(E, E)), (1, [Beat(Q, rest=True)])],
    "bass": [(8, _n(Q)), (3, _n(E, E)), (1, [Beat(E, rest=True), Beat(E)])],
}
HALF_CELLS = {
    "melody": [(4, _n(H)), (3, _n(DQ, E)), (2, _n(E, Q, E)), (1, _triplet(T4)), (1, [Beat(Q), Beat(Q, rest=True)])],
    "inner": [(6, _n(H)), (1, _n(DQ, E))],
    "bass": [(5, _n(H)), (2, _n(DQ, E))],
}
DOTTED_CELLS = {
    "melody": [(4, _n(DQ)), (4, _n(Q, E)), (4, _n(E, E, E)), (2, _n(DE, S, E)), (2, _n(E, S, S, E)),
               (1, _n(E, Q)), (1, [Beat(E, rest=True), Beat(E), Beat(E)])],
    "inner": [(6, _n(DQ)), (3, _n(Q, E))],
    "bass": [(5, _n(DQ)), (3, _n(Q, E)), (1, _n(E, E, E))],
}

# The note that fills a whole bar of each metre (phrase ends and held chords).
BAR_NOTE = {F(2, 4): H, F(3, 4): DH, F(4, 4): W, F(6, 8): DH, F(3, 8): DQ, F(2, 2): W}

BEAM_GROUPINGS = {
    "2/4": [[Q, Q], [H]],
    "3/4": [[Q, Q, Q], [DH]],
    "4/4": [[Q, Q, Q, Q], [H, H]],
    "2/2": [[H, H], [Q, Q, Q, Q]],
    "6/8": [[DQ, DQ]],
    "3/8": [[DQ]],
}


# MuseScore's own beam groups per metre. It reads a note without a beam, and the last note of a beam,
# by these groups, so its scores are beamed by them: every run of beamable notes inside a group.
MUSESCORE_GROUPING = {"2/4": [Q, Q], "3/4": [Q, Q, Q], "4/4": [H, H], "2/2": [H, H], "6/8": [DQ, DQ], "3/8": [DQ]}


def _pick(rng, weighted):
    """Fresh copies of the beats of one cell of (weight, beats) pairs."""
    items = weighted_choice(rng, [(beats, weight) for weight, beats in weighted])
    return [Beat(b.duration, b.rest, b.triplet) for b in items]


def is_compound(time):
    return time.beat_type == 8


def fill_span(rng, span, compound, role):
    """Rhythm items filling `span` exactly, from the cells of the metre."""
    items = []
    left = F(span)
    while left > 0:
        if compound and left >= DQ:
            items += _pick(rng, DOTTED_CELLS[role])
            left -= DQ
        elif not compound and left >= H and rng.random() < 0.4:
            items += _pick(rng, HALF_CELLS[role])
            left -= H
        elif left >= Q:
            items += _pick(rng, QUARTER_CELLS[role])
            left -= Q
        else:
            items.append(Beat(left))
            left = 0
    return items


PHRASE_TAILS = {F(4, 4): H, F(3, 4): H, F(2, 4): Q, F(6, 8): DQ, F(2, 2): H}
TAIL_WITH_REST = {H: (Q, Q), Q: (E, E), DQ: (Q, E)}


def measure_rhythm(rng, length, time, role, phrase_end=False):
    """Rhythm items for one bar of `length`; a phrase end closes on a long note (and sometimes a rest)."""
    compound = is_compound(time)
    if not phrase_end:
        return fill_span(rng, length, compound, role)
    full = BAR_NOTE.get(length)
    if full is not None and rng.random() < 0.35:
        return [Beat(full)]
    tail = PHRASE_TAILS.get(length)
    if tail is None:
        return fill_span(rng, length, compound, role)
    items = fill_span(rng, length - tail, compound, role)
    if rng.random() < 0.3:
        note, rest = TAIL_WITH_REST[tail]
        return items + [Beat(note), Beat(rest, rest=True)]
    return items + [Beat(tail)]


def beam_groups(time, choice):
    """Group boundaries (onsets) of the beam grouping `choice` of a metre (or "musescore" for its own
    groups), ending at the bar length."""
    groupings = BEAM_GROUPINGS[time.name]
    spans = MUSESCORE_GROUPING[time.name] if choice == "musescore" else groupings[choice % len(groupings)]
    bounds, position = [], F(0)
    for span in spans:
        position += span
        bounds.append(position)
    return bounds


def is_beamable(event):
    if event.is_rest or event.grace:
        return False
    return base_value(event.duration, event.tuplet) <= E


def set_beams(events, bounds, measure_length, beat):
    """Beam the notes of one voice (onset order, no grace notes) within each group; never across the bar.

    Level 1 joins each run of eighths and shorter inside a group. A run that crosses a beat inside a
    larger group must start and end on beats (whole beats beamed together, as engravers' own rules
    read them back); otherwise it is split at the beats. Deeper levels join runs of shorter notes within
    it, and a lone short note gets a hook towards its run.
    """
    for event in events:
        event.beams = {}
    start = F(0)
    for end in bounds + [measure_length]:
        group = [e for e in events if e.onset >= start and e.end <= end]
        run = []
        for event in group + [None]:
            if event is not None and is_beamable(event) and (not run or run[-1].end == event.onset):
                run.append(event)
                continue
            for piece in _split_at_beats(run, beat):
                _beam_run(piece)
            run = [event] if event is not None and is_beamable(event) else []
        start = end
        if start >= measure_length:
            break


def _split_at_beats(run, beat):
    if not run:
        return []
    if beat is None:
        return [run]
    whole_beats = run[0].onset % beat == 0 and run[-1].end % beat == 0
    if whole_beats:
        return [run]
    pieces, piece = [], []
    for event in run:
        if piece and event.onset % beat == 0:
            pieces.append(piece)
            piece = []
        piece.append(event)
    pieces.append(piece)
    return pieces


def _beam_run(run):
    if len(run) < 2:
        return
    for level in (1, 2, 3):
        limit = E / (2 ** (level - 1))
        index = 0
        while index < len(run):
            if base_value(run[index].duration, run[index].tuplet) > limit:
                index += 1
                continue
            stop = index
            while stop + 1 < len(run) and base_value(run[stop + 1].duration, run[stop + 1].tuplet) <= limit:
                stop += 1
            if stop > index:
                run[index].beams[level] = "begin"
                for middle in run[index + 1:stop]:
                    middle.beams[level] = "continue"
                run[stop].beams[level] = "end"
            elif level > 1:
                run[index].beams[level] = "forward hook" if index == 0 else "backward hook"
            index = stop + 1


def mark_triplets(events):
    """Set the tuplet start and stop marks on each run of three triplet notes of one voice."""
    count = 0
    for event in events:
        if event.grace or event.tuplet != TRIPLET:
            continue
        event.tuplet_mark = "start" if count % 3 == 0 else ("stop" if count % 3 == 2 else None)
        count += 1
