"""Scorer of recognised MusicXML against a page's truth.

The package reads a page's truth (JSON) and a MusicXML file into one model,
pairs their staves and measures, and computes the quality figures.
"""


class ScoreInputError(Exception):
    """A result file that cannot be scored; the message is one line saying why."""


class HarnessError(Exception):
    """A fault of the harness itself (for example a truth file that does not parse)."""
