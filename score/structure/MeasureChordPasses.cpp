// Passes of a measure that hand one edit to its chords, arpeggios and text symbols: the menu commands and the
// properties dialogs apply them to every measure of a selection or a staff.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "score/model/ArpeggioChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Hands one edit to the arpeggios, chords or texts of a single measure and leaves the change
// itself to those objects' own undo-aware methods. The passes first copy the pointers they need
// out of the chunk list, through TextsOf, ChordsOf or CopyVerticalEvents, and walk that copy, so
// an edit that alters the list can't upset the loop. The transaction is passed through as it came;
// only the articulation pass opens and closes a step on it.
std::vector<CTextChunk*> TextsOf(const CMeasure& measure) {
    std::vector<CTextChunk*> texts;
    for (CMeasureChunk* chunk : measure.CopyChunkList()) {
        if (auto* text = dynamic_cast<CTextChunk*>(chunk))
            texts.push_back(text);
    }
    return texts;
}

// The chords of the events, slot by slot.
std::vector<CStemChunk*> ChordsOf(const CMeasure& measure) {
    std::vector<CStemChunk*> chords;
    for (CVerticalEventChunk* event : measure.CopyVerticalEvents()) {
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            auto* chord = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(slot));
            if (chord)
                chords.push_back(chord);
        }
    }
    return chords;
}

} // namespace

void CMeasure::SetArpeggioProperty(COperationTransaction* transaction, int32_t value) {
    // The property is kept in one byte, so values outside it stop at the ends: 300 becomes 255 and
    // -5 becomes 0, where a bare cast would give 44 and 251.
    const auto stored = uint8_t(std::clamp(value, 0, 255));
    for (CVerticalEventChunk* event : CopyVerticalEvents()) {
        if (CArpeggioChunk* arpeggio = event->GetArpeggio())
            arpeggio->SetPropertyWithUndo(transaction, stored);
    }
}

void CMeasure::RepairTies(COperationTransaction* transaction) {
    for (CStemChunk* chord : ChordsOf(*this))
        chord->RetieNotesWithUndo(transaction);
}

void CMeasure::ResetTextStyle(COperationTransaction* transaction, int32_t style) {
    for (CTextChunk* text : TextsOf(*this))
        text->ResetStyleWithUndo(transaction, style);
}

void CMeasure::SetSelectedTextStyle(COperationTransaction* transaction, int32_t style) {
    for (CTextChunk* text : TextsOf(*this)) {
        if (text->IsSelected())
            text->SetStyleWithUndo(transaction, style);
    }
}

void CMeasure::RemapTextStyles(COperationTransaction* transaction, const std::map<int32_t, int32_t>& map) {
    for (CTextChunk* text : TextsOf(*this)) {
        // Each text is looked up once, by the style it has now, so a map that swaps 1 and 2 works:
        // a text of style 1 ends as 2 and is not mapped back. Styles missing from the map stay as
        // they are.
        const auto found = map.find(text->GetTextData().GetStyle());
        if (found != map.end())
            text->SetStyleWithUndo(transaction, found->second);
    }
}

void CMeasure::SwapSelectedVoices(COperationTransaction* transaction) {
    for (CVerticalEventChunk* event : CopyVerticalEvents()) {
        if (event->HasSelection(0))
            event->SwapSelectedLayoutVoicesWithUndo(transaction);
    }
}

void CMeasure::ChangeSelectedArticulation(COperationTransaction* transaction, int32_t code, bool above) {
    // The step encloses the whole walk, so the changes of all events share one label. Without a
    // transaction the edits still run.
    if (transaction)
        transaction->Begin(CStemChunk::kLabelChangeArticulation);
    for (CVerticalEventChunk* event : CopyVerticalEvents()) {
        if (event->HasSelection(0))
            event->ChangeArticulationOfSelectedWithUndo(transaction, code, above);
    }
    if (transaction)
        transaction->End();
}
