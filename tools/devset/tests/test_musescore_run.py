"""The page style written into a MuseScore score."""

import unittest

import engrave
import musescore_run

SCORE = """<museScore version="3.01">
  <Score>
    <Style>
      <Spatium>1.76389</Spatium>
      <lyricsMinBottomDistance>2</lyricsMinBottomDistance>
      </Style>
    <Part/>
  </Score>
</museScore>
"""


class StyledScoreTest(unittest.TestCase):
    def test_style_settings_replace_the_imported_ones(self):
        style = engrave.PageStyle(paper="letter", staff_space_px=24.0, music_font="Bravura")
        styled = musescore_run.styled_score(SCORE, style)
        self.assertEqual(styled.count("<Spatium>"), 1)
        self.assertIn("<Spatium>2.032</Spatium>", styled)              # 24 px at 300 dpi in mm
        self.assertIn("<pageWidth>8.5</pageWidth>", styled)
        self.assertIn("<musicalSymbolFont>Bravura</musicalSymbolFont>", styled)
        self.assertIn("<musicalTextFont>Bravura Text</musicalTextFont>", styled)
        self.assertIn("<lyricsMinBottomDistance>2</lyricsMinBottomDistance>", styled)   # others kept
        self.assertTrue(styled.endswith("<Part/>\n  </Score>\n</museScore>\n"))

    def test_a_score_without_a_style_block_is_refused(self):
        with self.assertRaises(ValueError):
            musescore_run.styled_score("<museScore><Score/></museScore>", engrave.PageStyle())


if __name__ == "__main__":
    unittest.main()
