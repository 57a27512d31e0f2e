"""Reads score-partwise MusicXML into the truth model (dict shaped like a page's truth JSON)."""

from . import ScoreInputError


def musicxml_to_truth(path) -> dict:
    """Read a .musicxml/.xml/.mxl file; raise ScoreInputError with a one-line reason on bad input."""
    raise ScoreInputError("reader not built yet")
