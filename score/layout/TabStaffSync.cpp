/*
 * Transfers rhythm from a notation staff to the tablature staff that shows the same music: note
 * values, dots, second voices, beams and tuplets. StavesSimilar collects the slices of both staves
 * and pairs them by pitch class, and Run then copies from pair to pair in measures with enough
 * pairs. The pairs are plain pointers into the collected lists, so these lists must not be rebuilt
 * or resized between pairing and copying. Two maps from notation ids to tablature objects let
 * chords handled one after another join the same beam or tuplet.
 */
#include "score/layout/TabStaffSync.h"

#include <algorithm>
#include <memory>

#include "score/model/DocumentContext.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

namespace {
// The voice whose chords a second voice of the notation puts below the first.
constexpr int32_t kSecondVoice = 1;

// Octaves are ignored, and the sign of the difference does not matter: 40 and 64 give -24, whose
// remainder is 0.
bool SamePitchClass(int32_t a, int32_t b) {
    return ((a - b) % 12) == 0;
}

// The notes of a slice, group after group.
std::vector<CNoteBaseChunk*> Flatten(const CTabStaffSync::SliceEntry& entry) {
    std::vector<CNoteBaseChunk*> notes;
    for (const CTabStaffSync::PitchGroup& group : entry.groups)
        notes.insert(notes.end(), group.notes.begin(), group.notes.end());
    return notes;
}
} // namespace

CTabStaffSync::SliceList CTabStaffSync::CollectSlices(const CMeasure* measure) {
    SliceList slices;
    if (!measure)
        return slices;
    std::vector<CMeasureChunk*> verticals;
    measure->CollectVerticals(verticals);
    for (CMeasureChunk* chunk : verticals) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (!event || event->IsGrace())
            continue;
        SliceEntry entry;
        entry.event = event;
        // The voices hand over their heads slot by slot, so the lowest voice comes first inside a group.
        event->CollectNoteSet(entry.groups);
        slices.push_back(std::move(entry));
    }
    return slices;
}

// Has a side effect: a match links the two entries to each other. Linked entries are refused from
// then on, so the backward walk in MeasureMatches cannot pair a slice twice.
bool CTabStaffSync::SlicesMatch(SliceEntry& tab, SliceEntry& notation) {
    if (tab.paired || notation.paired)
        return false;
    const size_t a = tab.groups.size();
    const size_t b = notation.groups.size();
    bool match = false;
    if (a >= 1 && a <= 2 && b >= 1 && b <= 2) {
        // One or two pitches: either outer pitch of one may stand for either outer pitch of the other.
        const int32_t lowA = tab.groups.front().pitch, highA = tab.groups.back().pitch;
        const int32_t lowB = notation.groups.front().pitch, highB = notation.groups.back().pitch;
        match = SamePitchClass(lowA, lowB) || SamePitchClass(highA, highB) || SamePitchClass(lowA, highB) ||
                SamePitchClass(highA, lowB);
    } else if (a == b) {
        size_t differ = 0;
        for (size_t i = 0; i < a; ++i)
            if (!SamePitchClass(tab.groups[i].pitch, notation.groups[i].pitch))
                ++differ;
        // Up to a third of the pitches may differ, rounded down: one of three or of five, two of
        // six. Two slices without any pitches also match here.
        match = differ <= a / 3;
    }
    if (match) {
        tab.paired = &notation;
        notation.paired = &tab;
    }
    return match;
}

// Pairs the slices of two measures and judges the outcome. The links stay set even when the result
// is false, and Run counts them for itself.
bool CTabStaffSync::MeasureMatches(SliceList& tab, SliceList& notation) {
    const int64_t lenA = int64_t(tab.size());
    const int64_t lenB = int64_t(notation.size());
    const int64_t n = std::min(lenA, lenB);
    int64_t matched = 0;
    // One walk in the given direction: a first mismatch skips an entry of the longer list (none when both
    // are as long), a second one stops it.
    const auto walk = [&](bool forward) {
        int64_t a = forward ? 0 : lenA - 1;
        int64_t b = forward ? 0 : lenB - 1;
        const int64_t step = forward ? 1 : -1;
        bool skipped = false;
        // Example: five tablature slices against four, with the extra one at index 2. Indices 0
        // and 1 pair up, the mismatch skips the extra slice, and the last two pair with notation
        // slices 2 and 3, so matched reaches 4.
        while (a >= 0 && a < lenA && b >= 0 && b < lenB && matched < n) {
            if (SlicesMatch(tab[size_t(a)], notation[size_t(b)])) {
                a += step;
                b += step;
                ++matched;
                continue;
            }
            if (skipped || lenA == lenB)
                break;
            skipped = true;
            if (lenA > lenB)
                a += step;
            else
                b += step;
        }
    };
    walk(true);
    // One miss is accepted. If the shorter list has one slice or none, this holds even without a
    // match.
    if (matched >= n - 1)
        return true;
    // The second walk starts at the end and adds to the same count, so it can reach slices behind
    // the place where the first one stopped.
    walk(false);
    // With eight slices six must match; with three, one is enough.
    return matched >= n - 2 && matched >= n / 2;
}

bool CTabStaffSync::StavesSimilar(CStaff* tablature, CStaff* notation) {
    m_tabMeasures.clear();
    m_notationMeasures.clear();
    // Both lists are filled completely before the first pairing, because the links point at their
    // entries.
    for (int i = 0; i < tablature->GetMeasureCount(); ++i)
        m_tabMeasures.push_back(CollectSlices(tablature->GetMeasure(i)));
    for (int i = 0; i < notation->GetMeasureCount(); ++i)
        m_notationMeasures.push_back(CollectSlices(notation->GetMeasure(i)));
    size_t matching = 0;
    const size_t count = std::min(m_tabMeasures.size(), m_notationMeasures.size());
    for (size_t j = 0; j < count; ++j)
        if (MeasureMatches(m_tabMeasures[j], m_notationMeasures[j]))
            ++matching;
    // More than half of the tablature's measures must match, counted against the tablature even
    // when the notation is shorter: three of four, three of five.
    return matching > m_tabMeasures.size() / 2;
}

bool CTabStaffSync::Run(CStaff* tablature, CStaff* notation) {
    if (!tablature || !notation)
        return false;
    m_tablature = tablature;
    // Lists filled by an earlier StavesSimilar call are used again, and its verdict is not asked
    // for a second time.
    if (m_tabMeasures.empty() && m_notationMeasures.empty() && !StavesSimilar(tablature, notation))
        return false;
    for (size_t j = 0; j < m_tabMeasures.size(); ++j) {
        const SliceList& slices = m_tabMeasures[j];
        const auto paired = std::count_if(slices.begin(), slices.end(),
                                          [](const SliceEntry& e) { return e.paired != nullptr; });
        // A measure with more than two unmatched tablature slices is left as recognised.
        if (int64_t(paired) + 2 >= int64_t(slices.size()))
            CopyMeasure(int(j));
    }
    return true;
}

void CTabStaffSync::CopyMeasure(int j) {
    if (j < 0 || size_t(j) >= m_tabMeasures.size())
        return;
    for (const SliceEntry& entry : m_tabMeasures[size_t(j)]) {
        if (!entry.paired)
            continue;
        // Notes correspond by index in the flattened lists. If one slice has more notes than the
        // other, the surplus is left alone.
        const std::vector<CNoteBaseChunk*> tabNotes = Flatten(entry);
        const std::vector<CNoteBaseChunk*> notationNotes = Flatten(*entry.paired);
        const size_t count = std::min(tabNotes.size(), notationNotes.size());
        for (size_t i = 0; i < count; ++i)
            CopyNote(tabNotes[i], notationNotes[i]);
    }
}

// First brings the tablature note into the notation's voice, then copies the rhythm to its chord.
// It runs once per note, so a chord of several notes is written several times.
void CTabStaffSync::CopyNote(CNoteBaseChunk* tabNote, const CNoteBaseChunk* notationNote) {
    CDurationChunk* tabChord = tabNote->GetStem();
    const CDurationChunk* notationChord = notationNote->GetStem();
    CVerticalEventChunk* event = tabChord ? tabChord->GetVerticalEvent() : nullptr;
    if (!event || !notationChord)
        return;
    if (notationChord->GetVoice() == kSecondVoice && tabChord->GetVoice() != kSecondVoice) {
        auto* fret = dynamic_cast<CTabulatureNoteChunk*>(tabNote);
        auto* chord = dynamic_cast<CTabulatureStemChunk*>(tabChord);
        CDurationChunk* second = event->GetVoiceChunk(kSecondVoice);
        // A chord with other notes, or one facing an existing second voice, gives up just this
        // note. A lone note with the second voice free takes its whole chord along through
        // PlaceVoiceChunk instead.
        if (fret && chord && (second || chord->GetNoteCount() > 1)) {
            // The fret number alone goes to the slice's second-voice chord, made when missing.
            auto* target = dynamic_cast<CTabulatureStemChunk*>(second);
            if (!second) {
                auto made = std::make_unique<CTabulatureStemChunk>(
                    TakeNextObjectId(m_tablature->GetIdCounter()), notationChord->GetNoteValue(), 0);
                int32_t voice = kSecondVoice;
                // If the event refuses the new chord, the unique_ptr still owns and deletes it.
                // Ownership is released only after it was accepted.
                if (!event->TakeVoiceChunk(made.get(), voice))
                    return;
                target = made.release();
            }
            // The target is null when the second voice holds something other than a tablature
            // chord.
            if (!target || !fret->MoveToStem(target))
                return;
            if (chord->GetNoteCount() == 0)
                event->RemoveVoiceChunk(chord); // the emptied chord is destroyed
            // The old chord may be gone by now, so the rest must work on the target.
            tabChord = target;
        } else if (!event->PlaceVoiceChunk(tabChord, kSecondVoice, tabChord->GetVoice())) {
            return;
        }
    }
    // Voices can still differ, for instance when the notation note is in another voice than a
    // tablature chord already in the second one. The rhythm is then not copied.
    if (tabChord->GetVoice() != notationChord->GetVoice())
        return;
    tabChord->SetDurationValue(notationChord->GetNoteValue());
    tabChord->SetDots(notationChord->GetDots());
    CopyBeamAndTuplets(tabChord, notationChord);
}

void CTabStaffSync::CopyBeamAndTuplets(CDurationChunk* tabChord, const CDurationChunk* notationChord) {
    // The first chord of a notation beam creates its tablature counterpart, and later chords find
    // it by the beam's id. The reference into the map stores the new beam directly. A chord that
    // already has a beam keeps it.
    if (const CBeamChunkData* beam = notationChord->GetBeam(); beam && !tabChord->IsBeamed()) {
        CBeamChunkData*& mapped = m_beamMap[beam->GetId()];
        if (!mapped)
            mapped = CreateBeamChunkData(nullptr, m_tablature);
        if (mapped)
            mapped->Associate(nullptr, tabChord);
    }
    CMeasure* measure = tabChord->GetMeasure();
    const int32_t position = tabChord->GetPosition();
    for (int i = 0; i < notationChord->GetTupletCount(); ++i) {
        const CTupletChunkData* source = notationChord->GetTupletAt(i);
        if (!source || !measure)
            continue;
        CTupletChunkData*& mapped = m_tupletMap[source->GetId()];
        if (mapped) {
            // Widen the tablature tuplet over the chord.
            CLongChunkEnd* start = mapped->GetStart();
            CLongChunkEnd* end = mapped->GetEnd();
            bool moved = false;
            // Only a marker in the chord's own measure is compared, since positions of different
            // measures have no common scale. Example: a tuplet made at 8000 has markers at 7999
            // and 8001; a chord at 12000 moves the end to 12001.
            if (start && start->GetMeasure() == measure && position - 1 < start->GetPosition()) {
                start->SetMeasurePosition(position - 1);
                moved = true;
            }
            if (end && end->GetMeasure() == measure && position + 1 > end->GetPosition()) {
                end->SetMeasurePosition(position + 1);
                moved = true;
            }
            // The markers were moved directly, so the measure's chunks have to be put back in
            // order.
            if (moved)
                measure->SortChunks();
        } else {
            // A new tuplet starts out just around this one chord and grows as further chords of
            // the same source arrive. If creation fails the map entry stays null, and the next
            // chord tries again.
            mapped = CreateTuplet(nullptr, measure, position - 1, measure, position + 1);
            if (!mapped)
                continue;
            mapped->SetRatio(source->GetActual(), source->GetNormal(), source->GetText());
        }
        // A tuplet holds the chords between its markers.
        mapped->RebuildChunkList();
    }
}
