#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/spanning/LongChunkData.h"

class CBeamChunkData;
class CDurationChunk;
class CMeasure;
class COperationTransaction;
class CVerticalEventChunk;

// A tuplet (tag 'tup-'): a run of chords and rests, in one voice or in all voices, whose written durations
// are played in the time of a different number of notes (a triplet plays 3 in the time of 2). Its markers are
// 'tup[' and 'tup]', its pieces CTupletChunk ('tup~').
//
// Besides the bracket and the text, the tuplet keeps the list of the duration chunks that lie between its
// markers; each of them keeps the tuplet in its own tuplet list and scales its duration by the ratio. Both
// lists always agree: the chunk list is changed only through the chunk's AddTuplet and RemoveTuplet. The
// chunk list and the pieces are derived: RebuildPieces collects the chunks again.
//
// Heights are packed vertical positions (staff position word shifted left by 8: 256 units a staff step,
// 0x08000000 the own-staff selector).
//
// Record body after the common 13 bytes: i8 voice (from version 524; 0xFF = all voices), u16 normal count,
// u16 actual count, encoded string text, i32 start height and i32 end height (both from version 514). Fields
// an older or shorter record lacks keep their defaults.
class CTupletChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("tup-");
    static constexpr uint32_t kStartTag = MakeTag("tup[");
    static constexpr uint32_t kEndTag = MakeTag("tup]");
    static constexpr uint32_t kPieceTag = MakeTag("tup~");
    // Record gates: the heights, the voice byte.
    static constexpr uint16_t kFirstVersionWithHeights = 514;
    static constexpr uint16_t kFirstVersionWithVoice = 524;
    // Default bracket height: own staff, staff step 16.
    static constexpr int32_t kDefaultHeight = 0x08801000;
    // The middle line (step 4), step 14 and step -6 as packed positions; three staff steps.
    static constexpr int32_t kMiddleLine = 0x08800400;
    static constexpr int32_t kLowestAbove = 0x08800E00;
    static constexpr int32_t kHighestBelow = 0x087FFA00;
    static constexpr int32_t kThreeSteps = 768;
    // Undo label of DeleteWithUndo: "Delete tuplet".
    static constexpr uint32_t kLabelDeleteTuplet = 44082;
    // Palette commands by ratio: "Duplet", "Triplet", "Quadruplet", "Quintuplet", "Sextuplet", "Septuplet"
    // and "Custom Rhythmic Group".
    static constexpr uint32_t kCommandDuplet = 16498;
    static constexpr uint32_t kCommandTriplet = 16499;
    static constexpr uint32_t kCommandQuadruplet = 16500;
    static constexpr uint32_t kCommandQuintuplet = 16501;
    static constexpr uint32_t kCommandSextuplet = 16502;
    static constexpr uint32_t kCommandCustom = 16503;
    static constexpr uint32_t kCommandSeptuplet = 16561;

    // A triplet in all voices: 3 in the time of 2, text "3", both heights at the default.
    explicit CTupletChunkData(int32_t id);
    // Releases its chunks, deletes its pieces and clears the links of its markers.
    ~CTupletChunkData() override;

    // ---- Ratio and text
    int32_t GetActual() const { return m_actual; }
    int32_t GetNormal() const { return m_normal; }
    const std::string& GetText() const { return m_text; }
    // Stores the three values, nothing else.
    void SetRatio(int32_t actual, int32_t normal, const std::string& text);
    // Records COpTupletSetData (directly without a history).
    void SetRatioWithUndo(COperationTransaction* transaction, int32_t actual, int32_t normal,
                          const std::string& text);
    // The ratio of a standard tuplet of n notes (2..10) with the text n; other counts change nothing. False
    // then.
    bool SetRatioByCount(int32_t n);
    // The text of a ratio: the count alone for 2:3, 3:2, 4:3, 5:4, 6:4 and 7:4 (actual:normal), else
    // "actual:normal".
    static std::string MakeTupletText(int32_t normal, int32_t actual);

    // ---- Bracket
    // Index 0 the start height, 1 the end height; 0 for another index.
    int32_t GetBracketHeight(int32_t index) const;
    // Stores the start (0) or end (1) height; other indices change nothing.
    void SetBracketHeight(int32_t index, int32_t value);
    // Records COpTupletParam with a transaction that keeps a history, else stores at once.
    void SetBracketHeightWithUndo(COperationTransaction* transaction, int32_t index, int32_t value);
    // Places both heights three staff steps above the highest chunk (at least staff step 14) when the bracket
    // lies above the middle line, else six steps below the lowest chunk (at most staff step -9). Nothing
    // without chunks or without a bound.
    void AutoPlaceBracket(COperationTransaction* transaction);
    // The bracket reaches 27/16 of a staff size beyond the end marker (27/32 on a tablature staff).
    int32_t GetEndIndent(int32_t staffSize) const override;
    // Sum of the pieces' drawn lengths, at least 1.
    int32_t GetTotalLength() const { return m_totalLength; }

    // ---- Voice
    int32_t GetVoice() const override { return m_voice; }
    // Stores the voice (-1 all voices, else 0..3; anything else counts as -1) and collects the chunks again.
    void SetVoice(int32_t voice) override;

    // ---- Chunks
    int GetChunkCount() const { return int(m_chunks.size()); }
    int GetAssociatedCount() const override { return GetChunkCount(); }
    bool IsFirstListed(const CDurationChunk* chunk) const override {
        return chunk && !m_chunks.empty() && m_chunks.front() == chunk;
    }
    bool IsLastListed(const CDurationChunk* chunk) const override {
        return chunk && !m_chunks.empty() && m_chunks.back() == chunk;
    }
    const std::vector<CDurationChunk*>& GetChunks() const { return m_chunks; }
    // The first / last associated chunk; null when the list is empty.
    CDurationChunk* GetFirstChunk() const;
    CDurationChunk* GetLastChunk() const;
    // The neighbour of a chunk in the list; null at the ends or when the chunk is not listed.
    CDurationChunk* GetNextChunk(const CDurationChunk* chunk) const;
    CDurationChunk* GetPreviousChunk(const CDurationChunk* chunk) const;
    // The first / last associated chunk belongs to the event; false with an empty list.
    bool StartsAtEvent(const CVerticalEventChunk* event) const;
    bool EndsAtEvent(const CVerticalEventChunk* event) const;
    // Called only by the chunk's AddTuplet / RemoveTuplet, so that both lists agree.
    void AddChunk(CDurationChunk* chunk);
    void RemoveChunk(CDurationChunk* chunk);
    // Releases every chunk, then walks the staff's chunks from the start marker up to the end marker and
    // takes every chord and rest of every vertical event on the way, in the tuplet's voice (every slot when
    // the voice is -1). Nothing is collected without both markers.
    void RebuildChunkList();
    // Every chunk drops the tuplet.
    void ReleaseChunks();
    // Collects the chunks again.
    void UpdateLayout() { RebuildChunkList(); }

    // ---- Beams
    // Whether the tuplet's chords make exactly one beam: every chord ('stem'; rests passed over) after the
    // first beamed one has that beam B, and the tuplet's ends are B's first and last chords (with skipRests
    // the first and last chunks that are not rests, else the first and last chunks). B goes to beam when
    // given.
    bool IsBeamGroup(bool skipRests, CBeamChunkData** beam = nullptr) const;
    // After recognition: takes the voice of the chunk that reaches furthest on the bracket's side, then moves
    // the markers so that the tuplet takes in a whole beam it nearly covers, or gives up a foreign beam's end
    // chord it reaches into; then places the bracket. Nothing without chunks.
    void FitToBeams();

    // The written value of one of the tuplet's notes in units of u per quarter: note-value code (4 quarter)
    // and dots. False without chunks, when the chunks' time does not divide by the actual count, or when no
    // value up to a breve fits.
    bool GetNotatedUnit(int32_t unitsPerQuarter, int32_t& noteValue, int32_t& dots) const;
    // Two characters per chunk: the note value as a letter (capital for chords, small for rests) and the
    // dots as a digit.
    std::string GetRhythmPattern() const;
    // The palette command of the ratio.
    uint32_t GetPaletteCommandId() const;

    // ---- Overrides
    void UpdatePieceExtents() override;
    bool IsComplete() const override { return true; }
    // Inside the undo group "Delete tuplet": with a history first records the voice, ratio, heights and
    // hidden flag so that undoing the deletion restores them, then the markers' and the data object's
    // deletion; without one deletes both markers and the data object at once.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    // The counts and text, then the voice of the source tuplet, with undo; the bracket heights keep theirs.
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;
    void WriteBody(CZudWriter& writer) override;
    void Read(CZudReader& reader) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;
    // Collects the chunks between the markers.
    void RebuildAssociations() override { RebuildChunkList(); }

private:
    std::vector<CDurationChunk*> m_chunks;
    int32_t m_totalLength = 1;
    int32_t m_actual = 3;
    int32_t m_normal = 2;
    std::string m_text = "3";
    int32_t m_voice = -1;
    int32_t m_startHeight = kDefaultHeight;
    int32_t m_endHeight = kDefaultHeight;
};

// Creates a tuplet from the start measure and position to the end measure and position in the start
// measure's staff, with its two markers, and rebuilds its pieces. With a transaction that keeps a history the
// creation is recorded (the caller opens the group); without one, or without a transaction, the objects are
// made at once with ids from the staff's counter. The new tuplet, or null when the start measure has no staff
// or an object could not be made.
CTupletChunkData* CreateTuplet(COperationTransaction* transaction, CMeasure* startMeasure,
                               int32_t startPosition, CMeasure* endMeasure, int32_t endPosition);
