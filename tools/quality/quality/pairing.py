"""Order-keeping pairing of staves and of measures between a truth page and a result page.

Both pairings are the same alignment: gaps are free, and each pair earns a score tuple compared
lexicographically (content first, weaker evidence later, and a last 1 so that, all else equal, as
many items as possible are paired in order).
"""

from collections import Counter


def align(rows: int, columns: int, score) -> list:
    """Pairs (i, j), increasing in both, maximising the summed score(i, j) tuples; gaps cost nothing."""
    zero = None
    best = [[None] * (columns + 1) for _ in range(rows + 1)]
    step = [[0] * (columns + 1) for _ in range(rows + 1)]
    for i in range(rows + 1):
        for j in range(columns + 1):
            if i == 0 or j == 0:
                best[i][j] = zero
                continue
            candidates = [(best[i - 1][j], 1), (best[i][j - 1], 2),
                          (_add(best[i - 1][j - 1], score(i - 1, j - 1)), 3)]
            # On equal totals prefer the pair, then skipping a result column, for stable results.
            value, move = max(candidates, key=lambda item: (_key(item[0]), item[1]))
            best[i][j] = value
            step[i][j] = move
    pairs = []
    i, j = rows, columns
    while i > 0 and j > 0:
        move = step[i][j]
        if move == 3:
            pairs.append((i - 1, j - 1))
            i, j = i - 1, j - 1
        elif move == 1:
            i -= 1
        else:
            j -= 1
    pairs.reverse()
    return pairs


def _add(total, score):
    if total is None:
        return tuple(score)
    return tuple(a + b for a, b in zip(total, score))


def _key(total):
    return () if total is None else total


def _shared(first: Counter, second: Counter) -> int:
    if len(first) > len(second):
        first, second = second, first
    return sum(min(count, second[key]) for key, count in first.items() if key in second)


def pair_staves(truth, result) -> dict:
    """Truth staff -> result staff, maximising shared (pitch, duration) content over the page."""
    def content(page, staff):
        notes = [note for note in page.notes if note.staff == staff]
        return (Counter((note.pitch, note.duration) for note in notes),
                Counter(note.duration for note in notes),
                Counter(measure.staves[staff].clef for measure in page.measures))

    truth_content = [content(truth, staff) for staff in range(truth.staff_count)]
    result_content = [content(result, staff) for staff in range(result.staff_count)]

    def score(i, j):
        return tuple(_shared(a, b) for a, b in zip(truth_content[i], result_content[j])) + (1,)

    return dict(align(truth.staff_count, result.staff_count, score))


def pair_measures(truth, result, staff_map: dict) -> list:
    """(truth measure, result measure) pairs: full note matches first, partial matches second."""
    truth_cells = [_measure_content(truth, index, staff_map.keys()) for index in range(len(truth.measures))]
    result_cells = [_measure_content(result, index, staff_map.values()) for index in range(len(result.measures))]

    def score(i, j):
        full = partial = starts = 0
        for truth_staff, result_staff in staff_map.items():
            t_full, t_pitch, t_rhythm, t_start = truth_cells[i][truth_staff]
            r_full, r_pitch, r_rhythm, r_start = result_cells[j][result_staff]
            full += _shared(t_full, r_full)
            partial += _shared(t_pitch, r_pitch) + _shared(t_rhythm, r_rhythm)
            starts += sum(a == b for a, b in zip(t_start, r_start))
        length = int(truth.measures[i].length == result.measures[j].length)
        return (full, partial, starts + length, 1)

    return align(len(truth.measures), len(result.measures), score)


def _measure_content(page, index, staves):
    cells = {}
    measure = page.measures[index]
    for staff in staves:
        notes = page.cells.get((index, staff), [])
        start = measure.staves[staff]
        # Integer pairs instead of Fractions: the alignment compares these keys many times.
        times = [((n.onset.numerator, n.onset.denominator), (n.duration.numerator, n.duration.denominator))
                 for n in notes]
        cells[staff] = (Counter((onset, note.pitch, duration) for (onset, duration), note in zip(times, notes)),
                        Counter(note.pitch for note in notes),
                        Counter(times),
                        (start.clef, start.key, start.time))
    return cells
