// Writing MIDI edits of a score-linked sequence back into the score by notating the affected MIDI measures
// again, with the old notation's properties carried over from a scratch copy.

#include "midi/conversion/MidiWriteBack.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "midi/conversion/MeasureNotation.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiUndoGroup.h"
#include "score/model/DocumentContext.h"
#include "score/model/NoteBaseChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/PartClipboard.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Walks along tie and chain links stop after this many steps (links read from files may form cycles).
constexpr int kMaxLinkWalk = 1 << 20;

// Turns the process-wide MIDI build switch off for the lifetime of the object and on again on every way out
// (or earlier, through TurnOn).
class CMidiBuildPause {
public:
    CMidiBuildPause() { SetMidiBuildEnabled(false); }
    ~CMidiBuildPause() { TurnOn(); }
    CMidiBuildPause(const CMidiBuildPause&) = delete;
    CMidiBuildPause& operator=(const CMidiBuildPause&) = delete;
    void TurnOn() { SetMidiBuildEnabled(true); }
};

// Holds the change sets of the parts (see CMidiChangeSet::SetHeld) for the lifetime of the object and lets
// them go on every way out (or earlier, through Release): the score edits made while the build is off queue
// their measures, which apply once the build is on again.
class CChangeSetHold {
public:
    CChangeSetHold() = default;
    ~CChangeSetHold() { Release(); }
    CChangeSetHold(const CChangeSetHold&) = delete;
    CChangeSetHold& operator=(const CChangeSetHold&) = delete;
    void Hold(CMidiPart* part) {
        if (part && !part->GetChangeSet().IsHeld()) {
            part->GetChangeSet().SetHeld(true);
            m_parts.push_back(part);
        }
    }
    void Release() {
        for (CMidiPart* part : m_parts)
            part->GetChangeSet().SetHeld(false);
        m_parts.clear();
    }

private:
    std::vector<CMidiPart*> m_parts;
};

// The document of a scratch score: its own id counter and instrument list, the source document's settings
// (read while the copy lays itself out). It has no sequence, so nothing done to the scratch score builds
// MIDI events.
class CScratchDocument : public CDocumentContext {
public:
    explicit CScratchDocument(CDocumentContext* source)
        : m_source(source), m_instruments(&m_counter), m_score(std::make_unique<CScore>()) {
        m_score->SetDocument(this);
    }
    ~CScratchDocument() override { m_score.reset(); }
    CScratchDocument(const CScratchDocument&) = delete;
    CScratchDocument& operator=(const CScratchDocument&) = delete;

    CScore* GetScore() override { return m_score.get(); }
    ObjectIdCounter* GetIdCounter() override { return &m_counter; }
    IPropertiesOwner* GetSettings() override { return m_source ? m_source->GetSettings() : nullptr; }
    CMidiInstrumentList* GetInstrumentList() override { return &m_instruments; }
    // The copy keeps the positions of the events it copies.
    bool IsAutoSpacing() override { return false; }

    CScore& Score() { return *m_score; }

private:
    CDocumentContext* m_source;
    ObjectIdCounter m_counter{0};
    CMidiInstrumentList m_instruments;
    std::unique_ptr<CScore> m_score;
};

// The scratch copy of one score part: one column for each column of the part that holds an affected
// measure, in order, with every staff (untrimmed, so the copy of a measure stands in the copy column of its
// column and in its own row), holding the vertical events of the affected measures.
struct SScratchCopy {
    std::unique_ptr<CScratchDocument> document;
    CPart* part = nullptr;
    // The part's column index of each copy column.
    std::vector<int32_t> columns;
};

bool ComesBefore(const CMidiMeasure* a, const CMidiMeasure* b) {
    const int systemA = a->GetSystem() ? a->GetSystem()->GetIndex() : -1;
    const int systemB = b->GetSystem() ? b->GetSystem()->GetIndex() : -1;
    if (systemA != systemB)
        return systemA < systemB;
    const int trackA = a->GetTrack() ? a->GetTrack()->GetIndex() : -1;
    const int trackB = b->GetTrack() ? b->GetTrack()->GetIndex() : -1;
    if (trackA != trackB)
        return trackA > trackB;
    return a->GetId() < b->GetId();
}

void InsertSorted(std::vector<CMidiMeasure*>& affected, CMidiMeasure* measure) {
    if (!measure || std::find(affected.begin(), affected.end(), measure) != affected.end())
        return;
    affected.insert(std::upper_bound(affected.begin(), affected.end(), measure, ComesBefore), measure);
}

// The tuplets that begin and end in the measure.
std::vector<CTupletChunkData*> TupletsWithin(const CMeasure& measure) {
    std::vector<CTupletChunkData*> tuplets;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        auto* marker = dynamic_cast<CLongChunkEnd*>(measure.GetChunk(i));
        auto* tuplet = marker ? dynamic_cast<CTupletChunkData*>(marker->GetData()) : nullptr;
        if (tuplet && tuplet->GetStart() && tuplet->GetEnd() &&
            tuplet->GetStart()->GetMeasure() == &measure && tuplet->GetEnd()->GetMeasure() == &measure &&
            std::find(tuplets.begin(), tuplets.end(), tuplet) == tuplets.end())
            tuplets.push_back(tuplet);
    }
    return tuplets;
}

// The tuplets within the measure join the copy selection: the copied chords keep their tuplets (and so their
// times), and a note of one is written inside a tuplet again.
void SelectTupletMarkers(CMeasure& measure) {
    for (CTupletChunkData* tuplet : TupletsWithin(measure))
        tuplet->SetInSelection(true);
}

// The vertical events of the measure and their voice chunks, and the tuplet markers, leave the copy
// selection again.
void DeselectVoiceContent(CMeasure& measure) {
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        CMeasureChunk* chunk = measure.GetChunk(i);
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
            event->SelectVoices(nullptr, 0, true);
        else if (auto* marker = dynamic_cast<CLongChunkEnd*>(chunk); marker && marker->GetData())
            marker->GetData()->SetInSelection(false);
    }
}

// Copies the voice content of the paired measures of one score part into a scratch score.
SScratchCopy CopyVoiceContent(CPart& part, const std::vector<CMeasure*>& measures) {
    SScratchCopy copy;
    CScore* score = part.GetScore();
    copy.document = std::make_unique<CScratchDocument>(score ? score->GetDocument() : nullptr);
    // The time signatures in force go along, so that the copy's columns have their meters without laying
    // the copy out again.
    std::vector<std::pair<CTimeSignatureChunk*, bool>> meters;
    for (CMeasure* measure : measures) {
        if (measure->GetSystem())
            copy.columns.push_back(int32_t(measure->GetSystem()->GetIndex()));
        measure->SelectVoiceEvents();
        SelectTupletMarkers(*measure);
        CTimeSignatureChunk* meter =
            measure->GetSystem() ? measure->GetSystem()->GetTimeSignature() : nullptr;
        if (meter &&
            std::none_of(meters.begin(), meters.end(), [&](const auto& m) { return m.first == meter; })) {
            meters.emplace_back(meter, meter->IsInSelection());
            meter->SetInSelection(true);
        }
    }
    std::sort(copy.columns.begin(), copy.columns.end());
    copy.columns.erase(std::unique(copy.columns.begin(), copy.columns.end()), copy.columns.end());
    SPartCopyRequest request;
    request.trimEdgeSystems = false;
    request.dropEmptyStaves = false;
    request.columns = copy.columns;
    copy.part = CopyPartSelection(part, copy.document->Score(), request);
    // The copied tuplets take their chords (which then last their tuplet values).
    for (CStaff* staff : copy.part ? copy.part->GetSystemManager()->GetStaves() : std::vector<CStaff*>{}) {
        if (staff)
            staff->RefreshLongChunks();
    }
    for (CMeasure* measure : measures)
        DeselectVoiceContent(*measure);
    for (const auto& [meter, selected] : meters)
        meter->SetInSelection(selected);
    return copy;
}

// The measure of the copy in the copy column of the score measure's column, in the measure's row.
CMeasure* CopyOf(const SScratchCopy& copy, const CMeasure& measure) {
    CSystemManager* grid = copy.part ? copy.part->GetSystemManager() : nullptr;
    const CSystem* system = measure.GetSystem();
    const CStaff* staff = measure.GetStaff();
    if (!grid || !system || !staff)
        return nullptr;
    const auto found =
        std::lower_bound(copy.columns.begin(), copy.columns.end(), int32_t(system->GetIndex()));
    if (found == copy.columns.end() || *found != int32_t(system->GetIndex()))
        return nullptr;
    CSystem* column = grid->GetSystem(int(found - copy.columns.begin()));
    return column ? column->GetMeasure(staff->GetIndex()) : nullptr;
}

// The heads of a chord (lowest first), none for a rest or null.
std::vector<CNoteBaseChunk*> HeadsOf(const CDurationChunk* chord) {
    std::vector<CNoteBaseChunk*> heads;
    if (chord)
        chord->AddNotesTo(heads);
    return heads;
}

// Index of the head that sounds the key among the heads, -1 when none does.
int FindHeadIndex(const std::vector<CNoteBaseChunk*>& heads, int32_t key) {
    for (size_t n = 0; n < heads.size(); ++n) {
        if (heads[n] && ClampMidiValue(heads[n]->GetMidiPitch(false)) == key)
            return int(n);
    }
    return -1;
}

// The first vertical event (grace or main, as asked) with a chunk in the voice whose notes the MIDI measure
// notates at the tick: a grace event at its onset, a main event at its onset less the lead-in of the grace
// notes on its beat (the notes are built that way). Exact in ticks, where a fraction of the measure misses
// the thirds and fifths of tuplets.
CVerticalEventChunk* FindEventAtTick(const CMeasure& measure, const CMidiMeasure& midiMeasure, int64_t tick,
                                     bool grace, int32_t voice) {
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(i));
        if (!event || event->IsGrace() != grace || !event->GetVoiceChunk(voice))
            continue;
        int64_t at = midiMeasure.ScoreUnitsToTicks(event->GetOnset());
        if (!grace)
            at -= midiMeasure.ScoreUnitsToTicks(event->GetGraceLeadIn());
        if (at == tick)
            return event;
    }
    return nullptr;
}

// The first vertical event with the onset that is (or is not) a grace event.
CVerticalEventChunk* FindEventAtOnset(const CMeasure& measure, int32_t onset, bool grace) {
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(i));
        if (event && event->IsGrace() == grace && event->GetOnset() == onset)
            return event;
    }
    return nullptr;
}

} // namespace

void CollectTouchedMeasures(CMidiNote* note, std::vector<CMidiMeasure*>& affected) {
    std::stable_sort(affected.begin(), affected.end(), ComesBefore);
    affected.erase(std::unique(affected.begin(), affected.end()), affected.end());
    if (!note)
        return;
    std::set<const CMidiNote*> visited{note};
    CMidiNote* first = note;
    for (int steps = 0; steps < kMaxLinkWalk; ++steps) {
        CMidiNote* previous = first->GetTiedFrom() ? first->GetTiedFrom() : first->GetChainPrevious();
        if (!previous || !visited.insert(previous).second)
            break;
        first = previous;
    }
    visited = {first};
    CMidiNote* current = first;
    for (int steps = 0; current && steps < kMaxLinkWalk; ++steps) {
        InsertSorted(affected, current->GetMeasure());
        CMidiNote* next = current->GetTiedTo() ? current->GetTiedTo() : current->GetChainNext();
        if (!next || !visited.insert(next).second)
            break;
        current = next;
    }
}

void CollectBoundaryTies(CMidiMeasure* measure, COperationTransaction* transaction, MidiTieList& ties) {
    (void)transaction; // the ties are made later, by TieAcrossMeasures
    for (int e = 0; measure && e < measure->GetEventCount(); ++e) {
        // Other events (a program change or key at the start) are passed over: the ties of the notes after
        // them are wanted too.
        auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(e));
        if (!note || note->IsNoteOff())
            continue;
        CMidiNote* next = note->GetTiedTo();
        if (next && next->GetTiedFrom() == note && note->GetLastNotatedHead())
            ties.emplace_back(note, next);
        CMidiNote* previous = note->GetTiedFrom();
        if (previous && previous->GetTiedTo() == note && note->GetFirstNotatedHead() &&
            !previous->GetLastNotatedHead())
            ties.emplace_back(previous, note);
    }
}

void RelinkNotesToCopy(CMidiMeasure* measure, CMeasure* copy) {
    CMeasure* original = measure ? measure->GetScoreMeasure() : nullptr;
    const int32_t length = measure ? measure->GetLength() : 0;
    for (int e = 0; measure && e < measure->GetEventCount(); ++e) {
        auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(e));
        if (!note || note->IsNoteOff())
            continue;
        auto* head = note->GetHead();
        if (!head)
            continue;
        const CDurationChunk* oldChord = head->GetStem();
        const bool grace = oldChord && oldChord->IsGrace();
        const int32_t voice = note->GetVoice();
        note->LinkToNoteHead(nullptr);
        if (!copy || length <= 0 || voice < 0 || voice >= CVerticalEventChunk::kVoiceCount)
            continue;
        CVerticalEventChunk* copied =
            FindEventAtTick(*copy, *measure, note->GetNotatedTimeInMeasure(), grace, voice);
        const std::vector<CNoteBaseChunk*> copiedHeads =
            HeadsOf(copied ? copied->GetVoiceChunk(voice) : nullptr);
        if (copiedHeads.empty())
            continue;
        // The copy's heads lack the key signature and the accidentals before them that the copy did not
        // take, so the head sounding the key is found in the same chord of the score measure, and the head
        // at its index in the copy is taken.
        CVerticalEventChunk* event =
            original ? FindEventAtOnset(*original, copied->GetOnset(), grace) : nullptr;
        const int index =
            FindHeadIndex(HeadsOf(event ? event->GetVoiceChunk(voice) : nullptr), note->GetKey());
        if (index >= 0 && size_t(index) < copiedHeads.size())
            note->LinkToNoteHead(copiedHeads[size_t(index)]);
    }
}

void WriteMidiMeasuresToScore(const std::vector<CMidiMeasure*>& affected,
                              COperationTransaction* transaction) {
    if (affected.empty())
        return;
    // 1. One group of the caller's transaction; the score edits below build no MIDI events.
    CMidiUndoGroup group(transaction, 0);
    CMidiBuildPause buildPause;
    std::vector<std::pair<CMidiMeasure*, CMeasure*>> pairs;
    for (CMidiMeasure* measure : affected) {
        CMeasure* scoreMeasure = measure ? measure->GetScoreMeasure() : nullptr;
        if (scoreMeasure && scoreMeasure->GetStaff() && scoreMeasure->GetStaff()->GetPart() &&
            std::none_of(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == measure; }))
            pairs.emplace_back(measure, scoreMeasure);
    }
    if (pairs.empty())
        return;
    CChangeSetHold hold;
    for (const auto& [midiMeasure, scoreMeasure] : pairs)
        hold.Hold(midiMeasure->GetTrack() ? midiMeasure->GetTrack()->GetPart() : nullptr);

    // 2-4. The old notation of each score part goes to a scratch copy of the affected columns; every paired
    // measure has its copy in the copy column of its column, in the same row.
    std::map<CPart*, std::vector<CMeasure*>> measuresByPart;
    for (const auto& [midiMeasure, scoreMeasure] : pairs)
        measuresByPart[scoreMeasure->GetStaff()->GetPart()].push_back(scoreMeasure);
    std::map<CPart*, SScratchCopy> copies;
    for (auto& [part, measures] : measuresByPart)
        copies[part] = CopyVoiceContent(*part, measures);
    std::vector<CMeasure*> copyMeasures;
    for (const auto& [midiMeasure, scoreMeasure] : pairs)
        copyMeasures.push_back(CopyOf(copies[scoreMeasure->GetStaff()->GetPart()], *scoreMeasure));

    // 5. The copies take their MIDI measures' meters; the notes link to the copied heads and the MIDI
    // measures let their score measures go, so that emptying the score measures destroys no MIDI note.
    for (size_t i = 0; i < pairs.size(); ++i) {
        CMidiMeasure* midiMeasure = pairs[i].first;
        CMeasure* copy = copyMeasures[i];
        if (copy && copy->GetSystem()) {
            int32_t numerator = 4;
            int32_t denominator = 4;
            int32_t clocks = 0;
            int32_t thirtySeconds = 0;
            midiMeasure->GetTimeSignature(numerator, denominator, clocks, thirtySeconds);
            int32_t copyNumerator = 4;
            int32_t copyDenominator = 4;
            GetMidiMeter(copy->GetSystem(), copyNumerator, copyDenominator);
            if (copyNumerator != numerator || copyDenominator != denominator) {
                CScore& scratch = copies[pairs[i].second->GetStaff()->GetPart()].document->Score();
                COperationTransaction direct(scratch.GetDocument(), nullptr, scratch.GetIdCounter());
                direct.Begin(0);
                copy->GetSystem()->SetTimeSignature(&direct, numerator, denominator);
                direct.End();
            }
        }
    }
    // The copied columns' onsets follow their content and meters.
    for (CMeasure* copy : copyMeasures) {
        if (copy && copy->GetSystem())
            copy->GetSystem()->ComputeEventTimes(false);
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
        CMidiMeasure* midiMeasure = pairs[i].first;
        CMeasure* copy = copyMeasures[i];
        RelinkNotesToCopy(midiMeasure, copy);
        midiMeasure->ReleaseCounterpart();
    }

    // 6. The score measures are emptied. Their own tuplets go too: the copy holds them, and the notes of
    // each are written inside a new one.
    for (const auto& [midiMeasure, scoreMeasure] : pairs) {
        for (CTupletChunkData* tuplet : TupletsWithin(*scoreMeasure))
            tuplet->DeleteWithUndo(transaction);
        scoreMeasure->DeleteAllVerticals(transaction);
        midiMeasure->ComputeVoicesUsed();
    }

    // 7-8. Each MIDI measure is notated again; its notes take over the properties of the heads they are
    // linked to. The ties over the measures' bounds are collected.
    MidiTieList ties;
    const NotationPostSteps noPostSteps{};
    for (const auto& [midiMeasure, scoreMeasure] : pairs)
        NotateMeasure(midiMeasure, scoreMeasure, transaction, noPostSteps, 0, ties);
    for (const auto& [midiMeasure, scoreMeasure] : pairs)
        CollectBoundaryTies(midiMeasure, transaction, ties);

    // 9. Lyrics and other slice attachments, and the beams, follow the copy.
    for (size_t i = 0; i < pairs.size(); ++i) {
        CMeasure* copy = copyMeasures[i];
        if (!copy)
            continue;
        CMeasure* scoreMeasure = pairs[i].second;
        scoreMeasure->TakeOverAttachmentsFrom(transaction, *copy);
        scoreMeasure->CopyBeamsFrom(transaction, *copy);
    }

    // 10-11. The MIDI measures drop every link to the old notation and link to their score measures again.
    for (const auto& [midiMeasure, scoreMeasure] : pairs) {
        midiMeasure->ReleaseEventLinks();
        midiMeasure->SetCounterpart(scoreMeasure);
    }

    // 12. Ties over the bar lines.
    TieAcrossMeasures(transaction, ties, pairs.back().second->GetStaff()->GetPart());

    // 13-14. The MIDI measures are emptied and built from the new notation.
    // Every track whose measures were emptied puts its end of track back (a cleared last measure lost it),
    // and every staff refreshes its spanning symbols, not only those of the first pair: affected measures
    // may lie on several staves.
    std::vector<CMidiTrack*> tracks;
    std::vector<CStaff*> staves;
    // A group of a measure left alone may have generated into an emptied one (the continuation of a note a
    // tenuto carried over the bar line): its measures apply again once the emptied measures are built.
    std::vector<CMidiMeasure*> generators;
    for (const auto& [midiMeasure, scoreMeasure] : pairs) {
        for (int e = 0; e < midiMeasure->GetEventCount(); ++e) {
            CMidiNoteGroup* generator = midiMeasure->GetEvent(e)->GetGeneratingGroup();
            if (!generator)
                continue;
            for (CMidiMeasure* measure : generator->GetRegisteredMeasures()) {
                if (std::find(generators.begin(), generators.end(), measure) == generators.end() &&
                    std::none_of(pairs.begin(), pairs.end(),
                                 [measure](const auto& pair) { return pair.first == measure; }))
                    generators.push_back(measure);
            }
        }
    }
    for (const auto& [midiMeasure, scoreMeasure] : pairs) {
        midiMeasure->Clear();
        if (midiMeasure->GetTrack() &&
            std::find(tracks.begin(), tracks.end(), midiMeasure->GetTrack()) == tracks.end())
            tracks.push_back(midiMeasure->GetTrack());
        if (std::find(staves.begin(), staves.end(), scoreMeasure->GetStaff()) == staves.end())
            staves.push_back(scoreMeasure->GetStaff());
    }
    for (CMidiTrack* track : tracks)
        track->SyncEndOfTrack();
    hold.Release();
    buildPause.TurnOn();
    for (const auto& [midiMeasure, scoreMeasure] : pairs)
        BuildMidiMeasure(scoreMeasure, midiMeasure);
    for (CMidiMeasure* measure : generators)
        measure->MarkChanged(false);
    for (CMidiMeasure* measure : generators)
        measure->ApplyChanges(true);
    // Emptying a track's first measure destroyed its automatic program changes while later measures kept
    // using their instruments; every instrument in use gets its program change back.
    for (CMidiTrack* track : tracks) {
        std::vector<CMidiInstrument*> used;
        for (const auto& [instrument, count] : track->GetInstrumentUses())
            used.push_back(instrument);
        for (CMidiInstrument* instrument : used)
            track->EnsureAutomaticProgramChange(instrument);
    }

    // 15. The spanning symbols collect their chords again, and the MIDI changes are applied.
    for (CStaff* staff : staves)
        staff->RefreshLongChunks();
}

void WriteTrackToScore(CMidiTrack* track, COperationTransaction* transaction) {
    if (!track || !track->GetStaff())
        return;
    std::vector<CMidiMeasure*> affected;
    for (int m = 0; m < track->GetMeasureCount(); ++m)
        if (CMidiMeasure* measure = track->GetMeasure(m))
            affected.push_back(measure);
    std::stable_sort(affected.begin(), affected.end(), ComesBefore);
    WriteMidiMeasuresToScore(affected, transaction);
}

void WritePartToScore(CMidiPart* part, COperationTransaction* transaction) {
    if (!part || !part->GetScorePart())
        return;
    for (int t = 0; t < part->GetTrackCount(); ++t)
        WriteTrackToScore(part->GetTrack(t), transaction);
}
