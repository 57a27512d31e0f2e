#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "GridTestDocument.h"
#include "midi/model/Midi.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"

// A score document that also holds the MIDI sequence linked to its score; the sequence goes before the score.
class CScoreMidiDocument : public CGridTestDocument {
public:
    ~CScoreMidiDocument() override { midi.reset(); }
    CMidi* GetMidi() override { return midi.get(); }
    // The transaction the sequence's edits go to, when a test names one.
    COperationTransaction* GetTransaction() override { return editTransaction; }
    // What the sequence and its playback tell the MIDI views and the playback views go to viewHint when a
    // test sets it.
    void UpdateMidiViews(int32_t hint, CMidiHint* data) override {
        if (viewHint)
            viewHint(hint, data);
    }
    void UpdatePlaybackViews(int32_t hint, CMidiHint* data) override {
        if (viewHint)
            viewHint(hint, data);
    }
    std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
    std::function<void(int32_t hint, CMidiHint* data)> viewHint;
    COperationTransaction* editTransaction = nullptr;
};

// The score as the document's open path builds its sequence from a file's bytes (the first length of them):
// loaded, its event times computed, the sequence attached and every change applied. False when the load
// fails.
inline bool OpenAsDocument(const std::vector<uint8_t>& bytes, size_t length, CScoreMidiDocument& target) {
    CZudWriter stream;
    for (size_t i = 0; i < length && i < bytes.size(); ++i)
        stream.WriteU8(bytes[i]);
    CZudReader reader(stream, &target);
    if (!CScoreFile::LoadZud(*target.score, &target, reader).ok)
        return false;
    target.score->ComputeEventTimes();
    target.midi->AttachToScore(target.score.get());
    target.midi->ApplyAllChanges(true);
    return true;
}

// The bytes the score saves as a file.
inline std::vector<uint8_t> SavedBytes(CScore& score) {
    CZudWriter writer;
    EXPECT_TRUE(CScoreFile::SaveZud(score, writer, false));
    return WrittenBytes(writer);
}

// Calls visit(part, row, column, measure) for every measure slot of the score: part by part, row by row,
// column by column (measure null where a row holds none).
template <class TVisit> void ForEachMeasure(const CScore& score, TVisit&& visit) {
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* grid = score.GetPart(p)->GetSystemManager();
        for (int row = 0; row < grid->GetStaffCount(); ++row) {
            const CStaff* staff = grid->GetStaff(row);
            for (int column = 0; column < staff->GetMeasureCount(); ++column)
                visit(p, row, column, staff->GetMeasure(column));
        }
    }
}
