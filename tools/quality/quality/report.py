"""Text output of the scorer: a page's or a set's summary, and the per-measure diff."""

from .figures import ATTRIBUTE_KINDS, ITEM_KINDS, Comparison, figures_without_truth

NO_TRUTH = "no truth"  # shown in place of a recall whose kind has nothing to find

NOTE_LINES = (
    ("note F1", "note_f1"), ("note precision", "note_precision"), ("note recall", "note_recall"),
    ("pitch F1", "pitch_f1"), ("rhythm F1", "rhythm_f1"), ("measure exact match", "measure_exact"),
)


def page_summary(page_id: str, figures: dict) -> list:
    """Lines describing one page's figures."""
    lines = [f"page {page_id}"]
    if figures.get("error"):
        lines.append(f"  scored 0: {figures['error']}")
    lines.extend(_figure_lines(figures, figures["counts"]))
    return lines


def set_summary(pages: list, pooled: dict) -> list:
    """One line per page, then the pooled and mean figures side by side."""
    lines = [f"{'page':<32} {'note F1':>8} {'pitch F1':>8} {'rhythm F1':>9} {'missing':>7} {'extra':>5}  error"]
    for page_id, figures in pages:
        lines.append(f"{page_id:<32} {figures['note_f1']:>8.3f} {figures['pitch_f1']:>8.3f} "
                     f"{figures['rhythm_f1']:>9.3f} {figures['missing_measures']:>7} {figures['extra_measures']:>5}  "
                     f"{figures.get('error') or ''}")
    lines.append("")
    lines.append(f"{pooled['pages']} pages, {pooled['failed_pages']} failed")
    lines.append(f"{'figure':<24} {'pooled':>8} {'mean':>8}")
    empty = figures_without_truth(pooled["counts"])
    for name, value in pooled["pooled"].items():
        if name in empty:
            lines.append(f"{name:<24} {NO_TRUTH:>8} {NO_TRUTH:>8}")
        else:
            lines.append(f"{name:<24} {_value(value):>8} {_value(pooled['mean'][name]):>8}")
    return lines


def _figure_lines(figures, counts):
    lines = [f"  {'notes':<22} truth {counts['notes_truth']}, read {counts['notes_result']}, "
             f"matched {counts['notes_matched']}"]
    for label, name in NOTE_LINES:
        lines.append(f"  {label:<22} {figures[name]:.3f}")
    lines.append(f"  {'measures':<22} truth {counts['measures_truth']}, read {counts['measures_result']}, "
                 f"missing {figures['missing_measures']}, extra {figures['extra_measures']}")
    for kind in ATTRIBUTE_KINDS:
        lines.append(f"  {kind + ' accuracy':<22} {figures[kind + '_acc']:.3f} at measure starts, "
                     f"{figures[kind + '_change_acc']:.3f} of changes")
    for kind in ITEM_KINDS:
        if counts[kind + "_truth"] == 0:
            recall = f"{NO_TRUTH} items"
        else:
            recall = (f"{figures[kind + '_recall']:.3f} "
                      f"({counts[kind + '_matched']} of {counts[kind + '_truth']})")
        lines.append(f"  {kind + ' recall':<22} {recall}, extra {figures[kind + '_extra']}")
    return lines


def _value(value):
    return f"{value:.3f}" if isinstance(value, float) else str(value)


def diff_lines(comparison: Comparison) -> list:
    """What is missing and extra, per measure and staff, then the marks and links."""
    truth, result = comparison.truth, comparison.result
    lines = []
    for staff in range(truth.staff_count):
        if staff not in comparison.staff_map:
            lines.append(f"truth staff {staff}: no staff of the result pairs with it")
    paired_result_staves = set(comparison.staff_map.values())
    for staff in range(result.staff_count):
        if staff not in paired_result_staves:
            lines.append(f"result staff {staff}: extra, pairs with no truth staff")
    result_of = comparison.measure_map
    truth_of = {r: t for t, r in comparison.measure_pairs}
    faults = {}
    for t_measure, t_staff, text in comparison.attribute_faults:
        faults.setdefault((t_measure, t_staff), []).append(text)
    for index, measure in enumerate(truth.measures):
        label = f"measure {measure.number or '?'} (truth {index}"
        if index not in result_of:
            count = sum(len(truth.cells.get((index, s), [])) for s in range(truth.staff_count))
            lines.append(f"{label}): missing measure, {count} notes")
            continue
        label += f", result {result_of[index]})"
        for staff in range(truth.staff_count):
            r_staff = comparison.staff_map.get(staff)
            missing = comparison.missing.get((index, staff), [])
            extra = comparison.extra.get((result_of[index], r_staff), []) if r_staff is not None else []
            texts = faults.get((index, staff), [])
            if missing:
                texts.append("missing " + " ".join(note.describe() for note in missing))
            if extra:
                texts.append("extra " + " ".join(note.describe() for note in extra))
            if texts:
                lines.append(f"{label} staff {staff}: " + "; ".join(texts))
        for staff in range(result.staff_count):
            extra = comparison.extra.get((result_of[index], staff), [])
            if staff not in paired_result_staves and extra:
                lines.append(f"{label} result staff {staff}: extra " + " ".join(n.describe() for n in extra))
    for index, measure in enumerate(result.measures):
        if index not in truth_of:
            count = sum(len(result.cells.get((index, s), [])) for s in range(result.staff_count))
            lines.append(f"result measure {measure.number or '?'} (result {index}): extra measure, {count} notes")
    for kind, side, text in comparison.item_faults:
        lines.append(f"{kind} {side}: {text}")
    return lines
