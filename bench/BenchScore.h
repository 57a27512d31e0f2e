#pragma once

#include <memory>

#include "score/model/DocumentContext.h"
#include "score/model/PropertiesOwner.h"

class CScore;

// The long score the score benchmarks share: 100 pages of 40 bar columns on 4 staves (16000 measures), four
// quarter chords in every measure.

class CBenchDocument : public CDocumentContext {
public:
    CBenchDocument() { settings.CreatePreferenceSet(false); }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    IPropertiesOwner* GetSettings() override { return &settings; }

    ObjectIdCounter counter{0};
    IPropertiesOwner settings;
};

struct tagBenchScoreShape {
    static constexpr int kPages = 100;
    static constexpr int kColumnsPerPage = 40;
    static constexpr int kStaves = 4;
    static constexpr int kChordsPerMeasure = 4;
};

// Builds the score. The file benchmarks keep their chords without note heads, as they always measured them;
// withNoteHeads gives every chord one head (an exporter needs something to write).
std::unique_ptr<CScore> BuildBenchScore(CBenchDocument& document, bool withNoteHeads);

// Lays the score out as the shape says: four columns to a printed system and ten systems of four staves to a
// Letter page (smaller staves than the defaults), so that the 4000 columns make 100 pages once the score is
// laid out again.
void ShapeBenchScorePages(CScore& score);
