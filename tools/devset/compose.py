"""Random but musical scores from one seed: structure, harmony, voices, marks and the page plan.

`compose_score(seed, options)` is the entry point; every choice comes from `random.Random(seed)`, so the same
seed and options give the same score.
"""

import hashlib
import random
from dataclasses import dataclass
from fractions import Fraction as F

import marks
from harmony import Key, chord_on, phrase_progression
from melody import add_chromatic_neighbours, bass_note, chord_tones_in_range, melody_pitches, nearest, voicing
from music import ACCIDENTAL_NAMES, TRIPLET, key_alter
# PageStyle is imported from here by the engrave helper.
from page_plan import PageStyle, draw_style, plan_pages  # noqa: F401
from rhythm import BAR_NOTE, TIMES, Beat, beam_groups, fill_span, is_compound, mark_triplets, measure_rhythm, \
    set_beams
from score_kinds import KINDS, parts_for_kind
from score_model import Event, Measure, Part, Score, Time

PHRASE_LENGTH = 4


def seed_for(set_seed, ident):
    """A stable 64-bit seed for an id (a score or page id) from the set's seed."""
    return int.from_bytes(hashlib.sha256(f"{set_seed}:{ident}".encode()).digest()[:8], "big")


@dataclass
class Options:
    """Choices forced by the caller; None leaves a choice to the score's random generator."""

    kind: str = None
    fifths: int = None
    time: Time = None
    phrases: int = None
    voices: int = None
    pickup: bool = None
    key_change: bool = None
    time_change: bool = None
    repeats: bool = None
    endings: bool = None
    multi_rest: bool = None
    measure_repeat: bool = None
    clef_change: bool = None
    second_voice: bool = None
    verses: int = None
    max_systems_per_page: int = None
    crop_below_last_system: bool = False
    max_pages: int = None
    beaming: str = "free"  # free | musescore (the groups MuseScore reads beams by)


def _flag(rng, forced, chance):
    return forced if forced is not None else rng.random() < chance


def _time_with_symbol(rng, time):
    if time.name == "4/4" and rng.random() < 0.6:
        return Time(4, 4, "common")
    if time.name == "2/2" and rng.random() < 0.6:
        return Time(2, 2, "cut")
    return Time(time.beats, time.beat_type)


def _pickup_length(rng, time):
    if is_compound(time):
        return F(1, 8)
    if time.name == "4/4" and rng.random() < 0.3:
        return F(1, 2)
    return F(1, 4)


def _other_key(rng, fifths):
    return rng.choice([k for k in range(-7, 8) if k != fifths and abs(k - fifths) <= 7])


def _change_points(rng, phrases, forced, chance):
    """Phrase indices (from 1) where a key or time change starts; `forced` True makes at least one."""
    if phrases < 2 or forced is False:
        return set()
    points = {p for p in range(1, phrases) if rng.random() < chance}
    if forced and not points:
        points.add(rng.randrange(1, phrases))
    return points


def build_structure(rng, options, key, time, phrase_choices=(2, 3, 4, 5, 6)):
    """The measures with numbers, lengths, keys, times, repeats, endings and multi-measure rests.

    Each music measure gets a `phrase`, `position` and `phrase_end` attribute used by the voices.
    """
    phrases = options.phrases or rng.choice(phrase_choices)
    key_changes = _change_points(rng, phrases, options.key_change, 0.45)
    time_changes = _change_points(rng, phrases, options.time_change, 0.2)
    repeat_phrase = rng.randrange(phrases) if _flag(rng, options.repeats, 0.6) else None
    endings = repeat_phrase is not None and _flag(rng, options.endings, 0.75)
    rest_before = rng.randrange(1, phrases) if phrases > 1 and _flag(rng, options.multi_rest, 0.35) else None

    measures = []
    number = 1
    current_key, current_time = key, time

    def add(length, **extra):
        nonlocal number
        measure = Measure(number=str(number), length=length, time=current_time, key=current_key.fifths,
                          clefs=[], **extra)
        measure.key_mode = current_key
        measures.append(measure)
        number += 1
        return measure

    if _flag(rng, options.pickup, 0.4):
        pickup = Measure(number="0", length=_pickup_length(rng, time), time=time, key=key.fifths, clefs=[],
                         pickup=True)
        pickup.key_mode = key
        pickup.phrase, pickup.position, pickup.phrase_end = -1, -1, False
        measures.append(pickup)
    for phrase in range(phrases):
        if phrase == rest_before:
            count = rng.randint(2, 8)
            for index in range(count):
                measure = add(current_time.length, multi_rest=count if index == 0 else 0,
                              in_multi_rest=index > 0)
                measure.phrase, measure.position, measure.phrase_end = None, index, False
        if phrase in key_changes:
            current_key = Key(_other_key(rng, current_key.fifths), rng.random() < 0.4)
        if phrase in time_changes:
            current_time = _time_with_symbol(rng, rng.choice([t for t in TIMES if t.name != current_time.name]))
        first = len(measures)
        for position in range(PHRASE_LENGTH):
            measure = add(current_time.length)
            measure.phrase, measure.position = phrase, position
            measure.phrase_end = position == PHRASE_LENGTH - 1
        if phrase == repeat_phrase:
            if first > 0:
                measures[first].barline_left = "repeat-forward"
            measures[-1].barline_right = "repeat-backward"
            if endings:
                measures[-1].ending = {"number": "1", "type": "start-stop"}
                second = add(current_time.length)
                second.phrase, second.position, second.phrase_end = phrase, PHRASE_LENGTH - 1, True
                second.ending = {"number": "2", "type": "start-stop"}
                second.second_ending = True
    for index, measure in enumerate(measures):
        previous = measures[index - 1] if index else None
        measure.show_key = previous is None or previous.key != measure.key
        measure.show_time = previous is None or previous.time != measure.time
        if previous is not None and measure.show_key and previous.barline_right == "regular":
            previous.barline_right = "double"
    measures[-1].barline_right = "final" if measures[-1].barline_right != "repeat-backward" \
        else "repeat-backward"
    return measures


def plan_harmony(rng, measures):
    """Chords for every music measure, phrase by phrase: one or two chords a bar, cadences at phrase ends."""
    by_phrase = {}
    for measure in measures:
        if measure.multi_rest or measure.in_multi_rest:
            continue
        by_phrase.setdefault(measure.phrase, []).append(measure)
    last_phrase = max(p for p in by_phrase if p is not None)
    for phrase, group in sorted(by_phrase.items(), key=lambda item: item[0]):
        if phrase == -1:
            group[0].harmony = [(F(0), chord_on(group[0].key_mode, 4 if group[0].length < F(1, 4) else 0))]
            continue
        key = group[-1].key_mode
        split = [m.length >= F(1, 2) and rng.random() < 0.4 for m in group]
        count = sum(2 if s else 1 for s in split)
        chords = phrase_progression(rng, key, count, final=phrase == last_phrase)
        position = 0
        for measure, halves in zip(group, split):
            mkey = measure.key_mode
            taken = chords[position:position + (2 if halves else 1)]
            taken = [c if mkey == key else chord_on(mkey, c.degree if isinstance(c.degree, int) else 1)
                     for c in taken]
            measure.harmony = [(F(0), taken[0])]
            if halves:
                measure.harmony.append((measure.length / 2, taken[1]))
            position += 2 if halves else 1


def chord_at(measure, onset):
    chord = measure.harmony[0][1]
    for start, candidate in measure.harmony:
        if start <= onset:
            chord = candidate
    return chord


class VoiceWriter:
    """Writes the events of every voice of every staff, measure by measure."""

    def __init__(self, rng, score, staff_plans, options):
        self.rng = rng
        self.score = score
        self.staff_plans = staff_plans
        self.options = options
        self.passages = {}  # staff -> list of (first measure, mid-measure start, end measure exclusive)
        self.homophonic = score.kind == "choir"
        self.silent = set()  # (staff, measure index) left to a whole-measure rest

    # --- clefs and ranges -------------------------------------------------------------------------------
    def plan_clef_passages(self):
        music = [i for i, m in enumerate(self.score.measures) if self._is_music(m)]
        for staff, plan in enumerate(self.staff_plans):
            instrument = plan.instrument
            if instrument.alt_clef is None or not music:
                continue
            chance = 0.6 if self.score.kind in ("single", "quartet") else 0.3
            if not _flag(self.rng, self.options.clef_change, chance):
                continue
            first = self.rng.choice(music[1:] or music)
            length = self.rng.randint(1, 3)
            end = first + length
            while end < len(self.score.measures) and self.score.measures[end].in_multi_rest:
                end += 1
            mid = self.rng.random() < 0.4 and self.score.measures[first].length >= F(1, 2)
            self.passages.setdefault(staff, []).append((first, mid, min(end, len(self.score.measures))))

    def in_passage(self, staff, index, onset):
        for first, mid, end in self.passages.get(staff, []):
            if first < index < end or (index == first and (not mid or onset >= self.score.measures[first].length / 2)):
                return True
        return False

    def staff_range(self, staff, index, onset):
        instrument = self.staff_plans[staff].instrument
        if self.in_passage(staff, index, onset):
            return instrument.alt_low, instrument.alt_high
        return instrument.low, instrument.high

    def set_clefs(self):
        previous = [plan.instrument.clef for plan in self.staff_plans]
        for index, measure in enumerate(self.score.measures):
            measure.clefs, measure.show_clefs = [], []
            for staff, plan in enumerate(self.staff_plans):
                clef = plan.instrument.alt_clef if self.in_passage(staff, index, F(0)) else plan.instrument.clef
                measure.clefs.append(clef)
                measure.show_clefs.append(index == 0 or clef != previous[staff])
                previous[staff] = clef
                for first, mid, _ in self.passages.get(staff, []):
                    if first == index and mid:
                        measure.clef_changes.append((staff, measure.length / 2, plan.instrument.alt_clef))
                        previous[staff] = plan.instrument.alt_clef

    # --- rhythms and pitches ----------------------------------------------------------------------------
    @staticmethod
    def _is_music(measure):
        return not (measure.multi_rest or measure.in_multi_rest)

    def rhythm(self, staff, measure, index, role):
        split = any(first == index and mid for first, mid, _ in self.passages.get(staff, []))
        if split:
            half = measure.length / 2
            compound = is_compound(measure.time)
            return fill_span(self.rng, half, compound, role) + fill_span(self.rng, half, compound, role)
        return measure_rhythm(self.rng, measure.length, measure.time, role, measure.phrase_end)

    def _events_from(self, staff, voice, measure, items):
        events, onset = [], F(0)
        for item in items:
            events.append(Event(staff, voice, onset, item.duration, tuplet=TRIPLET if item.triplet else None))
            if item.rest:
                events[-1].pitches = []
            onset += item.duration
        return events

    def _strong(self, measure, onset):
        unit = F(3, 8) if is_compound(measure.time) else (F(1, 2) if measure.time.beat_type == 2 else F(1, 4))
        return onset % unit == 0

    def write_line(self, staff, voice, role, measure_items, reference=None):
        """Pitches for one voice's rhythm over the piece; `reference` gives the pitch sounding above."""
        slots, events = [], []
        for index, measure, items in measure_items:
            for event, item in zip(self._events_from(staff, voice, measure, items), items):
                low, high = self.staff_range(staff, index, event.onset)
                slots.append({"rest": item.rest, "chord": chord_at(measure, event.onset),
                              "strong": self._strong(measure, event.onset), "low": low, "high": high,
                              "index": index, "measure": measure})
                events.append((index, event))
        if role == "melody":
            pitches = self._melody(slots)
        elif role == "bass":
            pitches = self._bass(slots)
        else:
            pitches = self._inner(slots, events, reference)
        for (index, event), pitch, slot in zip(events, pitches, slots):
            event.pitches = [] if pitch is None else [pitch]
        return events

    def _melody(self, slots):
        pitches, start = [], 0
        # A melody is pitched in stretches of one range, so a clef passage moves the line with it.
        while start < len(slots):
            end = start
            while end < len(slots) and (slots[end]["low"], slots[end]["high"]) == (slots[start]["low"],
                                                                                   slots[start]["high"]):
                end += 1
            previous = next((p for p in reversed(pitches) if p is not None), None)
            start_midi = None if previous is None else min(max(previous.midi, slots[start]["low"]),
                                                           slots[start]["high"])
            pitches += self._melody_stretch(slots[start:end], start_midi)
            start = end
        return pitches

    def _melody_stretch(self, slots, start_midi):
        low, high = slots[0]["low"], slots[0]["high"]
        key = slots[0]["measure"].key_mode
        result = melody_pitches(self.rng, slots, key, low, high, start_midi)
        return add_chromatic_neighbours(self.rng, result, key.fifths < 0 or (key.fifths == 0 and
                                                                            self.rng.random() < 0.5))

    def _bass(self, slots):
        pitches, previous = [], None
        for slot in slots:
            if slot["rest"]:
                pitches.append(None)
                continue
            low, high = slot["low"], slot["high"]
            target = (low + high) // 2 if previous is None else previous.midi
            if slot["strong"] or previous is None:
                pitch = bass_note(slot["chord"], low, high, target)
            else:
                pitch = nearest(chord_tones_in_range(slot["chord"], low, high), target + self.rng.choice((-4, 4)))
            pitches.append(pitch)
            previous = pitch
        return pitches

    def _inner(self, slots, events, reference):
        pitches, previous = [], None
        for slot, (index, event) in zip(slots, events):
            if slot["rest"]:
                pitches.append(None)
                continue
            low, high = slot["low"], slot["high"]
            above = reference(index, event.onset) if reference else None
            tones = chord_tones_in_range(slot["chord"], low, high)
            below = [p for p in tones if above is None or p.midi < above.midi]
            pool = below or tones
            target = previous.midi if previous is not None else (low + high) // 2
            pitch = nearest(pool, target)
            pitches.append(pitch)
            previous = pitch
        return pitches

    # --- accompaniments -------------------------------------------------------------------------------
    def accompaniment(self, staff, voice, music):
        """Block chords, broken chords or a bass line per phrase, following the harmony."""
        events, previous_low, style = [], None, None
        for index, measure in music:
            if measure.position in (0, -1) or style is None:
                style = self.rng.choice(("chords", "broken", "bass"))
            low, high = self.staff_range(staff, index, F(0))
            target = previous_low if previous_low is not None else low + 5
            if style == "broken" and not self._split(staff, index):
                measure_events = self._broken(staff, voice, measure, index, target)
            else:
                role = "bass" if style == "bass" else "inner"
                items = self.rhythm(staff, measure, index, role)
                if measure.phrase_end and measure.phrase == self.last_phrase and measure.length in BAR_NOTE \
                        and not self._split(staff, index):
                    items = [Beat(BAR_NOTE[measure.length])]
                measure_events = self._events_from(staff, voice, measure, items)
                for event, item in zip(measure_events, items):
                    if item.rest:
                        continue
                    low, high = self.staff_range(staff, index, event.onset)
                    chord = chord_at(measure, event.onset)
                    if style == "bass":
                        event.pitches = [bass_note(chord, low, high, target)]
                        if self.rng.random() < 0.3:
                            octave = event.pitches[0].shifted_octaves(1)
                            if octave.midi <= high:
                                event.pitches.append(octave)
                    else:
                        event.pitches = voicing(chord, low, high, 3, target)
                    target = event.pitches[0].midi
            events += [(index, e) for e in measure_events]
            lows = [e.pitches[0].midi for e in measure_events if e.pitches]
            previous_low = lows[-1] if lows else previous_low
        return events

    def _split(self, staff, index):
        return any(first == index for first, _, _ in self.passages.get(staff, []))

    def _broken(self, staff, voice, measure, index, target):
        events, onset = [], F(0)
        pattern = self.rng.choice(((0, 2, 1, 2), (0, 1, 2, 1), (0, 1, 2)))
        step = F(1, 16) if measure.time.name == "3/8" and self.rng.random() < 0.5 else F(1, 8)
        count = 0
        while onset < measure.length:
            chord = chord_at(measure, onset)
            low, high = self.staff_range(staff, index, onset)
            tones = voicing(chord, low, high, 3, target)
            pitch = tones[pattern[count % len(pattern)] % len(tones)]
            events.append(Event(staff, voice, onset, step, pitches=[pitch]))
            onset += step
            count += 1
        return events

    # --- the whole score --------------------------------------------------------------------------------
    def choose_silences(self, repeats):
        """Bars where a staff rests: a tacet phrase of an inner part, or a bar before a phrase of a solo."""
        measures = self.score.measures
        taken = {(staff, i) for staff, index in repeats for i in (index - 1, index)}
        for staff, plan in enumerate(self.staff_plans):
            if self.score.kind in ("quartet", "ensemble") and plan.role in ("inner", "bass"):
                phrases = {m.phrase for m in measures if self._is_music(m) and m.phrase is not None and m.phrase >= 0}
                for phrase in sorted(phrases):
                    bars = {(staff, i) for i, m in enumerate(measures) if m.phrase == phrase}
                    split = any(self._split(staff, i) for _, i in bars)
                    if self.rng.random() < 0.12 and not bars & taken and not split:
                        self.silent |= bars
            elif self.score.kind == "single":
                for index in range(2, len(measures)):
                    here, before = measures[index], measures[index - 1]
                    if here.position == 0 and self._is_music(here) and self._is_music(before) \
                            and not here.ending and (staff, index) not in taken and self.rng.random() < 0.3:
                        self.silent.add((staff, index))

    def write(self):
        measures = self.score.measures
        self.last_phrase = max((m.phrase for m in measures if m.phrase is not None), default=0)
        music = [(i, m) for i, m in enumerate(measures) if self._is_music(m)]
        soprano_rhythm = {}
        lines = {}
        for staff, plan in enumerate(self.staff_plans):
            voice1, voice2 = plan.voice_numbers
            if plan.role == "accompaniment":
                lines[(staff, voice1)] = self.accompaniment(staff, voice1, music)
            else:
                items = []
                for index, measure in music:
                    if (staff, index) in self.silent:
                        continue
                    if self.homophonic and soprano_rhythm.get(index) and not self._split(staff, index):
                        rhythm = [Beat(b.duration, b.rest, b.triplet) for b in soprano_rhythm[index]]
                    else:
                        rhythm = self.rhythm(staff, measure, index, plan.role)
                    if staff == 0:
                        soprano_rhythm[index] = rhythm
                    items.append((index, measure, rhythm))
                reference = self._reference_above(lines, staff)
                lines[(staff, voice1)] = self.write_line(staff, voice1, plan.role, items, reference)
            second = plan.second_voice
            if second is None and plan.role in ("melody", "inner") and plan.instrument.name in ("Piano", "Violin",
                                                                                               "Flute", "Oboe"):
                if _flag(self.rng, self.options.second_voice, 0.35 if plan.role == "melody" else 0.0):
                    second = "inner"
            if second:
                items = []
                phrases = {m.phrase for _, m in music}
                chosen = phrases if plan.second_voice else {self.rng.choice(sorted(p for p in phrases
                                                                                   if p is not None))}
                for index, measure in music:
                    if measure.phrase not in chosen or (staff, index) in self.silent:
                        continue
                    if self.homophonic and not self._split(staff, index):
                        rhythm = [Beat(b.duration, b.rest, b.triplet) for b in soprano_rhythm[index]]
                    else:
                        rhythm = self.rhythm(staff, measure, index, second if second != "bass" else "bass")
                    items.append((index, measure, rhythm))
                reference = self._reference_voice(lines[(staff, voice1)])
                lines[(staff, voice2)] = self.write_line(staff, voice2, "inner" if second == "inner" else "bass",
                                                         items, reference)
                for index, event in lines[(staff, voice2)]:
                    event.stem = "down"
                voice2_measures = {index for index, _ in lines[(staff, voice2)]}
                for index, event in lines[(staff, voice1)]:
                    if index in voice2_measures:
                        event.stem = "up"
        for (staff, voice), events in sorted(lines.items()):
            self._tie_line(events)
            for index, event in events:
                measures[index].events.append(event)
        self._fill_rests()
        for measure in measures:
            measure.events.sort(key=event_order)

    def _reference_above(self, lines, staff):
        above = [events for (s, v), events in lines.items() if s == staff - 1]
        if not above:
            return None
        return self._reference_voice(max(above, key=len))

    @staticmethod
    def _reference_voice(events):
        by_measure = {}
        for index, event in events:
            by_measure.setdefault(index, []).append(event)

        def sounding(index, onset):
            best = None
            for event in by_measure.get(index, []):
                if event.onset <= onset and event.pitches:
                    best = event.pitches[0]
            return best
        return sounding

    def _tie_line(self, events):
        """Tie now and then a note to the next one on a beat, also across a barline, repeating its pitch."""
        for (index_a, a), (index_b, b) in zip(events, events[1:]):
            if not a.pitches or not b.pitches or a.tuplet or b.tuplet or a.grace or b.grace:
                continue
            measure_b = self.score.measures[index_b]
            across = index_b == index_a + 1 and b.onset == 0 and a.end == self.score.measures[index_a].length
            on_beat = index_b == index_a and self._strong(measure_b, b.onset)
            if not (across or on_beat) or measure_b.key != self.score.measures[index_a].key:
                continue
            if self.in_passage(a.staff, index_a, a.onset) != self.in_passage(b.staff, index_b, b.onset):
                continue
            if self.rng.random() < (0.12 if across else 0.06):
                b.pitches = list(a.pitches)
                a.tie_start = b.tie_stop = True

    def _fill_rests(self):
        """A staff without a note in a measure gets a whole-measure rest."""
        for measure in self.score.measures:
            for staff, plan in enumerate(self.staff_plans):
                if not measure.staff_events(staff):
                    measure.events.append(Event(staff, plan.voice_numbers[0], F(0), measure.length,
                                                measure_rest=True))


def event_order(event):
    """Staff, onset, grace notes before their main note, then voice."""
    return (event.staff, event.onset, 0 if event.grace else 1, event.voice)


def set_accidentals(score):
    """The accidental shown on each note: where its alteration differs from the one in force in the bar."""
    for measure in score.measures:
        for staff in range(score.staff_count):
            state = {}
            for event in sorted(measure.staff_events(staff), key=lambda e: (e.onset, 0 if e.grace else 1, e.voice)):
                event.accidentals = []
                for pitch in event.pitches:
                    slot = (pitch.letter, pitch.octave)
                    in_force = state.get(slot, key_alter(measure.key, pitch.letter))
                    shown = None
                    if pitch.alter != in_force and not (event.tie_stop and not event.grace):
                        shown = ACCIDENTAL_NAMES[pitch.alter]
                    state[slot] = pitch.alter
                    event.accidentals.append(shown)


def set_beams_and_tuplets(score, rng):
    """Beams in a grouping the metre allows, drawn per bar; MuseScore's scores take its own groups."""
    for measure in score.measures:
        choice = rng.randrange(2)
        if score.beaming == "musescore":
            choice = "musescore"
        bounds = beam_groups(measure.time, choice)
        beat = F(3, 8) if is_compound(measure.time) else F(1, 4)
        voices = {(e.staff, e.voice) for e in measure.events}
        for staff, voice in sorted(voices):
            events = [e for e in measure.events if e.staff == staff and e.voice == voice and not e.grace]
            set_beams(events, bounds, measure.length, None if choice == "musescore" else beat)
            mark_triplets(events)


def _title(rng):
    first = ("Evening", "Little", "Autumn", "Quiet", "Morning", "Winter", "Country", "River", "Garden", "Northern")
    second = ("Song", "March", "Dance", "Study", "Air", "Canon", "Waltz", "Chorale", "Prelude", "Ballad")
    return f"{rng.choice(first)} {rng.choice(second)} No. {rng.randint(1, 24)}"


def _composer(rng):
    syllables = ("ka", "lo", "mer", "vi", "ten", "sa", "ro", "bel", "di", "na", "gor", "li")
    surname = "".join(rng.choice(syllables) for _ in range(rng.randint(2, 3))).capitalize()
    return f"{rng.choice('ABDEGHJKLMNPRST')}. {surname}"


def options_for_index(index):
    """Kind, key and metre of the score at `index` of a split, cycled so that every one of them recurs
    evenly over the split; the rest is left to the score's seed."""
    return Options(kind=KINDS[index % len(KINDS)], fifths=(index * 8) % 15 - 7,
                   time=TIMES[(index + index // len(KINDS)) % len(TIMES)], max_pages=3)


def compose_score(seed, options=None, shrink=0):
    """A whole score from `seed`: content, marks, spelling and page plan (`shrink` > 0 plans tighter pages)."""
    options = options or Options()
    rng = random.Random(seed)
    kind = options.kind or rng.choice(KINDS)
    fifths = options.fifths if options.fifths is not None else rng.randint(-7, 7)
    key = Key(fifths, rng.random() < 0.4)
    time = _time_with_symbol(rng, options.time or rng.choice(TIMES))
    part_plans = parts_for_kind(rng, kind, options.voices)
    staff_plans = [staff for part in part_plans for staff in part.staves]
    parts, first = [], 0
    for plan in part_plans:
        parts.append(Part(plan.name, len(plan.staves), first, plan.abbreviation))
        first += len(plan.staves)
    score = Score(seed=seed, kind=kind, title=_title(rng), composer=_composer(rng), parts=parts,
                  staff_plans=staff_plans)
    score.beaming = options.beaming
    score.style = draw_style(rng)
    score.style.crop_below_last_system = options.crop_below_last_system
    large = score.staff_count >= 4
    phrase_choices = (2, 3) if large else ((3, 4, 6) if kind == "single" else (2, 3, 4))
    score.measures = build_structure(rng, options, key, time, phrase_choices)
    writer = VoiceWriter(rng, score, staff_plans, options)
    writer.plan_clef_passages()
    writer.set_clefs()
    plan_harmony(rng, score.measures)
    repeats = marks.choose_measure_repeats(rng, score, staff_plans, writer, options)
    writer.choose_silences(repeats)
    writer.write()
    marks.copy_measure_repeats(score, repeats)
    marks.add_grace_notes(rng, score, staff_plans)
    marks.add_lyrics(rng, score, staff_plans, options.verses)
    set_accidentals(score)
    set_beams_and_tuplets(score, rng)
    score.pages = plan_pages(score, score.style, shrink, options.max_systems_per_page)
    if options.max_pages and len(score.pages) > options.max_pages:
        marks.cut_to_pages(score, options.max_pages)
    score.style.planned_pages = len(score.pages)
    score.style.systems_per_page = [len(page) for page in score.pages]
    decor = random.Random(seed_for(seed, f"marks:{shrink}"))
    marks.add_marks(decor, score, staff_plans, writer)
    set_accidentals(score)
    for measure in score.measures:
        measure.events.sort(key=event_order)
    return score
