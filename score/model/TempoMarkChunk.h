#pragma once

#include <cstdint>
#include <vector>

#include "score/model/MeasureSimplePosChunk.h"
#include "score/model/TempoChange.h"

class CChunkHitRectPool;
class CMeasure;
class CMidiTempo;

// Length of a note value with its dots in units where a quarter is 16384: code 0 counts as a quarter (4),
// each code below 4 doubles the length (a breve, 1, is 131072; negative codes count as a breve), each code
// above 4 halves it; each dot adds half of the part added before it (16384, 24576, 28672 for a quarter with
// 0, 1, 2 dots). Codes so short that nothing is left give 0.
int32_t GetNoteValueLength(int32_t code, int32_t dots);

// A metronome mark ('temk'): a beat note value with its dots and the beats per minute, placed like the
// positioned symbols at a position fraction and a vertical word. It sets the playback tempo from where it
// stands; its display flag says whether it is shown (a mark that is not shown builds no hit record, so it is
// neither drawn nor hit, and still sets the tempo).
//
// Record body: the positioned-symbol body, then beat u8, dots u8, beats per minute u16, the hidden flag once
// more u8 (read back into the hidden flag), display flag u8 (from version 522; older records keep 1).
class CTempoMarkChunk : public CMeasureSimplePosChunk, public ITempoChange {
public:
    static constexpr uint32_t kTag = MakeTag("temk");
    // Palette command "Metronome Mark".
    static constexpr uint32_t kCommandMetronomeMark = 16528;
    // Undo labels: the mark's values, and its removal.
    static constexpr uint32_t kLabelTempoMarkProperties = 44116;
    static constexpr uint32_t kLabelRemoveTempoMark = 44097;
    // From this version on the record carries the display flag.
    static constexpr uint16_t kFirstVersionWithDisplayFlag = 522;
    // The record's widths: the beat and its dots in a byte each, the beats per minute in 16 bits.
    static constexpr int32_t kMaxBeatField = 0xFF;
    static constexpr int32_t kMaxBeatsPerMinute = 0xFFFF;

    // A quarter at 120 beats per minute, shown, at step 12 of the own staff.
    explicit CTempoMarkChunk(int32_t id);

    // Beat (note-value code), its dots and the beats per minute.
    void GetTempo(int32_t& beat, int32_t& dots, int32_t& beatsPerMinute) const;
    bool IsDisplayed() const { return m_displayed; }
    // Stores the four values, each kept within what the record can hold.
    void SetTempo(int32_t beat, int32_t dots, int32_t beatsPerMinute, bool displayed);
    // In the group "Tempo mark properties": records the new values with the current display flag (directly
    // without a history).
    void SetTempoWithUndo(COperationTransaction* transaction, int32_t beat, int32_t dots,
                          int32_t beatsPerMinute);
    // The beat as a fraction of a whole note: (2^(dots+1) − 1) / 2^(code − 2 + dots), a quarter 1/4, a dotted
    // quarter 3/8; a breve (1) is 2/1, code 0 is a quarter. Codes above 9 count as 9 and the dots are capped
    // so that the denominator stays within 2^30.
    void GetBeatFraction(int32_t& numerator, int32_t& denominator) const;
    // The playback partner as a tempo event, or null.
    CMidiTempo* GetMidiTempo() const;

    // ITempoChange: beats per minute × the beat's length / a quarter's, in integers.
    int32_t GetTempo() const override;
    // ITempoChange: the quarter tempo converted to the mark's beat (quarter tempo × a quarter's length / the
    // beat's length), then SetTempoWithUndo with the mark's beat and dots. Nothing for a beat too short to
    // have a length.
    void SetTempoWithUndo(COperationTransaction* transaction, int32_t quarterTempo) override;
    int32_t GetTimePosition() const override { return CMeasureSimplePosChunk::GetTimePosition(); }
    void MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t time) override;

    // Only while the mark is shown: one hit record from x − unit/2 to x + 8 × unit across and from the word
    // to six staff steps above it, anchored at x (the measure's x on the line plus the position's x).
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // In the group "Remove tempo mark": the current values and showing the mark, then the positioned symbol's
    // deletion (whose undo re-creates a default mark that these changes give back its values). Without a
    // history the mark leaves its measure and is destroyed. False for a mark without a measure.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    uint32_t GetPaletteCommandId() const override { return kCommandMetronomeMark; }
    // Draws the symbol at its hit record's anchor x and its position word, in the colours of its state.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // Group deletion with no tool or a tempo tool (16518..16528, 16562), selection, properties, insertion of
    // any symbol without a tool.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;

    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

private:
    int32_t m_beat = 4;
    int32_t m_dots = 0;
    int32_t m_beatsPerMinute = 120;
    bool m_displayed = true;
};

// Records the insertion of a metronome mark with the id at the position (created directly without a history)
// and returns it; null without a transaction or a measure, or when nothing was inserted.
CTempoMarkChunk* InsertTempoMark(COperationTransaction* transaction, CMeasure* measure, int32_t position,
                                 int32_t id);
