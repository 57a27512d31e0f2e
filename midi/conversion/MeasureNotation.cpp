// Writing one MIDI measure as notation into one score measure.
#include "midi/conversion/MeasureNotation.h"

bool IsDottedValue(int32_t x) {
    if (x < 0)
        return false;
    const uint32_t value = uint32_t(x);
    // Adding the lowest set bit carries through the run of ones: a dotted value becomes a power of two.
    const uint32_t sum = value + (value & (~value + 1));
    return (sum & (sum - 1)) == 0;
}

int32_t CeilToGrid(int32_t x, int32_t g) {
    if (g <= 0 || x % g == 0)
        return x;
    return (x + g) & ~(g - 1);
}

void FloorSpanToGrid(int32_t x, int32_t l, int32_t g, int32_t& a, int32_t& b) {
    const int32_t mask = g > 0 ? ~(g - 1) : ~0;
    a = x & mask;
    b = (x + l) & mask;
}

// The writer itself follows in the next change; until then nothing is written.
CMeasure* NotateMeasure(CMidiMeasure* /*midiMeasure*/, CMeasure* measure,
                        COperationTransaction* /*transaction*/, const NotationPostSteps& /*postSteps*/,
                        int32_t /*keyOffset*/, MidiTieList& /*ties*/) {
    return measure;
}

void NotateVoice(const std::vector<CMidiTrackEvent*>& /*events*/, CMidiMeasure* /*midiMeasure*/,
                 CMeasure* /*measure*/, COperationTransaction* /*transaction*/, int32_t /*voice*/,
                 int32_t /*keyOffset*/) {}

CNoteBaseChunk* NotateNote(CMidiNote* /*note*/, CMidiMeasure* /*midiMeasure*/, CMeasure* /*measure*/,
                           COperationTransaction* /*transaction*/, int32_t /*keyOffset*/,
                           const std::vector<int32_t>& /*splitPoints*/) {
    return nullptr;
}

void TieAcrossMeasures(COperationTransaction* /*transaction*/, const MidiTieList& /*ties*/, CPart* /*part*/) {
}

void CopyNoteProperties(CMidiNote* /*note*/, COperationTransaction* /*transaction*/) {}

void ApplyMidiKeySignature(CMidiMeasure* /*midiMeasure*/, CMeasure* /*measure*/) {}
