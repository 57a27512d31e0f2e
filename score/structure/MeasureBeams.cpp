// Beams of a measure: beaming given chords, grouping chords by beat, beaming every voice, removing beams
// that no longer join two chords, and copying the beam groups of another measure.

#include <cstdint>
#include <vector>

#include "midi/model/NotationTables.h"
#include "score/model/DurationChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"

namespace {

// Note-value code of a quarter: this and longer values take no beam.
constexpr int32_t kQuarterCode = 4;
// The length of a whole note in onset units.
constexpr int64_t kWholeLength = 0x2A000;
// Beat-group length without a time signature: one quarter per unit of the 4/4 entry.
constexpr int64_t kQuarterLength = 0xA800;

bool IsChord(const CDurationChunk* chunk) {
    return chunk && (chunk->GetTag() == CStemChunk::kTag || chunk->GetTag() == CTabulatureStemChunk::kTag);
}

bool Holds(const CMeasure& measure, const CMeasureChunk* chunk) {
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        if (measure.GetChunk(i) == chunk)
            return true;
    }
    return false;
}

// The chords of the voice slot in the measure's vertical events, in list order; grace events only when asked.
std::vector<CDurationChunk*> ChordsOfVoice(const CMeasure& measure, int32_t voice, bool withGrace) {
    std::vector<CDurationChunk*> chords;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(i));
        if (!event || (!withGrace && event->IsGrace()))
            continue;
        CDurationChunk* chunk = event->GetVoiceChunk(voice);
        if (IsChord(chunk))
            chords.push_back(chunk);
    }
    return chords;
}

// The length of one beam group in the measure's meter.
int64_t BeatGroupLength(const CMeasure& measure) {
    const CSystem* system = measure.GetSystem();
    const CTimeSignatureChunk* meter = system ? system->GetTimeSignature() : nullptr;
    if (!meter)
        return int64_t(GetBeamGroupUnits(4, 4)) * kQuarterLength;
    const int32_t numerator = meter->GetNumerator() != 0 ? meter->GetNumerator() : 4;
    const int32_t denominator = meter->GetDenominator();
    // A meter without denominator counts in units of its numerator.
    const int32_t unit = denominator != 0 ? denominator : numerator;
    return int64_t(GetBeamGroupUnits(numerator, unit)) * (kWholeLength / unit);
}

} // namespace

CBeamChunkData* CMeasure::BeamChords(COperationTransaction* transaction,
                                     const std::vector<CDurationChunk*>& chords) {
    if (chords.size() < 2)
        return nullptr;
    CBeamChunkData* beam = CreateBeamChunkData(transaction, m_staff);
    if (!beam)
        return nullptr;
    for (CDurationChunk* chord : chords)
        beam->Associate(transaction, chord);
    beam->FitToStems(transaction);
    return beam;
}

void CMeasure::BeamGroups(COperationTransaction* transaction, const std::vector<CDurationChunk*>& chords) {
    std::vector<CDurationChunk*> group;
    for (CDurationChunk* chord : chords) {
        if (chord->GetNoteValue() <= kQuarterCode) {
            BeamChords(transaction, group);
            group.clear();
            continue;
        }
        if (!chord->IsBeamed())
            group.push_back(chord);
    }
    BeamChords(transaction, group);
}

void CMeasure::BeamByBeat(COperationTransaction* transaction, const std::vector<CDurationChunk*>& chords) {
    if (chords.size() < 2)
        return;
    const int64_t length = BeatGroupLength(*this);
    if (length <= 0)
        return;
    std::vector<CDurationChunk*> group;
    int64_t beat = 0;
    for (CDurationChunk* chord : chords) {
        const int64_t chordBeat = int64_t(chord->GetOnset()) / length;
        if (!group.empty() && chordBeat != beat) {
            BeamGroups(transaction, group);
            group.clear();
        }
        beat = chordBeat;
        group.push_back(chord);
    }
    BeamGroups(transaction, group);
}

void CMeasure::BeamVoice(COperationTransaction* transaction, int voice) {
    if (voice >= 0 && voice < CVerticalEventChunk::kVoiceCount)
        BeamByBeat(transaction, ChordsOfVoice(*this, voice, false));
}

void CMeasure::BeamAllVoices(COperationTransaction* transaction) {
    for (int32_t voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice)
        BeamVoice(transaction, voice);
}

void CMeasure::RemoveBrokenBeams(COperationTransaction* transaction) {
    std::vector<CMeasureChunk*> snapshot;
    for (int i = 0; i < GetChunkCount(); ++i)
        snapshot.push_back(GetChunk(i));
    for (CMeasureChunk* chunk : snapshot) {
        // A beam deleted earlier in the walk took its pieces with it.
        if (chunk->GetTag() != CBeamChunkData::kPieceTag || !Holds(*this, chunk))
            continue;
        auto* piece = dynamic_cast<CBeamChunk*>(chunk);
        CBeamChunkData* beam = piece ? piece->GetBeam() : nullptr;
        if (!beam || beam->GetStemCount() > 1)
            continue;
        const CDurationChunk* first = beam->GetFirstStem();
        if (!(first && first->IsGrace()))
            beam->DeleteWithUndo(transaction);
    }
}

void CMeasure::Rebeam(COperationTransaction* transaction) {
    RemoveBrokenBeams(transaction);
    BeamAllVoices(transaction);
}

void CMeasure::CopyBeamsFrom(COperationTransaction* transaction, const CMeasure& other) {
    for (int32_t voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice) {
        std::vector<const CBeamChunkData*> beams;
        for (const CDurationChunk* chord : ChordsOfVoice(other, voice, true)) {
            const CBeamChunkData* beam = chord->GetBeam();
            if (beam && beam->GetFirstStem() == chord)
                beams.push_back(beam);
        }
        for (const CBeamChunkData* beam : beams) {
            const int32_t from = beam->GetFirstStem()->GetOnset();
            const int32_t to = beam->GetLastStem()->GetOnset();
            std::vector<CDurationChunk*> chords;
            for (CDurationChunk* chord : ChordsOfVoice(*this, voice, true)) {
                if (chord->GetOnset() >= from && chord->GetOnset() <= to)
                    chords.push_back(chord);
            }
            BeamGroups(transaction, chords);
        }
    }
}
