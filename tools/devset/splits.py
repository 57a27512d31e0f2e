"""Splits, ids and seeds of the development set, and the scores each split holds.

Every score's and page's seed comes from the set's seed and the id through a fixed hash, so one page
rebuilds alone to the same bytes as in the whole set; the split's name is part of each id, so the splits'
seeds differ and no score appears in two splits.
"""

import json
import re
from pathlib import Path

import compose
import features
import truth

SPLITS = ("dev", "train", "fixture")
ENGRAVERS = {"lilypond": "ly", "musescore": "ms"}
SETTINGS_PATH = Path(__file__).resolve().parent / "settings.json"
PAGE_ID = re.compile(r"^(dev|train|fixture)-(ly|ms)-s(\d{4})-p(\d+)$")

# The fixture pages: small pages of one to three systems that together hold these features.
FIXTURE_RECIPES = (
    (compose.Options(kind="single", phrases=2, pickup=True, key_change=True, time_change=True, repeats=False,
                     multi_rest=False),
     {"staves 1", "key change", "time change", "pickup"}),
    (compose.Options(kind="piano", phrases=2, second_voice=True, key_change=False, time_change=False,
                     repeats=False, multi_rest=False),
     {"staves 2", "two voices", "chord", "triplet", "grace note"}),
    (compose.Options(kind="voice_piano", phrases=2, verses=2, key_change=False, time_change=False, repeats=False,
                     multi_rest=False),
     {"staves 3", "lyrics 2 verses"}),
    (compose.Options(kind="quartet", phrases=2, clef_change=True, key_change=False, time_change=False,
                     repeats=False, multi_rest=False),
     {"staves 4", "clef C", "clef change"}),
    (compose.Options(kind="piano", phrases=2, key_change=False, time_change=False, repeats=False, multi_rest=False),
     {"dynamics", "hairpin", "slur", "tie"}),
    (compose.Options(kind="single", phrases=2, multi_rest=True, repeats=True, endings=True, key_change=False,
                     time_change=False),
     {"multi-measure rest", "ending", "repeat barline"}),
)
FIXTURE_SYSTEMS = 3
FIXTURE_TRIES = 200


def load_settings(path=SETTINGS_PATH):
    with open(path, encoding="utf-8") as stream:
        return json.load(stream)


def score_id(split, engraver, index):
    return f"{split}-{ENGRAVERS[engraver]}-s{index:04d}"


def page_id(split, engraver, index, page):
    return f"{score_id(split, engraver, index)}-p{page}"


def parse_page_id(text):
    """(split, engraver, score index, page number) of a page id; ValueError when it is not one."""
    match = PAGE_ID.match(text)
    if not match:
        raise ValueError(f"not a page id: {text!r} (expected e.g. dev-ly-s0007-p2)")
    engraver = {short: name for name, short in ENGRAVERS.items()}[match.group(2)]
    return match.group(1), engraver, int(match.group(3)), int(match.group(4))


def score_seed(set_seed, split, engraver, index, attempt=0):
    """The seed of a score; a score made again after a failed engraving takes its next attempt's seed."""
    ident = score_id(split, engraver, index)
    return compose.seed_for(set_seed, ident if attempt == 0 else f"{ident}:{attempt}")


def page_seed(set_seed, ident):
    return compose.seed_for(set_seed, ident)


def compose_for(set_seed, split, engraver, index, attempt=0, shrink=0):
    """The score at `index` of a split for one engraver.

    Fixture scores are cut to one page of at most three systems and must show their recipe's features;
    seeds are tried in a fixed order until one does.
    """
    seed = score_seed(set_seed, split, engraver, index, attempt)
    beaming = "musescore" if engraver == "musescore" else "free"
    if split != "fixture":
        options = compose.options_for_index(index)
        options.beaming = beaming
        return compose.compose_score(seed, options, shrink)
    recipe, wanted = FIXTURE_RECIPES[index % len(FIXTURE_RECIPES)]
    options = compose.Options(**{**recipe.__dict__, "max_systems_per_page": FIXTURE_SYSTEMS, "max_pages": 1,
                                 "crop_below_last_system": True, "beaming": beaming})
    for attempt_seed in range(FIXTURE_TRIES):
        score = compose.compose_score(compose.seed_for(seed, f"fixture:{attempt_seed}"), options, shrink)
        shown = features.page_features(truth.page_truth(score, 0, "", split, engraver, 0))
        if wanted <= shown:
            return score
    raise RuntimeError(f"no fixture score of recipe {index % len(FIXTURE_RECIPES)} shows {sorted(wanted)}")
