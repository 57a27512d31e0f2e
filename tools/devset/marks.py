"""Everything placed on the notes after the voices are written: grace notes, lyrics, measure repeats,
dynamics, hairpins, slurs, texts, pedals, ornaments, articulations, segno and coda, and octave lines."""

import copy
from fractions import Fraction as F

from music import key_alter, pitch_from_diatonic
from score_model import Direction, Event, Hairpin, Lyric, OctaveLine, Slur, TREBLE

DYNAMICS = ("pp", "p", "mp", "mf", "f", "ff", "sfz", "fp")
TEMPI = ("Allegro", "Andante", "Moderato", "Adagio", "Allegretto", "Lento", "Vivace", "Andantino")
EXPRESSIONS = ("dolce", "espress.", "cantabile", "legato", "poco rit.", "a tempo", "sempre", "leggiero")
CONSONANTS = "bdfgklmnprstv"
VOWELS = "aeiou"


def is_music(measure):
    return not (measure.multi_rest or measure.in_multi_rest)


def cut_ties_at_barline(before, after, staff=None):
    """Remove the ties from the bar `before` into the bar `after` (of one staff, or of all); ties inside
    either bar stay."""
    if before is not None:
        for event in before.events:
            if (staff is None or event.staff == staff) and event.end == before.length:
                event.tie_start = False
    if after is not None:
        for event in after.events:
            if (staff is None or event.staff == staff) and event.onset == 0:
                event.tie_stop = False


def choose_measure_repeats(rng, score, staff_plans, writer, options):
    """Pick measures whose accompaniment repeats the bar before; they share its harmony."""
    staves = [s for s, plan in enumerate(staff_plans)
              if plan.role in ("accompaniment", "bass") or score.kind == "single"]
    staves = [s for s in staves if not staff_plans[s].lyrics]
    chance = 0.35 if options.measure_repeat is None else (1.0 if options.measure_repeat else 0.0)
    if not staves or rng.random() >= chance:
        return []
    staff = rng.choice(staves)
    measures = score.measures
    candidates = []
    for index in range(1, len(measures)):
        here, before = measures[index], measures[index - 1]
        if not (is_music(here) and is_music(before)) or here.position not in (1, 2) or before.pickup:
            continue
        if here.ending or before.ending or here.length != before.length or here.key != before.key:
            continue
        if any(writer.in_passage(staff, i, F(0)) or writer._split(staff, i) for i in (index - 1, index)):
            continue
        if here.clefs[staff] != before.clefs[staff] or here.show_clefs[staff]:
            continue
        candidates.append(index)
    chosen = []
    for index in rng.sample(candidates, min(len(candidates), rng.randint(1, 3))):
        if index - 1 in chosen or index + 1 in chosen:
            continue
        chosen.append(index)
        measures[index].harmony = list(measures[index - 1].harmony)
    return [(staff, index) for index in sorted(chosen)]


def copy_measure_repeats(score, repeats):
    """Write the repeated bar's notes out in the repeating measure and mark its measure-repeat sign."""
    measures = score.measures
    for staff, index in repeats:
        here, before = measures[index], measures[index - 1]
        cut_ties_at_barline(before, here, staff)
        cut_ties_at_barline(here, measures[index + 1] if index + 1 < len(measures) else None, staff)
        copies = []
        for event in before.staff_events(staff):
            clone = copy.copy(event)
            clone.pitches = list(event.pitches)
            clone.tie_start = event.tie_start and event.end < before.length
            clone.tie_stop = event.tie_stop and event.onset > 0
            clone.lyrics, clone.articulations, clone.slur_starts, clone.slur_stops = [], [], [], []
            clone.beams = dict(event.beams)
            clone.trill = clone.fermata = False
            copies.append(clone)
        here.events = [e for e in here.events if e.staff != staff] + copies
        here.measure_repeat_staves.append(staff)


def repeats_on(measure, staff):
    return staff in measure.measure_repeat_staves


def add_grace_notes(rng, score, staff_plans):
    """A grace note a step above now and then before a melody note."""
    for staff, plan in enumerate(staff_plans):
        if plan.role != "melody":
            continue
        for measure in score.measures:
            if not is_music(measure) or repeats_on(measure, staff):
                continue
            for event in list(measure.staff_events(staff)):
                if event.voice != plan.voice_numbers[0] or not event.pitches or event.tie_stop or event.tuplet:
                    continue
                if rng.random() >= 0.06:
                    continue
                top = event.pitches[-1]
                above = top.diatonic + 1
                grace = pitch_from_diatonic(above, key_alter(measure.key, above % 7))
                measure.events.append(Event(staff, event.voice, event.onset, F(0), pitches=[grace], grace=True,
                                            stem=event.stem))


def _syllable(rng):
    text = rng.choice(CONSONANTS) + rng.choice(VOWELS)
    if rng.random() < 0.2:
        text += rng.choice("nrl")
    return text


def add_lyrics(rng, score, staff_plans, verses=None):
    """Words of one or two verses under the voice's notes, with hyphens, melismas and extenders."""
    for staff, plan in enumerate(staff_plans):
        if not plan.lyrics:
            continue
        verse_count = verses or (2 if rng.random() < 0.5 else 1)
        runs, run = [], []
        for measure in score.measures:
            for event in sorted(measure.staff_events(staff), key=lambda e: e.onset):
                if event.voice != plan.voice_numbers[0] or event.grace:
                    continue
                if not event.pitches:
                    if run:
                        runs.append(run)
                    run = []
                elif not event.tie_stop:
                    run.append(event)
        if run:
            runs.append(run)
        for run in runs:
            _lay_words(rng, run, verse_count)


def _lay_words(rng, notes, verse_count):
    index = 0
    while index < len(notes):
        length = min(rng.choice((1, 1, 2, 2, 3)), len(notes) - index)
        syllabics = ["single"] if length == 1 else ["begin"] + ["middle"] * (length - 2) + ["end"]
        melisma = 0
        if index + length + 1 < len(notes) and rng.random() < 0.2:
            melisma = rng.randint(1, 2)
        for offset, syllabic in enumerate(syllabics):
            last = offset == length - 1
            for verse in range(1, verse_count + 1):
                notes[index + offset].lyrics.append(Lyric(verse, _syllable(rng), syllabic,
                                                          extend=last and melisma > 0))
        index += length + melisma


def cut_to_pages(score, count):
    """Keep the first `count` pages of the plan (used for short fixture pages)."""
    score.pages = score.pages[:count]
    last = score.pages[-1][-1][-1]
    score.measures = score.measures[:last + 1]
    cut_ties_at_barline(score.measures[-1], None)
    if score.measures[-1].barline_right == "regular":
        score.measures[-1].barline_right = "final"


def page_map(score):
    page_of = {}
    for page_index, page in enumerate(score.pages):
        for system in page:
            for index in system:
                page_of[index] = page_index
    return page_of


def voice_line(score, staff, voice):
    """(measure index, event) of one voice in order, without grace notes."""
    line = []
    for index, measure in enumerate(score.measures):
        for event in sorted(measure.staff_events(staff), key=lambda e: e.onset):
            if event.voice == voice and not event.grace:
                line.append((index, event))
    return line


def add_marks(rng, score, staff_plans, writer):
    page_of = page_map(score)
    _clear_ties_across_pages(score, page_of)
    melody_staves = [s for s, plan in enumerate(staff_plans) if plan.role == "melody"] or [0]
    part_staves = [part.first_staff for part in score.parts]
    _dynamics_and_hairpins(rng, score, staff_plans, part_staves, melody_staves, page_of)
    _slurs(rng, score, staff_plans, page_of)
    _texts(rng, score, melody_staves)
    _pedals(rng, score, staff_plans)
    _ornaments(rng, score, staff_plans, melody_staves)
    _segno_coda(rng, score)
    _octave_lines(rng, score, staff_plans, writer, page_of)


def _clear_ties_across_pages(score, page_of):
    for index in range(len(score.measures) - 1):
        if page_of.get(index) != page_of.get(index + 1):
            cut_ties_at_barline(score.measures[index], score.measures[index + 1])


def _phrase_starts(score):
    return [i for i, m in enumerate(score.measures) if is_music(m) and (m.position == 0 or i == 0)]


def _onsets(measure, staff, voice):
    return sorted({e.onset for e in measure.staff_events(staff) if e.voice == voice and not e.grace})


def _dynamics_and_hairpins(rng, score, staff_plans, part_staves, melody_staves, page_of):
    for staff in part_staves:
        voice = staff_plans[staff].voice_numbers[0]
        chance = 0.8 if staff in melody_staves else 0.45
        busy = set()
        free_from = 0  # hairpins of one staff never overlap (they share a number)
        for index in _phrase_starts(score):
            measure = score.measures[index]
            if rng.random() < chance and not repeats_on(measure, staff):
                measure.directions.append(Direction(staff, F(0), "dynamics", rng.choice(DYNAMICS)))
                busy.add((index, F(0)))
            stop_index = index + rng.randint(1, 2)
            if rng.random() >= chance * 0.8 or stop_index >= len(score.measures) or index < free_from:
                continue
            span = range(index, stop_index + 1)
            if any(not is_music(score.measures[i]) or page_of.get(i) != page_of.get(index) for i in span):
                continue
            start_onsets = [o for o in _onsets(measure, staff, voice) if o > 0] or [F(0)]
            start = rng.choice(start_onsets)
            # A hairpin ends at a note after the bar's first: engravers read a stop on a barline as the
            # end of the bar before, so that place would be written back in another measure.
            stop_onsets = [o for o in _onsets(score.measures[stop_index], staff, voice) if o > 0]
            if not stop_onsets:
                continue
            stop = rng.choice(stop_onsets)
            kind = rng.choice(("crescendo", "diminuendo"))
            number = 1
            measure.directions.append(Direction(staff, start, "wedge", kind, number))
            score.measures[stop_index].directions.append(Direction(staff, stop, "wedge", "stop", number))
            score.hairpins.append(Hairpin(kind, staff, (index, start), (stop_index, stop)))
            free_from = stop_index + 1
            if rng.random() < 0.6 and (stop_index, stop) not in busy:
                score.measures[stop_index].directions.append(Direction(staff, stop, "dynamics",
                                                                       rng.choice(DYNAMICS[:6])))
                busy.add((stop_index, stop))


def _slurs(rng, score, staff_plans, page_of):
    for staff, plan in enumerate(staff_plans):
        if plan.role == "accompaniment":
            continue
        part = score.part_of_staff(staff)
        for voice_index, voice in enumerate(plan.voice_numbers):
            number = 1 + (staff - part.first_staff) * 2 + voice_index
            line = voice_line(score, staff, voice)
            chance = 0.18 if voice_index == 0 else 0.08
            position = 0
            while position < len(line):
                index, event = line[position]
                if not event.pitches or repeats_on(score.measures[index], staff) or rng.random() >= chance:
                    position += 1
                    continue
                length = rng.randint(2, 6)
                end = position
                while end + 1 < len(line) and end - position + 1 < length:
                    next_index, next_event = line[end + 1]
                    if not next_event.pitches or page_of.get(next_index) != page_of.get(index) \
                            or repeats_on(score.measures[next_index], staff):
                        break
                    end += 1
                if end > position:
                    stop_index, stop_event = line[end]
                    event.slur_starts.append(number)
                    stop_event.slur_stops.append(number)
                    score.slurs.append(Slur(event, stop_event, number, index, stop_index))
                position = end + 1


def _texts(rng, score, melody_staves):
    score.tempo = rng.choice(TEMPI)
    score.measures[0].directions.append(Direction(0, F(0), "tempo", score.tempo))
    for index in _phrase_starts(score)[1:]:
        if rng.random() < 0.3:
            staff = rng.choice(melody_staves)
            score.measures[index].directions.append(Direction(staff, F(0), "expression", rng.choice(EXPRESSIONS)))


def _pedals(rng, score, staff_plans):
    for staff, plan in enumerate(staff_plans):
        if plan.instrument.name != "Piano" or plan.role != "accompaniment":
            continue
        pedalling = False
        for index, measure in enumerate(score.measures):
            if not is_music(measure):
                continue
            if measure.position in (0, -1):
                pedalling = rng.random() < 0.5
            onsets = _onsets(measure, staff, plan.voice_numbers[0])
            if not pedalling or len(onsets) < 2 or repeats_on(measure, staff):
                continue
            measure.directions.append(Direction(staff, F(0), "pedal", "start"))
            measure.directions.append(Direction(staff, onsets[-1], "pedal", "stop"))


def _ornaments(rng, score, staff_plans, melody_staves):
    last = len(score.measures) - 1
    for staff, plan in enumerate(staff_plans):
        voice = plan.voice_numbers[0]
        melody = staff in melody_staves
        staccato_phrase = False
        for index, measure in enumerate(score.measures):
            if not is_music(measure) or repeats_on(measure, staff):
                continue
            if measure.position in (0, -1):
                staccato_phrase = melody and rng.random() < 0.35
            events = [e for e in measure.staff_events(staff) if e.voice == voice and not e.grace]
            for event in events:
                if not event.pitches:
                    continue
                if staccato_phrase and event.duration <= F(1, 8) and not event.tie_start:
                    event.articulations.append("staccato")
                elif event.onset == 0 and rng.random() < 0.1:
                    event.articulations.append("accent")
                if melody and event.duration >= F(1, 4) and not event.tie_stop and rng.random() < 0.06:
                    event.trill = True
            if events and (index == last or (melody and measure.phrase_end and rng.random() < 0.15)):
                events[-1].fermata = True


def _segno_coda(rng, score):
    starts = [i for i in _phrase_starts(score) if i > 0]
    if len(starts) >= 2 and rng.random() < 0.3:
        segno, coda = sorted(rng.sample(starts, 2))
        score.measures[segno].directions.append(Direction(0, F(0), "segno"))
        score.measures[coda].directions.append(Direction(0, F(0), "coda"))


def _octave_lines(rng, score, staff_plans, writer, page_of):
    """An 8va line over a high passage (8vb in a piano's left hand): the notes sound an octave off."""
    for staff, plan in enumerate(staff_plans):
        left_hand = plan.instrument.name == "Piano" and plan.role == "accompaniment"
        treble_melody = plan.instrument.clef == TREBLE and plan.role == "melody"
        if not (left_hand or treble_melody) or rng.random() >= 0.6:
            continue
        shift = -1 if left_hand else 1
        candidates = []
        for index, measure in enumerate(score.measures):
            span = [index] if rng.random() < 0.5 else [index, index + 1]
            if span[-1] >= len(score.measures):
                continue
            if all(_octave_ok(score, writer, staff, i, plan.voice_numbers[1]) for i in span) \
                    and page_of.get(span[0]) == page_of.get(span[-1]):
                candidates.append(span)
        if not candidates:
            continue
        span = rng.choice(candidates)
        for i in span:
            for event in score.measures[i].staff_events(staff):
                event.pitches = [p.shifted_octaves(shift) for p in event.pitches]
        measures = score.measures
        cut_ties_at_barline(measures[span[0] - 1] if span[0] > 0 else None, measures[span[0]], staff)
        cut_ties_at_barline(measures[span[-1]], measures[span[-1] + 1] if span[-1] + 1 < len(measures) else None,
                            staff)
        kind = "up" if left_hand else "down"
        end = score.measures[span[-1]].length
        score.measures[span[0]].directions.append(Direction(staff, F(0), "octave-shift", kind))
        score.measures[span[-1]].directions.append(Direction(staff, end, "octave-shift", "stop"))
        score.octave_lines.append(OctaveLine(8, kind, staff, (span[0], F(0)), (span[-1], end)))


def _octave_ok(score, writer, staff, index, second_voice):
    measure = score.measures[index]
    if not is_music(measure) or repeats_on(measure, staff) or measure.pickup:
        return False
    if writer.in_passage(staff, index, F(0)) or writer._split(staff, index) or measure.show_clefs[staff]:
        return False
    if any(c[0] == staff for c in measure.clef_changes):
        return False
    events = measure.staff_events(staff)
    if any(e.voice == second_voice for e in events) or not any(e.pitches for e in events):
        return False
    return True
