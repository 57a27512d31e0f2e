"""Quality figures of one page and of a set of pages."""


def score_page(truth: dict, result: dict) -> dict:
    """Figures of one page: flat names (note_f1, pitch_f1, ...) plus the counts pooling needs."""
    raise NotImplementedError


def pool(pages: list) -> dict:
    """Pooled (counts summed) and mean-of-pages figures of a set."""
    raise NotImplementedError
