#pragma once

// What the tests of MIDI-to-notation share: standard MIDI file bytes made from the format's tables, a MIDI
// document (a sequence of its own read from such bytes), a conversion into the score of a grid test document,
// and text forms of what the conversion wrote.

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "midi/conversion/MidiScoreConverter.h"
#include "midi/files/MidiFileReader.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentList.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "tests/midi/files/MidiEventFile.h"

namespace conversion_test {

using namespace midi_event_file;

// A MIDI document: the sequence of its own, its instruments and its id counter.
class CSourceDocument : public CDocumentContext {
public:
    CSourceDocument() {
        midi.SetDocument(this);
        instruments.SetDocument(this);
    }
    ~CSourceDocument() override { midi.RemoveAllParts(); }
    CMidi* GetMidi() override { return &midi; }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    // Reads the file bytes as the document's open path does.
    bool Read(const std::vector<uint8_t>& bytes) {
        CMidiFileReader reader{std::string()};
        const bool read = reader.Read(&midi, bytes.data(), int32_t(bytes.size()));
        EXPECT_TRUE(read) << reader.GetErrorText();
        return read;
    }

    ObjectIdCounter counter{0};
    CMidiInstrumentList instruments{&counter};
    CMidi midi;
};

// What a conversion answered and counted.
struct SConversion {
    int32_t result = 0;
    int32_t dropped = 0;
};

// Converts the source's sequence into the target's (empty) score with the options, as the new score
// document does, and lays the score out twice.
inline SConversion Convert(CSourceDocument& source, CGridTestDocument& target, int32_t maxVoiceIndex = 0,
                           int32_t measuresPerSystem = 0) {
    SConversion answer;
    {
        CMidiScoreConverter converter;
        converter.SetMidi(&source.midi);
        CMidiScoreConverter::SetMaxVoiceIndex(maxVoiceIndex);
        CMidiScoreConverter::SetMeasuresPerSystem(measuresPerSystem);
        answer.result = converter.BuildScore(target);
        answer.dropped = converter.GetDroppedNoteCount();
    }
    CMidiScoreConverter::ResetOptions();
    if (answer.result == 1) {
        target.score->Relayout(nullptr);
        target.score->Relayout(nullptr);
    }
    return answer;
}

inline const char* ValueName(int code) {
    static const char* const kNames[] = {"?", "b", "w", "h", "q", "8", "16", "32", "64", "128"};
    return code >= 1 && code <= 9 ? kNames[code] : "?";
}

// A vertical event's voices: a chord as its value, dots and MIDI keys (ascending, "~" after a tied head), a
// rest as "r" and its value, voices other than the first prefixed "v<slot>/", separated by "|".
inline std::string DescribeVoices(const CVerticalEventChunk& event) {
    std::ostringstream out;
    bool firstSlot = true;
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        const CDurationChunk* chunk = event.GetVoiceChunk(slot);
        if (!chunk)
            continue;
        out << (firstSlot ? "" : "|") << (slot ? "v" + std::to_string(slot) + "/" : "");
        firstSlot = false;
        if (chunk->GetTag() == CRestChunk::kTag)
            out << "r";
        out << ValueName(chunk->GetNoteValue()) << std::string(size_t(std::max(0, chunk->GetDots())), '.');
        std::vector<CNoteBaseChunk*> heads;
        chunk->AddNotesTo(heads);
        std::sort(heads.begin(), heads.end(), [](const CNoteBaseChunk* a, const CNoteBaseChunk* b) {
            return a->GetMidiPitch(true) < b->GetMidiPitch(true);
        });
        for (size_t i = 0; i < heads.size(); ++i)
            out << (i ? "," : "") << heads[i]->GetMidiPitch(true) << (heads[i]->GetTiedToNote() ? "~" : "");
    }
    return out.str();
}

// The staff's notes and rests, measure by measure: "m:onset:content" per ordinary vertical event (onsets in
// 1/512 of a whole note), a chord as its value, dots and MIDI keys ("~" after a tied head), a rest as "r"
// and its value, voices other than the first prefixed "v<slot>/"; a hidden measure reads "m:-".
inline std::vector<std::string> DescribeStaff(const CStaff& staff) {
    std::vector<std::string> rows;
    for (int m = 0; m < staff.GetMeasureCount(); ++m) {
        const CMeasure* measure = staff.GetMeasure(m);
        if (!measure)
            continue;
        if (!measure->IsVisible()) {
            rows.push_back(std::to_string(m) + ":-");
            continue;
        }
        for (CVerticalEventChunk* event : measure->CopyVerticalEvents())
            if (!event->IsGrace())
                rows.push_back(std::to_string(m) + ':' + std::to_string(event->GetOnset() / 336) + ':' +
                               DescribeVoices(*event));
    }
    return rows;
}

// The clefs of the staff: "m:kind" for the first measure's start clef and for every clef chunk after the
// start of a measure.
inline std::vector<std::string> Clefs(const CStaff& staff) {
    std::vector<std::string> clefs;
    for (int m = 0; m < staff.GetMeasureCount(); ++m) {
        const CMeasure* measure = staff.GetMeasure(m);
        if (!measure)
            continue;
        if (m == 0 && measure->GetStartClef())
            clefs.push_back("0:" + std::to_string(measure->GetStartClef()->GetKind()));
        for (CMeasureChunk* chunk = measure->FindFirstChunk(CClefChunk::kTag); chunk;
             chunk = measure->FindNextChunk(chunk, CClefChunk::kTag)) {
            if (m == 0 && chunk == measure->GetStartClef())
                continue;
            clefs.push_back(std::to_string(m) + ":" +
                            std::to_string(static_cast<CClefChunk*>(chunk)->GetKind()));
        }
    }
    return clefs;
}

inline CSystemManager* Grid(CGridTestDocument& target, int part = 0) {
    return target.score->GetPartCount() > part ? target.score->GetPart(part)->GetSystemManager() : nullptr;
}

} // namespace conversion_test
