#include "tools/classifiers/MeasureRepeatSigns.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Arithmetic.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/ClefChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/VisitingVe.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// What a voice slot of an event sounds: the kind of its chunk (chord or rest), its duration and, for a
// chord, its notes' pitches from low to high.
struct SVoiceSound {
    uint32_t tag = 0;
    int32_t duration = 0;
    std::vector<int32_t> pitches;
    bool operator==(const SVoiceSound&) const = default;
};

// What an event of a measure sounds: its onset, whether it is a grace event, and its four voice slots.
struct SEventSound {
    int32_t onset = 0;
    bool grace = false;
    std::vector<SVoiceSound> voices;
    bool operator==(const SEventSound&) const = default;
};

// The events of a measure as they sound, in list order, and whether any of them holds a note.
struct SMeasureSound {
    std::vector<SEventSound> events;
    bool hasNote = false;
};

// Whether a note is tied to or from a note of another measure: such a measure cannot stand for its notes
// alone.
bool TiedAcrossBarline(const CNoteChunk& note, const CMeasure& measure) {
    for (const CNoteBaseChunk* other : {note.GetTiedFromNote(), note.GetTiedToNote()}) {
        const CDurationChunk* chord = other != nullptr ? other->GetStem() : nullptr;
        if (other != nullptr && (chord == nullptr || chord->GetMeasure() != &measure))
            return true;
    }
    return false;
}

SVoiceSound VoiceSound(const CDurationChunk& chunk, const CMeasure& measure, bool& tiedAcross,
                       bool& hasNote) {
    SVoiceSound sound;
    sound.tag = chunk.GetTag();
    sound.duration = chunk.GetDuration(false);
    if (const CStemChunk* chord = CStemChunk::Cast(&chunk)) {
        for (int i = 0; i < chord->GetNoteCount(); ++i) {
            const CNoteChunk* note = chord->GetNoteAt(i);
            sound.pitches.push_back(note->GetMidiPitch(false));
            tiedAcross = tiedAcross || TiedAcrossBarline(*note, measure);
            hasNote = true;
        }
        std::sort(sound.pitches.begin(), sound.pitches.end());
    }
    return sound;
}

// Whether the measure holds a clef or key signature chunk: a change the sign would hide.
bool HoldsClefOrKey(const CMeasure& measure) {
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        const uint32_t tag = measure.GetChunk(i)->GetTag();
        if (tag == CClefChunk::kTag || tag == CKeySignatureChunk::kTag)
            return true;
    }
    return false;
}

// The measure's sound; false when the measure holds what a sign cannot stand for or be read against: a
// cross-staff event or a tie over its barlines.
bool MeasureSound(const CMeasure& measure, SMeasureSound& sound) {
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        CMeasureChunk* chunk = measure.GetChunk(i);
        if (chunk->GetTag() == CVisitingVe::kTag)
            return false;
        const CVerticalEventChunk* event = CVerticalEventChunk::Cast(chunk);
        if (event == nullptr)
            continue; // dynamics, texts, slurs: marks around the notes, not what the sign repeats
        SEventSound eventSound;
        eventSound.onset = event->GetOnset();
        eventSound.grace = event->IsGrace();
        bool tiedAcross = false;
        for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            const CDurationChunk* voice = event->GetVoiceChunk(slot);
            eventSound.voices.push_back(
                voice != nullptr ? VoiceSound(*voice, measure, tiedAcross, sound.hasNote) : SVoiceSound());
        }
        if (tiedAcross)
            return false;
        sound.events.push_back(std::move(eventSound));
    }
    return true;
}

// Whether a clef, key or time signature starts at the measure, or its column is a multi-measure rest.
bool StartsSignatureOrMultiRest(const CMeasure& measure) {
    const CSystem* system = measure.GetSystem();
    const CKeySignatureChunk* key = measure.GetKeySignature();
    return system == nullptr || system->GetMultiRestCount() != 0 || system->OwnsTimeSignature() ||
           measure.OwnsStartClef() || (key != nullptr && key->IsFirstMeasure(&measure));
}

} // namespace

bool MayRepeatPreviousMeasure(const CMeasure& measure) {
    const CMeasure* previous = measure.GetPrev();
    if (previous == nullptr || previous->IsRepeatLast() || measure.IsRepeatLast() || !measure.IsVisible() ||
        !previous->IsVisible() || StartsSignatureOrMultiRest(measure) || HoldsClefOrKey(measure) ||
        previous->GetSystem() == nullptr || previous->GetSystem()->GetMultiRestCount() != 0)
        return false;
    SMeasureSound here;
    SMeasureSound before;
    return MeasureSound(measure, here) && here.hasNote && MeasureSound(*previous, before) &&
           here.events == before.events;
}

int MarkMeasureRepeats(CScore& score) {
    int marked = 0;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* grid = score.GetPart(p)->GetSystemManager();
        if (grid == nullptr)
            continue;
        for (int column = 1; column < grid->GetSystemCount(); ++column) {
            const CSystem* system = grid->GetSystem(column);
            for (int row = 0; row < system->GetMeasureCount(); ++row) {
                CMeasure* measure = system->GetMeasure(row);
                if (measure == nullptr || !MayRepeatPreviousMeasure(*measure))
                    continue;
                measure->MakeRepeatLastMeasure(nullptr);
                ++marked;
            }
        }
    }
    if (marked > 0) {
        score.SettleDerivedState();
        score.Relayout(nullptr);
        score.RelayoutPages();
    }
    return marked;
}

void DrawMeasureRepeatSigns(CScorePainter& painter, const CScorePage& page) {
    painter.PushChunkColors(SymbolState::FullStrength, -1, 0);
    for (int l = 0; l < page.GetLineCount(); ++l) {
        const CSystemLine* line = page.GetLine(l);
        for (int s = 0; line != nullptr && s < line->GetStaffLineCount(); ++s) {
            const CStaffLine* staffLine = line->GetStaffLine(s);
            if (staffLine == nullptr || staffLine->IsOssiaStaff())
                continue;
            painter.PushOrigin();
            painter.SetCurrentStaffLine(staffLine);
            // The measures follow each other from the staff line's origin, as the staff line draws them.
            int32_t measureX = painter.UseStaffOrigin();
            for (const CMeasure* measure : staffLine->GetMeasures()) {
                if (measure->IsRepeatLast()) {
                    // No staff lines (they are drawn): only the mark, centred over the content between the
                    // leading symbols and the trailing ones, as a multi-measure rest's bar is.
                    painter.SetOriginX(ClampToInt32(int64_t{measureX} + measure->GetLeadingWidth()));
                    painter.DrawMeasureStaff(0, 0, 0, measure->GetContentWidth(), true, false, false, false);
                }
                measureX = ClampToInt32(int64_t{measureX} + measure->GetWidth());
            }
            painter.PopOrigin();
        }
    }
    painter.PopChunkColors(1);
}
