#include "recognition/notes/WholeNoteSearch.h"

#include "recognition/notes/LocWholeNoteCollector.h"

WholeNoteSearch::WholeNoteSearch(CLocPageHub& hub, const PageImage& pageImage)
    : m_hub(hub), m_pageImage(pageImage) {}

void WholeNoteSearch::AddBox(const TBox& box) {
    m_candidates.push_back(box);
}

void WholeNoteSearch::Run(std::vector<TWholeNoteHit>&) {}

void FileWholeNoteChords(const std::vector<TWholeNoteHit>&, CLocWholeNoteCollector&) {}
