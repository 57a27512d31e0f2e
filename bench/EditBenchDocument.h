#pragma once

#include <memory>

#include "bench/BenchScore.h"
#include "midi/model/MidiInstrumentList.h"
#include "score/structure/Score.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

// The long benchmark score with what the editor needs of its document to edit it: an instrument list for the
// staves' voices and an undo history with its transaction. The derived benchmark lays the score out as it
// needs.
class CEditBenchDocument : public CBenchDocument {
public:
    CEditBenchDocument() : instruments(&counter) {
        score = BuildBenchScore(*this, true);
        history.SetOwner(this);
    }
    // The score goes before the history that still refers to its chunks.
    ~CEditBenchDocument() override { score.reset(); }

    CScore* GetScore() override { return score.get(); }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    CMidiInstrumentList instruments;
    std::unique_ptr<CScore> score;
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
};
