// Part-wide edits of the grid: exchanging cells, the two-staff brace, voice usage and column widths.

#include <memory>
#include <utility>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiTrack.h"
#include "platform/Arithmetic.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MidiChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// A measure's MIDI partner leaves its track and dies.
void DropMidiMeasure(CMeasure* measure) {
    CMidiMeasure* midiMeasure = measure ? measure->GetMidiMeasure() : nullptr;
    if (!midiMeasure || midiMeasure->GetScoreMeasure() != measure)
        return;
    if (CMidiTrack* track = midiMeasure->GetTrack())
        track->RemoveMeasure(midiMeasure, false).reset();
}

// Takes a measure's track-name events out of it; the caller owns them until it gives them to a measure.
std::vector<CMeasureChunk*> TakeTrackNameEvents(CMeasure* measure) {
    std::vector<CMeasureChunk*> taken;
    if (!measure)
        return taken;
    for (CMeasureChunk* chunk : measure->CopyChunkList()) {
        auto* meta = dynamic_cast<CMetaEvChunk*>(chunk);
        if (meta && meta->GetMetaType() == CMetaEvChunk::kMetaTrackName &&
            measure->RemoveChunk(meta, false, nullptr))
            taken.push_back(meta);
    }
    return taken;
}

// Hands taken chunks to a measure; without one they are destroyed, as nothing else holds them.
void GiveChunks(CMeasure* measure, const std::vector<CMeasureChunk*>& chunks) {
    for (CMeasureChunk* chunk : chunks) {
        if (!measure || !measure->AddChunk(chunk))
            delete chunk;
    }
}

} // namespace

bool CSystemManager::SwapMeasures(CStaff* staffA, int columnA, CStaff* staffB, int columnB) {
    CSystem* systemA = GetSystem(columnA);
    CSystem* systemB = GetSystem(columnB);
    const int rowA = IndexOfStaff(staffA);
    const int rowB = IndexOfStaff(staffB);
    if (!systemA || !systemB || rowA == NotFound || rowB == NotFound)
        return false;
    if (systemA == systemB && rowA == rowB)
        return true;
    CMeasure* measureA = staffA->GetMeasure(columnA);
    CMeasure* measureB = staffB->GetMeasure(columnB);
    // A measure where a key starts takes the key along; the measures that followed it in its old row fall
    // back to the key that row carries there (the relinking below), so swapping the cells back gives every
    // row its keys back.
    for (CMeasure* measure : {measureA, measureB}) {
        CKeySignatureChunk* keySignature = measure ? measure->GetKeySignature() : nullptr;
        if (keySignature && keySignature->IsFirstMeasure(measure))
            keySignature->ReleaseFollowingMeasures();
    }

    staffA->RemoveMeasureAt(columnA, true);
    staffB->RemoveMeasureAt(columnB, true);
    std::unique_ptr<CMeasure> ownA = systemA->TakeMeasure(rowA);
    std::unique_ptr<CMeasure> ownB = systemB->TakeMeasure(rowB);
    systemB->SetMeasure(rowB, std::move(ownA));
    staffB->SetMeasure(columnB, measureA);
    systemA->SetMeasure(rowA, std::move(ownB));
    staffA->SetMeasure(columnA, measureB);

    // The MIDI measures follow the cells: the old partners go first, so that relinking the keys below
    // writes no key into the tracks the measures left, and each moved measure gets a new one, built from
    // its content, in its new column's MIDI system when its new staff plays.
    DropMidiMeasure(measureA);
    DropMidiMeasure(measureB);
    // The track-name events (meta events of type 3) stay with their cells: each moves on to the measure
    // that took its old measure's place, so every staff keeps its own name event. Their MIDI partners went
    // with the old MIDI measures and are built again below.
    const std::vector<CMeasureChunk*> namesA = TakeTrackNameEvents(measureA);
    const std::vector<CMeasureChunk*> namesB = TakeTrackNameEvents(measureB);
    GiveChunks(measureB, namesA);
    GiveChunks(measureA, namesB);
    for (CStaff* staff : {staffA, staffB}) {
        staff->LinkKeySignatures();
        staff->RelinkClefs();
    }
    const std::pair<CMeasure*, CStaff*> moved[] = {{measureA, staffB}, {measureB, staffA}};
    for (const auto& [measure, staff] : moved) {
        CSystem* system = measure ? measure->GetSystem() : nullptr;
        if (system && system->GetMidiSystem() && staff->GetMidiTrack())
            CreateMidiMeasureForMeasure(measure, system->GetMidiSystem());
    }
    return true;
}

void CSystemManager::SetTwoStaffBrace(COperationTransaction* transaction) {
    if (GetRegularStaffCount() != 2)
        return;
    int regularAbove = 0;
    for (int row = 0; row < GetStaffCount(); ++row) {
        CStaff* staff = GetStaff(row);
        if (!staff)
            continue;
        uint32_t flags = staff->GetGroupFlags() & ~0x770u;
        const bool ossia = staff->GetOssiaKind() != 0;
        if (!ossia && regularAbove == 0)
            flags |= CStaff::GroupBrace | CStaff::GroupBraceStart;
        else if (!ossia && regularAbove == 1)
            flags |= CStaff::GroupBrace | CStaff::GroupBraceEnd;
        else if (ossia && regularAbove == 1)
            flags |= CStaff::GroupBrace;
        if (flags != staff->GetGroupFlags())
            staff->SetBracketFlags(transaction, flags);
        if (!ossia)
            ++regularAbove;
    }
}

void CSystemManager::GetVoiceUsage(std::vector<std::array<uint32_t, 4>>& table) const {
    table.assign(size_t(GetStaffCount()), std::array<uint32_t, 4>{});
    for (int row = 0; row < GetStaffCount(); ++row) {
        const CStaff* staff = GetStaff(row);
        for (int voice = 0; staff && voice < 4; ++voice)
            table[size_t(row)][size_t(voice)] = staff->UsesVoice(voice) ? 1u : 0u;
    }
}

void CSystemManager::ScaleSystemWidths(int32_t percent) {
    for (int column = 0; column < GetSystemCount(); ++column) {
        if (CSystem* system = GetSystem(column))
            system->Resize(nullptr, ClampToInt32(int64_t(system->GetStoredWidth()) * percent / 100));
    }
}
