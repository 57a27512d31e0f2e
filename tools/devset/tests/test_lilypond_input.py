"""Completing musicxml2ly's output with the page style."""

import unittest

import engrave
import lilypond_input

CONVERTED = r'''\version "2.24.1"
\header { title = "T" }
#(set-global-staff-size 18.38)
\paper {
    paper-width = 21.0\cm
    top-margin = 1.8\cm
    left-margin = 1.4\cm
    indent = 1.6\cm
    }
Music = \relative c' { c1 \break d1 \pageBreak e1 }
\score { << \new Staff \Music >> \layout {} }
'''


class CompleteInputTest(unittest.TestCase):
    def test_the_page_style_replaces_the_converted_page(self):
        style = engrave.PageStyle(paper="letter", staff_space_px=20.0, margins_mm=(10.0, 11.0, 12.0, 13.0))
        text = lilypond_input.complete_input(CONVERTED, style, "/tmp/engraved.log")
        self.assertTrue(text.startswith('\\version "2.24.1"\n'))
        # One staff size, ours: 4 spaces of 20 px at 300 dpi in TeX points.
        self.assertEqual(text.count("set-global-staff-size"), 1)
        self.assertIn("#(set-global-staff-size 19.2720)", text)
        self.assertIn('#(set-paper-size "letter")', text)
        self.assertIn("left-margin = 12.00\\mm", text)
        for gone in ("paper-width", "1.8\\cm", "1.4\\cm"):
            self.assertNotIn(gone, text)
        for kept in ("indent = 1.6\\cm", "c1 \\break d1 \\pageBreak e1", 'title = "T"'):
            self.assertIn(kept, text)
        self.assertIn('(open-file "/tmp/engraved.log" "w")', text)

    def test_a_break_before_a_grace_note_is_left_to_the_other_voices(self):
        cases = [
            ("grace after the bar check", 'bes4 \\break | \\barNumberCheck #10\n    \\acciaccatura { e8 } d2',
             'bes4  | \\barNumberCheck #10\n    \\acciaccatura { e8 } d2'),
            ("grace after a clef and key", 'a4 \\pageBreak | % 5\n \\clef "bass" \\key d \\major \\grace { c16 } b2',
             'a4  | % 5\n \\clef "bass" \\key d \\major \\grace { c16 } b2'),
            ("a note first", 'a4 \\break | % 5\n c4 \\acciaccatura { e8 } d2', 'a4 \\break | % 5\n c4 \\acciaccatura { e8 } d2'),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(lilypond_input.drop_breaks_before_grace(text), expected)


if __name__ == "__main__":
    unittest.main()
