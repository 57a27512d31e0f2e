"""The texts given to word and number boxes: words shared out among the boxes of one drawn text, and
texts drawn as outlines matched with the truth by class and place."""

import sys
import unittest
from pathlib import Path
from types import SimpleNamespace

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import box_texts  # noqa: E402
import svg_boxes  # noqa: E402


def box(kind, x, y, element, source="", system=0, staff=0, bar=0, role=None, text=None, width=40, height=30):
    return {"kind": kind, "box": [x, y, x + width, y + height], "system": system, "staff": staff, "bar": bar,
            "role": role, "source": source, "element": element, "text": text}


def truth():
    measure = {"number": "4", "multi_rest": 0, "in_multi_rest": False, "ending": None}
    return {
        "systems": [{"first_measure": 0, "measure_count": 3}],
        "measures": [measure, dict(measure, number="5", multi_rest=3),
                     dict(measure, number="6", ending={"number": "2", "type": "start"})],
        "notes": [
            {"staff": 0, "measure": 0, "onset": "1/4", "tuplet": {"actual": 3, "normal": 2},
             "lyrics": [{"verse": 1, "text": "la"}, {"verse": 2, "text": "mo"}]},
            {"staff": 0, "measure": 0, "onset": "0", "tuplet": None,
             "lyrics": [{"verse": 1, "text": "fa"}, {"verse": 2, "text": "ri"}]},
        ],
        "texts": [{"kind": "title", "text": "Evening Air No. 17", "measure": None, "onset": None, "staff": None},
                  {"kind": "composer", "text": "R. Rotenten", "measure": None, "onset": None, "staff": None},
                  {"kind": "measure-number", "text": "4", "measure": 0, "onset": "0", "staff": 0},
                  {"kind": "tempo", "text": "Lento", "measure": 0, "onset": "0", "staff": 0}],
        "octave_lines": [{"size": 8}],
    }


class SplitText(unittest.TestCase):
    def test_words_shared_out_among_boxes(self):
        cases = [
            # (text, box widths, texts)
            ("poco rit.", [40], ["poco rit."]),
            ("poco rit.", [40, 40], ["poco", "rit."]),
            ("Evening Air No. 17", [200, 90, 110], ["Evening", "Air", "No. 17"]),
            ("Evening Air No. 17", [100, 60], ["Evening Air", "No. 17"]),
            ("Air", [20, 20], [None, None]),     # a word in two boxes: no box can be told
        ]
        for text, widths, expected in cases:
            with self.subTest(text=text, widths=widths):
                self.assertEqual(box_texts.split_text(text, widths), expected)


class AssignTexts(unittest.TestCase):
    def test_outline_texts_from_the_truth(self):
        boxes = [
            # the title above the composer, the title in three boxes
            box("text-word", 300, 10, ("t", 0), "Text", system=None, width=200),
            box("text-word", 520, 10, ("t", 0), "Text", system=None, width=90),
            box("text-word", 630, 10, ("t", 0), "Text", system=None, width=110),
            box("text-word", 700, 80, ("c", 0), "Text", system=None, width=30),
            box("text-word", 740, 80, ("c", 0), "Text", system=None, width=150),
            box("text-word", 100, 150, ("tempo", 0), "Tempo"),
            # two verses: the upper row is verse 1, each row left to right
            box("lyric-word", 300, 420, ("l", 1)), box("lyric-word", 100, 422, ("l", 2)),
            box("lyric-word", 100, 470, ("l", 3)), box("lyric-word", 300, 468, ("l", 4)),
            box("number", 20, 180, ("m", 0), "MeasureNumber", role="measure-number"),
            box("number", 200, 150, ("tu", 0), "Tuplet", role="tuplet"),
            box("number", 500, 250, ("r", 0), "Rest", bar=1, role="rest-count"),
            box("number", 700, 150, ("e", 0), "VoltaSegment", bar=2, role="ending"),
            box("number", 800, 150, ("e2", 0), "VoltaSegment", bar=0, role="ending"),
            box("number", 900, 150, ("o", 0), "OttavaSegment", role="octave"),
            box("notehead-solid", 100, 300, ("n", 0)),
        ]
        page = SimpleNamespace(boxes=boxes)
        box_texts.assign_texts(page, truth())
        texts = [(b["kind"], b["text"]) for b in sorted(page.boxes, key=lambda b: (b["box"][1], b["box"][0]))]
        self.assertEqual(texts, [
            ("text-word", "Evening"), ("text-word", "Air"), ("text-word", "No. 17"),
            ("text-word", "R."), ("text-word", "Rotenten"),
            ("text-word", "Lento"), ("number", "3"), ("number", "2."), ("number", None), ("number", "8"),
            ("number", "4"), ("number", "3"),
            ("notehead-solid", None),
            ("lyric-word", "la"), ("lyric-word", "fa"), ("lyric-word", "mo"), ("lyric-word", "ri"),
        ])

    def test_lyric_rows_that_do_not_match_the_verses_stay_unknown(self):
        page = SimpleNamespace(boxes=[box("lyric-word", 100, 420, ("l", 1)), box("lyric-word", 300, 420, ("l", 2)),
                                      box("lyric-word", 500, 420, ("l", 3))])
        box_texts.assign_texts(page, truth())
        self.assertEqual([b["text"] for b in page.boxes], [None, None, None])

    def test_svg_texts_are_kept_and_shared_out(self):
        page = SimpleNamespace(boxes=[box("text-word", 100, 10, ("p", 0), text="poco rit.", width=50),
                                      box("text-word", 170, 10, ("p", 0), text="poco rit.", width=35),
                                      box("number", 20, 180, ("m", 0), "BarNumber", role="measure-number", text="9")])
        box_texts.assign_texts(page, truth())
        self.assertEqual([b["text"] for b in page.boxes], ["poco", "rit.", "9"])


if __name__ == "__main__":
    unittest.main()


class SystemOfBox(unittest.TestCase):
    def test_a_second_verse_nearer_the_next_system_stays_with_its_own(self):
        def system(top):
            return svg_boxes.System([svg_boxes.Staff([top + 10 * i for i in range(5)], 0, 1000)])

        systems = [system(100), system(300)]
        # The second verse at 230 lies 90 below its own staff's bottom line and 70 above the next top line.
        self.assertEqual(svg_boxes.system_of(systems, 230, "lyric-word"), 0)
        self.assertEqual(svg_boxes.system_of(systems, 230, "dynamic"), 1)
        self.assertEqual(svg_boxes.system_of(systems, 50, "lyric-word"), 0)   # above the first system
        self.assertEqual(svg_boxes.system_of(systems, 360, "lyric-word"), 1)
