#include "midi/model/MidiArticulationRecord.h"

#include <memory>

#include "midi/model/MidiAccent.h"
#include "midi/model/MidiStaccatoTenuto.h"
#include "score/model/DurationChunk.h"
#include "score/model/StemArticulations.h"

void CreateArticulationGroups(CDurationChunk* chord, const CStemArticulations& record) {
    if (!chord)
        return;
    chord->ClearArticulationGroups();
    auto has = [&record](int field) { return record.Get(field) != 0; };
    if (has(CStemArticulations::Accent))
        chord->AddArticulationGroup(std::make_unique<CMidiAccent>(CMidiNoteGroup::KindAccentFirst + 3));
    if (has(CStemArticulations::SoftAccent))
        chord->AddArticulationGroup(std::make_unique<CMidiAccent>(CMidiNoteGroup::KindAccentFirst + 2));
    const int8_t sforzato = int8_t(record.Get(CStemArticulations::Sforzato));
    if (sforzato == 1)
        chord->AddArticulationGroup(std::make_unique<CMidiAccent>(CMidiNoteGroup::KindAccentFirst));
    else if (sforzato >= 2)
        chord->AddArticulationGroup(std::make_unique<CMidiAccent>(CMidiNoteGroup::KindAccentFirst + 1));
    if (has(CStemArticulations::Staccato))
        chord->AddArticulationGroup(std::make_unique<CMidiStaccatoTenuto>(true));
    if (has(CStemArticulations::Tenuto))
        chord->AddArticulationGroup(std::make_unique<CMidiStaccatoTenuto>(false));
    // The ornaments of the record: upper and lower mordent (bytes 5, 6), the single-chord tremolo (byte 7,
    // its stroke count) and the turn (byte 3) make their groups here once their rules exist.
    if (has(CStemArticulations::Mordent)) {
        // The upper mordent's group (kind 14).
    }
    if (has(CStemArticulations::InvertedMordent)) {
        // The lower mordent's group (kind 15).
    }
    if (has(CStemArticulations::TremoloStrokes)) {
        // The single-chord tremolo's group (kind 16).
    }
    if (has(CStemArticulations::Turn)) {
        // The turn's group (kind 18).
    }
}
