"""The truth written from an engraved page's expected file: pitches from clef, key and the accidentals met
earlier in the bar, durations with dots, grace notes, a cross-staff head, beam groups and marks; and the
engraved check's grace filter and page list."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import engraved_check  # noqa: E402
import expected_truth  # noqa: E402
from quality.truth import page_model  # noqa: E402

# A 1-pixel TIFF: the converter reads only the page size.
TIFF = (b"II*\x00\x08\x00\x00\x00\x02\x00" + b"\x00\x01\x03\x00\x01\x00\x00\x00\x20\x00\x00\x00"
        + b"\x01\x01\x03\x00\x01\x00\x00\x00\x10\x00\x00\x00" + b"\x00\x00\x00\x00")

EXPECTED = """# two braced staves in G major, 3/4
system 2 row 100 brace
stave treble key 1# time 3/4
stave bass key 1# time 3/4
barlines 500:single 900:final
notes 1 1 0:4u:129 1/4:5ug:130 1/4:4.d:129n,130 5/8:5d:129
notes 2 1 0:3.u:128,132-1
notes 1 2 0:3d:136bb 1/2:4u:131x
"""


class ExpectedTruth(unittest.TestCase):
    def truth(self, text=EXPECTED):
        with tempfile.TemporaryDirectory() as folder:
            expected = os.path.join(folder, "page.expect")
            image = os.path.join(folder, "page.tif")
            with open(expected, "w", encoding="utf-8") as stream:
                stream.write(text)
            with open(image, "wb") as stream:
                stream.write(TIFF)
            return expected_truth.truth_of(expected, image)

    def test_pitches_durations_and_the_bar(self):
        truth = self.truth()
        page_model(truth)  # the scorer reads it
        self.assertEqual((truth["width_px"], truth["height_px"], truth["staff_count"]), (32, 16, 2))
        self.assertEqual([m["length"] for m in truth["measures"]], ["3/4", "3/4"])
        self.assertEqual(truth["measures"][0]["staves"][1]["clef"], {"sign": "F", "line": 4, "octave": 0})
        notes = [(n["measure"], n["staff"], n["onset"], n["duration"], n["pitch"]["step"], n["pitch"]["alter"],
                  n["pitch"]["octave"], n["accidental"], n["chord"], n["grace"]) for n in truth["notes"]]
        self.assertEqual(notes, [
            (0, 0, "0", "1/4", "F", 1, 4, None, False, False),         # the key's sharp
            (0, 0, "0", "3/4", "B", 0, 4, None, False, False),         # the cross-staff head, on the staff above
            (0, 0, "1/4", "0", "G", 0, 4, None, False, True),          # grace before its main chord
            (0, 0, "1/4", "3/8", "F", 0, 4, "natural", False, False),  # dotted quarter
            (0, 0, "1/4", "3/8", "G", 0, 4, None, True, False),
            (0, 0, "5/8", "1/8", "F", 0, 4, None, False, False),       # the natural holds to the bar's end
            (0, 1, "0", "3/4", "G", 0, 2, None, False, False),         # dotted half, bass bottom line
            (1, 0, "0", "1/2", "F", -2, 5, "flat-flat", False, False),
            (1, 0, "1/2", "1/4", "A", 2, 4, "double-sharp", False, False),
        ])
        self.assertEqual(len({n["id"] for n in truth["notes"]}), len(truth["notes"]))

    def test_beam_groups_and_marks(self):
        # Two groups on stave 1 (the second across the staves, its first chord's head on stave 2), one on
        # stave 2, a lone beamed chord, and marks above and below.
        truth = self.truth("""system 2 row 100 brace
stave treble key 0 time 2/4
stave bass key 0 time 2/4
barlines 900:final
notes 1 1 0:5u:130:b1:staccato^ 1/8:6u:131,133:b1 3/16:6u:132:b1:fermata_ 1/4:5u:131+1:b2 3/8:5d:133:b2
notes 2 1 0:6d:131:b1:accent_:inverted-mordent^ 1/16:6d:132:b1 1/8:5d:133:b1 1/4:4d:134:b2
""")
        model = page_model(truth)
        notes = truth["notes"]
        beams = [(n["staff"], n["onset"], n["chord"], n["beams"].get("1")) for n in notes if n["beams"]]
        self.assertEqual(beams, [
            (0, "0", False, "begin"), (0, "1/8", False, "continue"), (0, "3/16", False, "end"),
            (1, "0", False, "begin"), (1, "1/16", False, "continue"), (1, "1/8", False, "end")])
        self.assertEqual(len(model.beams), 2, "the cross-staff group keeps one note on its stave: no group")
        by_id = {n["id"]: (n["staff"], n["onset"]) for n in notes}
        self.assertEqual([(by_id[a["note"]], a["kind"], a["placement"]) for a in truth["articulations"]], [
            ((0, "0"), "staccato", "above"), ((1, "0"), "accent", "below"),
            ((1, "0"), "inverted-mordent", "above")])
        self.assertEqual([(by_id[f["note"]], f["placement"]) for f in truth["fermatas"]], [((0, "3/16"), "below")])
        for field in ("b0", "b1:b2", "bx", "staccato", "wedge^"):
            with self.subTest(field=field):
                with self.assertRaises(expected_truth.ExpectedError):
                    self.truth(EXPECTED.replace("5/8:5d:129", "5/8:5d:129:" + field))

    def test_rests_multi_measure_rests_and_small_symbols(self):
        # A whole rest, a dotted quarter rest under a fermata, a 4-bar rest, a trill, an arpeggio alone and two
        # linked across the staves, and a segno and a coda.
        truth = self.truth("""system 2 row 100 brace
stave treble key 0 time 2/4
stave bass key 0 time 2/4
barlines 500:single 900:single 1300:single
notes 1 1 0:4.r:132:fermata^ 3/8:5u:130:trill
notes 2 1 0:3r:132
multirest 2 4
notes 1 3 0:3u:130,132:arpeggio+1
notes 2 3 0:3d:134:arpeggio-1
jump segno 2
jump coda 3
system 2 row 500 brace
stave treble key 0 time -
stave bass key 0 time -
barlines 900:final
notes 1 1 0:3u:130:arpeggio
notes 2 1 0:3r:132
""")
        page_model(truth)
        self.assertEqual([(m["multi_rest"], m["in_multi_rest"]) for m in truth["measures"]],
                         [(0, False), (4, False), (0, True), (0, True), (0, True), (0, False), (0, False)])
        notes = truth["notes"]
        rests = [(n["measure"], n["staff"], n["onset"], n["duration"], n["dots"]) for n in notes if n["pitch"] is None]
        self.assertEqual(rests, [(0, 0, "0", "3/8", 1), (0, 1, "0", "1/2", 0), (6, 1, "0", "1/2", 0)])
        by_id = {n["id"]: (n["measure"], n["staff"], n["onset"]) for n in notes}
        self.assertEqual([by_id[f["note"]] for f in truth["fermatas"]], [(0, 0, "0")], "the rest's fermata")
        self.assertEqual([by_id[t["note"]] for t in truth["trills"]], [(0, 0, "3/8")])
        self.assertEqual([(by_id[a["note"]], a["linked"] and by_id[a["linked"]]) for a in truth["arpeggios"]],
                         [((5, 0, "0"), (5, 1, "0")), ((5, 1, "0"), (5, 0, "0")), ((6, 0, "0"), None)])
        self.assertEqual(truth["segno_coda"], [{"kind": "segno", "measure": 1}, {"kind": "coda", "measure": 5}])
        self.assertNotIn("arpeggios", self.truth(), "pages without arpeggios keep their truth as it was")
        for line in ("notes 1 1 0:4r:132,134", "notes 1 1 0:4r:132#", "notes 1 1 0:4rg:132", "notes 1 1 0:4r:132:b1",
                     "notes 1 1 0:4r:132:trill", "notes 1 1 0:4u:130:arpeggio+1", "multirest 1 1", "multirest 3 4",
                     "notes 1 2 0:2u:130\nmultirest 2 4", "jump fine 1", "jump segno 4"):
            with self.subTest(line=line):
                with self.assertRaises(expected_truth.ExpectedError):
                    self.truth(EXPECTED.replace("notes 1 2 ", "notes 1 2 ", 1) + line + "\n")

    def test_long_symbols(self):
        # Ties of a chord across the barline and of a note into the next system, a slur, a hairpin, a
        # triplet, a closed first and an open second ending, an 8va line and a pedal bracket with a notch.
        truth = self.truth("""system 1 row 100
stave treble key 0 time 2/4
barlines 500:single 900:single 1300:single
notes 1 1 0:4u:128,130:tie 1/4:4u:128,130
notes 1 2 0:5u:128 1/12:5u:129 1/6:5u:130 1/4:4d:133
notes 1 3 0:4d:133 1/4:4d:134:tie
slur 1 1:1/4 2:1/4 above
hairpin dim 1 2:0 3:1/4 below
tuplet 1 3 2:0 2:1/6 above bracket
ending 1 2 2 closed
ending 2 3 3
octave 8va 1 2:1/4 2:1/2
pedal 1 1:0 2:1/4 notch 2:0
system 1 row 400
stave treble key 0 time -
barlines 900:final
notes 1 1 0:3d:134
""")
        model = page_model(truth)
        notes = truth["notes"]
        where = {n["id"]: (n["measure"], n["onset"], n["pitch"]["octave"]) for n in notes}
        self.assertEqual([(where[a], where[b]) for a, b in model.ties], [
            ((0, "0", 4), (0, "1/4", 4)), ((0, "0", 4), (0, "1/4", 4)), ((2, "1/4", 5), (3, "0", 5))])
        self.assertEqual([(where[a], where[b]) for a, b in model.slurs], [((0, "1/4", 4), (1, "1/4", 6))],
                         "the slur ends under the 8va")
        self.assertEqual(truth["hairpins"], [{"kind": "diminuendo", "staff": 0, "start": {"measure": 1, "onset": "0"},
                                              "stop": {"measure": 2, "onset": "1/4"}}])
        self.assertEqual([(n["onset"], n["duration"], n["tuplet"]) for n in notes if n["tuplet"]], [
            ("0", "1/12", {"actual": 3, "normal": 2, "type": "start"}), ("1/12", "1/12", {"actual": 3, "normal": 2}),
            ("1/6", "1/12", {"actual": 3, "normal": 2, "type": "stop"})])
        self.assertEqual([(number, len(group)) for number, group in model.tuplets], [(3, 3)])
        self.assertEqual(model.endings, [((1,), 1, 1), ((2,), 2, 2)])
        self.assertEqual([m["ending"] for m in truth["measures"]][1:3], [
            {"number": "1", "type": "start-stop"}, {"number": "2", "type": "start-discontinue"}])
        self.assertEqual(truth["octave_lines"], [{"size": 8, "type": "down", "staff": 0,
                                                  "start": {"measure": 1, "onset": "1/4"},
                                                  "stop": {"measure": 1, "onset": "1/2"}}])
        self.assertEqual([(p["type"], p["measure"], p["onset"]) for p in truth["pedals"]],
                         [("start", 0, "0"), ("stop", 1, "0"), ("start", 1, "0"), ("stop", 1, "1/4")])
        for line in ("slur 1 1:1/8 1:1/4 above", "slur 1 1:0 1:1/4", "hairpin up 1 1:0 1:1/4 below",
                     "tuplet 1 3 1:0 1:1/8 above", "tuplet 1 1 1:0 1:1/4 above", "ending 1 3 2", "ending 1 9 9",
                     "octave 15ma 1 1:0 1:1/2", "pedal 1 1:0 1:1/4 notch 1:1/2", "hairpin cresc 1 9:0 9:1/4 below",
                     "notes 1 2 0:4u:131:tie"):
            with self.subTest(line=line):
                with self.assertRaises(expected_truth.ExpectedError):
                    self.truth(EXPECTED + line + "\n")

    def test_dynamics_pedal_marks_measure_repeats_and_ossias(self):
        # Dynamics above and between the staves (an sfz kept with its own kind), a "Ped." and its release
        # star beside a bracket, a measure repeat on the lower stave and an ossia, which the truth leaves out.
        truth = self.truth("""system 2 row 100 brace
stave treble key 0 time 2/4
stave bass key 0 time 2/4
barlines 500:single 900:single
notes 1 1 0:3d:133 1/4:4d:133
notes 2 1 0:3u:131
notes 1 2 0:3u:130
dynamic mf 1 1:1/4 above
dynamic sfz 1 1:0 below
dynamic p 2 1:0 below
pedalmark down 2 1:0
pedalmark up 1 2:0
measure-repeat 2 2
ossia 1 1 2
pedal 1 1:0 2:0
""")
        page_model(truth)
        self.assertEqual(truth["dynamics"], [
            {"kind": "mf", "staff": 0, "measure": 0, "onset": "1/4"},
            {"kind": "sfz", "staff": 0, "measure": 0, "onset": "0"},
            {"kind": "p", "staff": 1, "measure": 0, "onset": "0"}])
        self.assertEqual([(p["type"], p["staff"], p["measure"], p["onset"]) for p in truth["pedals"]], [
            ("start", 1, 0, "0"), ("stop", 0, 1, "0"), ("start", 0, 0, "0"), ("stop", 0, 1, "0")])
        self.assertEqual(truth["measure_repeats"], [{"staff": 1, "measure": 1}])
        self.assertEqual(truth["staff_count"], 2, "the ossia is no staff of the page")
        self.assertEqual(self.truth()["dynamics"], [])
        for line in ("dynamic fff 1 1:0 above", "dynamic p 1 1:0", "dynamic p 3 1:0 below",
                     "dynamic p 1 1:1/8 below", "dynamic p 1 3:0 below", "pedalmark star 1 1:0",
                     "pedalmark down 1 1:1/2", "measure-repeat 1 1", "measure-repeat 1 3", "measure-repeat 0 2",
                     "ossia 1 2 1", "ossia 3 1 1", "ossia 1 1 3"):
            with self.subTest(line=line):
                with self.assertRaises(expected_truth.ExpectedError):
                    self.truth(EXPECTED + line + "\n")

    def test_refuses_what_it_cannot_convert(self):
        for text in ("", EXPECTED + "change 1 2 key 0\n",
                     EXPECTED.replace("notes 1 2", "notes 1 3"),
                     "system 1 row 10\nstave treble key 0 time -\nbarlines 10:single\n"):
            with self.subTest(text=text[-30:]):
                with self.assertRaises(expected_truth.ExpectedError):
                    self.truth(text)

    def test_grace_notes_leave_both_sides(self):
        truth = self.truth()
        kept = engraved_check.without_grace(truth)
        self.assertEqual(len(kept["notes"]), len(truth["notes"]) - 1)
        self.assertEqual(len(truth["notes"]), 9, "the page itself is left as it was")

    def test_page_list_names_images_under_the_root(self):
        with tempfile.TemporaryDirectory() as root:
            pages = os.path.join(root, "pages.txt")
            with open(pages, "w", encoding="utf-8") as stream:
                stream.write("# pages\nsample resources/samples/Sample Page 2.tif\n")
            self.assertEqual(engraved_check.read_pages(pages, root),
                             {"sample": os.path.join(root, "resources/samples/Sample Page 2.tif")})


if __name__ == "__main__":
    unittest.main()
