// The standard MIDI file reader over arbitrary bytes: the input is read into a stand-alone sequence, and
// what was read is walked (every event of every track, with its time and messages).
#include <cstddef>
#include <cstdint>
#include <limits>

#include "fuzz/FuzzDocument.h"
#include "midi/files/MidiFileReader.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiTrackEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(std::numeric_limits<int32_t>::max()))
        return 0;
    CFuzzDocument document;
    // Declared after the document: its parts go before the instruments they use.
    CMidi midi;
    midi.SetDocument(&document);
    CMidiFileReader reader("");
    if (!reader.Read(&midi, data, int32_t(size)))
        return 0;
    uint32_t sum = 0;
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        const CMidiPart* part = midi.GetPart(p);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                const CMidiMeasure* measure = track->GetMeasure(m);
                for (int e = 0; e < measure->GetEventCount(); ++e) {
                    const CMidiTrackEvent* event = measure->GetEvent(e);
                    sum += uint32_t(event->GetTime()) + event->GetMessage(1);
                }
            }
        }
    }
    // Kept, so that the walk is not optimised away.
    static volatile uint32_t sink;
    sink = sum;
    (void)sink;
    return 0;
}
