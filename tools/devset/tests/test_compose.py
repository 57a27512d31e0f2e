"""The generator's own invariants: determinism, full bars, beams, ranges, spelling, page cuts, features."""

import json
import sys
import tempfile
import unittest
from collections import defaultdict
from fractions import Fraction
from pathlib import Path

HERE = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(HERE))

import compose  # noqa: E402
import features  # noqa: E402
import splits  # noqa: E402
import truth  # noqa: E402
from music import ACCIDENTAL_NAMES, base_value, key_alter  # noqa: E402
from musicxml_writer import score_to_musicxml  # noqa: E402
from rhythm import BEAM_GROUPINGS, MUSESCORE_GROUPING, is_beamable  # noqa: E402

SET_SEED = splits.load_settings()["seed"]


def dev_scores(count, engraver="lilypond"):
    return [splits.compose_for(SET_SEED, "dev", engraver, index) for index in range(count)]


class DeterminismTest(unittest.TestCase):
    def test_same_seed_gives_the_same_bytes_and_another_seed_differs(self):
        for index in range(6):
            seed = splits.score_seed(SET_SEED, "dev", "lilypond", index)
            options = compose.options_for_index(index)
            first = compose.compose_score(seed, options)
            again = compose.compose_score(seed, options)
            other = compose.compose_score(seed + 1, options)
            self.assertEqual(score_to_musicxml(first), score_to_musicxml(again))
            self.assertEqual(truth.page_json(truth.page_truth(first, 0, "p", "dev", "lilypond", 1)),
                             truth.page_json(truth.page_truth(again, 0, "p", "dev", "lilypond", 1)))
            self.assertNotEqual(score_to_musicxml(first), score_to_musicxml(other))

    def test_ids_seeds_and_splits(self):
        self.assertEqual(splits.parse_page_id("dev-ly-s0007-p2"), ("dev", "lilypond", 7, 2))
        for bad in ("dev-ly-s7-p2", "test-ly-s0007-p2", "dev-xx-s0007-p1", ""):
            with self.assertRaises(ValueError):
                splits.parse_page_id(bad)
        seeds = {splits.score_seed(SET_SEED, split, engraver, 0)
                 for split in splits.SPLITS for engraver in splits.ENGRAVERS}
        self.assertEqual(len(seeds), len(splits.SPLITS) * len(splits.ENGRAVERS))
        # A fixed hash, never Python's salted one: this value holds on every run and machine.
        self.assertEqual(compose.seed_for(1, "dev-ly-s0000"), 15346546043442910004)


class BarTest(unittest.TestCase):
    """Over many scores: every voice fills its bar exactly, beams stay inside a metre group of one bar,
    pitches stay in range and are spelled with the accidentals a reader needs."""

    @classmethod
    def setUpClass(cls):
        cls.scores = dev_scores(60) + dev_scores(30, "musescore")

    def test_every_voice_fills_its_bar_exactly(self):
        for score in self.scores:
            for measure in score.measures:
                voices = defaultdict(list)
                for event in measure.events:
                    if not event.grace:
                        voices[(event.staff, event.voice)].append(event)
                self.assertEqual({s for s, _ in voices}, set(range(score.staff_count)))
                for events in voices.values():
                    position = Fraction(0)
                    for event in sorted(events, key=lambda e: e.onset):
                        self.assertEqual(event.onset, position, f"seed {score.seed} bar {measure.number}")
                        position += event.duration
                    self.assertEqual(position, measure.length, f"seed {score.seed} bar {measure.number}")

    def test_beams_stay_in_one_group_of_the_metre_and_one_bar(self):
        for score in self.scores:
            for measure in score.measures:
                groups = self._beam_groups(measure)
                if score.beaming == "musescore":
                    bounds = self._bounds(MUSESCORE_GROUPING[measure.time.name])
                    self.assertTrue(all(self._inside(group, bounds) for group in groups))
                    self._assert_runs_fully_beamed(score, measure, bounds)
                    continue
                groupings = [self._bounds(spans) for spans in BEAM_GROUPINGS[measure.time.name]]
                beat = Fraction(3, 8) if measure.time.beat_type == 8 else Fraction(1, 4)
                for start, end in groups:
                    crosses = (start // beat + 1) * beat < end
                    if crosses:  # a beam across a beat joins whole beats
                        self.assertEqual((start % beat, end % beat), (0, 0), f"seed {score.seed} {measure.number}")
                self.assertTrue(any(all(self._inside(group, bounds) for group in groups) for bounds in groupings),
                                f"seed {score.seed} bar {measure.number}: {groups}")

    def test_every_tie_joins_a_note_to_the_next_of_its_voice_at_the_same_pitch(self):
        for score in self.scores:
            lines = defaultdict(list)
            for measure in score.measures:
                for event in sorted(measure.events, key=lambda e: e.onset):
                    if not event.grace:
                        lines[(event.staff, event.voice)].append((measure.number, event))
            for line in lines.values():
                for (number, first), (_, second) in zip(line, line[1:] + [(None, None)]):
                    if first.tie_start:
                        self.assertTrue(second is not None and second.tie_stop, f"seed {score.seed} bar {number}")
                        self.assertEqual(first.pitches, second.pitches)
                    if second is not None and second.tie_stop:
                        self.assertTrue(first.tie_start, f"seed {score.seed} bar {number}")

    def _assert_runs_fully_beamed(self, score, measure, bounds):
        """MuseScore joins touching beamable notes of one of its groups by itself: they must be beamed."""
        for key in {(e.staff, e.voice) for e in measure.events}:
            events = sorted((e for e in measure.events if (e.staff, e.voice) == key and not e.grace),
                            key=lambda e: e.onset)
            for first, second in zip(events, events[1:]):
                same_group = any(start <= first.onset and second.end <= end for start, end in bounds)
                if same_group and is_beamable(first) and is_beamable(second) and first.end == second.onset:
                    self.assertIn(second.beams.get(1), ("continue", "end"), f"seed {score.seed} {measure.number}")

    @staticmethod
    def _bounds(spans):
        bounds, position = [], Fraction(0)
        for span in spans:
            bounds.append((position, position + span))
            position += span
        return bounds

    @staticmethod
    def _inside(group, bounds):
        return any(start <= group[0] and group[1] <= end for start, end in bounds)

    def _beam_groups(self, measure):
        groups = []
        for key in sorted({(e.staff, e.voice) for e in measure.events}):
            open_at = None
            for event in sorted((e for e in measure.events if (e.staff, e.voice) == key and not e.grace),
                                key=lambda e: e.onset):
                state = event.beams.get(1)
                if state:
                    self.assertLessEqual(base_value(event.duration, event.tuplet), Fraction(1, 8))
                if state == "begin":
                    self.assertIsNone(open_at)
                    open_at = event.onset
                elif state in ("continue", "end"):
                    self.assertIsNotNone(open_at)
                    if state == "end":
                        groups.append((open_at, event.end))
                        open_at = None
                else:
                    self.assertIsNone(open_at, "a beam broken by an unbeamed note")
            self.assertIsNone(open_at, "a beam left open at the barline")
        return groups

    def test_pitches_stay_in_the_instrument_range(self):
        for score in self.scores:
            shifted = {}
            for line in score.octave_lines:
                for index in range(line.start[0], line.stop[0] + 1):
                    shifted[(line.staff, index)] = 12 if line.type == "down" else -12
            for index, measure in enumerate(score.measures):
                for event in measure.events:
                    instrument = score.staff_plans[event.staff].instrument
                    low = min(instrument.low, instrument.alt_low or instrument.low)
                    high = max(instrument.high, instrument.alt_high)
                    for pitch in event.pitches:
                        written = pitch.midi - shifted.get((event.staff, index), 0)
                        self.assertTrue(low - 2 <= written <= high + 2,
                                        f"seed {score.seed} bar {measure.number}: {pitch} outside {low}..{high}")

    def test_accidentals_show_each_alteration_the_key_and_bar_do_not_give(self):
        for score in self.scores:
            for measure in score.measures:
                for staff in range(score.staff_count):
                    in_force = {}
                    for event in sorted(measure.staff_events(staff),
                                        key=lambda e: (e.onset, not e.grace, e.voice)):
                        for pitch, shown in zip(event.pitches, event.accidentals):
                            self.assertIn(pitch.alter, ACCIDENTAL_NAMES)
                            slot = (pitch.letter, pitch.octave)
                            expected = in_force.get(slot, key_alter(measure.key, pitch.letter))
                            if shown:
                                self.assertEqual(shown, ACCIDENTAL_NAMES[pitch.alter])
                            elif not event.tie_stop:
                                self.assertEqual(pitch.alter, expected, f"seed {score.seed} bar {measure.number}")
                            in_force[slot] = pitch.alter


class PageCutTest(unittest.TestCase):
    """Each page's own MusicXML, read by the scorer, scores 1.0 in every figure against the page truth."""

    def setUp(self):
        quality = HERE.parent / "quality"
        if not (quality / "quality" / "musicxml_reader.py").exists():
            self.skipTest("the scorer (tools/quality) is not in this tree")
        sys.path.insert(0, str(quality))

    def test_cut_pages_score_one_against_their_truth(self):
        from quality.figures import score_page
        from quality.musicxml_reader import musicxml_to_truth
        scores = dev_scores(24) + [splits.compose_for(SET_SEED, "fixture", "musescore", i) for i in range(6)]
        with tempfile.TemporaryDirectory() as folder:
            for score in scores:
                for page in range(len(score.pages)):
                    page_truth = json.loads(truth.page_json(truth.page_truth(score, page, "p", "dev", "ly", 1)))
                    path = Path(folder) / "page.musicxml"
                    path.write_text(truth.page_musicxml(score, page), "utf-8")
                    figures = score_page(page_truth, musicxml_to_truth(str(path)))
                    for name, value in figures.items():
                        where = f"seed {score.seed} page {page + 1}: {name}"
                        if name.endswith(("_f1", "_precision", "_recall", "_acc", "_exact")):
                            self.assertEqual(value, 1.0, where)
                        elif name.endswith(("_extra", "_measures")):
                            self.assertEqual(value, 0, where)


class FeatureSpreadTest(unittest.TestCase):
    def test_a_dev_sized_set_shows_every_feature_on_several_pages_per_engraver(self):
        for engraver in splits.ENGRAVERS:
            truths, index = [], 0
            while len(truths) < 60:
                score = splits.compose_for(SET_SEED, "dev", engraver, index)
                truths += [truth.page_truth(score, p, "p", "dev", engraver, 0) for p in range(len(score.pages))]
                index += 1
            pages, _ = features.feature_counts(truths)
            thin = {name: pages.get(name, 0) for name in features.FEATURES
                    if pages.get(name, 0) < 2 and name not in features.NOT_ENGRAVED}
            self.assertEqual(thin, {}, engraver)

    def test_fixture_pages_hold_their_recipes_on_one_to_three_systems(self):
        shown = set()
        for index in range(len(splits.FIXTURE_RECIPES)):
            score = splits.compose_for(SET_SEED, "fixture", "lilypond", index)
            self.assertEqual(len(score.pages), 1)
            self.assertTrue(1 <= len(score.pages[0]) <= 3)
            self.assertTrue(score.style.crop_below_last_system)
            shown |= features.page_features(truth.page_truth(score, 0, "p", "fixture", "lilypond", 0))
        for _, wanted in splits.FIXTURE_RECIPES:
            self.assertLessEqual(wanted, shown)


if __name__ == "__main__":
    unittest.main()
