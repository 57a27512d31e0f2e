"""Page style and the page plan: which measures go on which system and page.

The generator decides every break itself and writes them into the MusicXML, so both engravers draw the same
systems; the estimates below are deliberately loose so a planned page does not overflow.
"""

from dataclasses import dataclass, field

PAPERS_MM = {"a4": (210.0, 297.0), "letter": (215.9, 279.4)}
MUSIC_FONTS = ("Emmentaler", "Bravura", "Gonville")
DPI = 300


@dataclass
class PageStyle:
    """How a score's pages look; the engrave helper reads it to set up each engraver."""

    paper: str = "a4"  # a4 | letter
    staff_space_px: float = 20.0  # at 300 dpi
    margins_mm: tuple = (15.0, 15.0, 15.0, 15.0)  # top, bottom, left, right
    music_font: str = "Emmentaler"  # MuseScore's music font
    planned_pages: int = 1
    crop_below_last_system: bool = False
    systems_per_page: list = field(default_factory=list)

    @property
    def staff_space_mm(self):
        return self.staff_space_px / DPI * 25.4

    @property
    def paper_mm(self):
        return PAPERS_MM[self.paper]

    @property
    def page_px(self):
        width, height = self.paper_mm
        return round(width / 25.4 * DPI), round(height / 25.4 * DPI)

    def tenths(self, millimetres):
        """MusicXML tenths (a staff space is 10) for a length in millimetres."""
        return round(millimetres / self.staff_space_mm * 10, 2)


def draw_style(rng):
    """A page style from the seed: staff size, paper, margins and music font."""
    return PageStyle(
        paper=rng.choice(("a4", "letter")),
        staff_space_px=round(rng.uniform(16.0, 25.0), 1),
        margins_mm=tuple(float(rng.randint(12, 22)) for _ in range(4)),
        music_font=rng.choice(MUSIC_FONTS),
    )


NOTE_SPACE = ((1 / 16, 2.2), (1 / 12, 2.5), (1 / 8, 2.8), (1 / 6, 3.2), (1 / 4, 3.7), (3 / 8, 4.2), (1 / 2, 4.8))


def _space_for(duration):
    for limit, space in NOTE_SPACE:
        if duration <= limit + 1e-9:
            return space
    return 6.0


def measure_width(measure, staff_count):
    """An estimate of a measure's width in staff spaces from its onsets, accidentals, lyrics and signatures."""
    if measure.in_multi_rest:
        return 0.0
    if measure.multi_rest:
        return 14.0
    onsets = sorted({event.onset for event in measure.events} | {measure.length})
    width = 2.5
    for start, end in zip(onsets, onsets[1:]):
        space = _space_for(float(end - start))
        at_onset = [e for e in measure.events if e.onset == start]
        if any(acc for e in at_onset for acc in e.accidentals):
            space += 1.3
        if any(e.grace for e in at_onset):
            space += 2.0
        lyric = max((len(l.text) for e in at_onset for l in e.lyrics), default=0)
        space = max(space, lyric * 1.15 + 1.0)
        width += space
    if measure.show_key:
        width += 2.0 + abs(measure.key) * 1.2
    if measure.show_time:
        width += 3.0
    width += 3.5 * len(measure.clef_changes) + 3.0 * sum(1 for shown in measure.show_clefs if shown)
    return width


def system_start_width(measure, first_system):
    width = 5.0 + abs(measure.key) * 1.2
    if first_system:
        width += 3.0 + 11.0  # the time signature and the indent for the part names
    return width


def staff_height_spaces(verses):
    return 4.0 + 5.5 + 2.5 * verses


def plan_pages(score, style, shrink=0, max_systems_per_page=None):
    """Split the measures into systems and pages; returns pages as lists of systems of measure indices."""
    paper_width, paper_height = style.paper_mm
    top, bottom, left, right = style.margins_mm
    space_mm = style.staff_space_mm
    usable_width = (paper_width - left - right) / space_mm * 0.9 * (0.85 ** shrink)
    systems = []
    current, used = [], 0.0
    for index, measure in enumerate(score.measures):
        width = measure_width(measure, score.staff_count)
        start = system_start_width(measure, not systems) if not current else 0.0
        if current and (used + width > usable_width or len(current) >= 8) and not measure.in_multi_rest:
            systems.append(current)
            current, used = [], 0.0
            start = system_start_width(measure, False)
        current.append(index)
        used += start + width
    if current:
        systems.append(current)

    verses = [0] * score.staff_count
    for measure in score.measures:
        for event in measure.events:
            for lyric in event.lyrics:
                verses[event.staff] = max(verses[event.staff], lyric.verse)
    system_height = sum(staff_height_spaces(v) for v in verses) + 7.0
    usable_height = (paper_height - top - bottom) / space_mm * 0.9 * (0.85 ** shrink)
    header = 30.0 / space_mm
    pages, page, height = [], [], 0.0
    for system in systems:
        limit = usable_height - (header if not pages else 0.0)
        full = page and (height + system_height > limit or
                         (max_systems_per_page and len(page) >= max_systems_per_page))
        if full:
            pages.append(page)
            page, height = [], 0.0
        page.append(system)
        height += system_height
    if page:
        pages.append(page)
    return pages
