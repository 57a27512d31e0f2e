/*
 * Keeps a metronome mark's beat, dots and speed and turns them into the quarter-note tempo that
 * playback works with. GetNoteValueLength underlies both directions: GetTempo multiplies by the
 * beat's length, and the quarter-tempo setter divides by it. An edit becomes an operation when the
 * transaction keeps a history; otherwise it goes straight to SetTempo, which clamps the fields and
 * has the playback measure worked out again. Read and WriteBody have to keep the same field order,
 * since the record carries no field names.
 */
#include "score/model/TempoMarkChunk.h"

#include <algorithm>
#include <memory>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiTrackEvent.h"
#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/OpTempoMarkData.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Step 12 of the own staff.
constexpr int32_t kDefaultPitch = 0x8800C00;
// A quarter note's code and length.
constexpr int32_t kQuarterCode = 4;
// 2^14, so the halvings for shorter codes and for dots stay exact down to a length of 1.
constexpr int32_t kQuarterLength = 16384;
// The hit record reaches eight glyph units to the right and six staff steps up.
constexpr int64_t kHitWidthUnits = 8;
constexpr int64_t kHitHeight = 6 * 256;
// Tool-mode bits of the palette manager and the extra bit that makes a symbol match any tool.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeDeleteGroup = 0x40;
constexpr uint32_t kModeSelect = 0x100;
constexpr uint32_t kModeInsertAny = 0x10000;
constexpr uint32_t kModeProperties = 0x100000;
constexpr uint32_t kExtraMatchAll = 0x1;
// The tempo tools: the tempo words "Lento" to "Prestissimo", the metronome mark, "a tempo".
constexpr uint32_t kFirstTempoCommand = 16518;
constexpr uint32_t kCommandATempo = 16562;
} // namespace

int32_t GetNoteValueLength(int32_t code, int32_t dots) {
    if (code == 0)
        code = kQuarterCode;
    // From here the left shift is at most 3. In the other branch code 18 still gives 1 and code 19
    // gives 0; the cap at 31 keeps the shift count valid for an int32_t, however large the code.
    code = std::max(code, 1);
    // 16384 << 3 for a breve; past 18 halvings nothing is left.
    int32_t part = code <= kQuarterCode ? kQuarterLength << (kQuarterCode - code)
                                        : kQuarterLength >> std::min(code - kQuarterCode, 31);
    int32_t length = part;
    // An eighth (code 5) with 2 dots gives 8192 + 4096 + 2048 = 14336. The loop also ends once the
    // part reaches 0, so a huge dot count costs no extra rounds.
    for (int32_t dot = 0; dot < dots && part > 0; ++dot) {
        part >>= 1;
        length += part;
    }
    return length;
}

CTempoMarkChunk::CTempoMarkChunk(int32_t id) : CMeasureSimplePosChunk(kTag, id, kDefaultPitch) {}

void CTempoMarkChunk::GetTempo(int32_t& beat, int32_t& dots, int32_t& beatsPerMinute) const {
    beat = m_beat;
    dots = m_dots;
    beatsPerMinute = m_beatsPerMinute;
}

void CTempoMarkChunk::SetTempo(int32_t beat, int32_t dots, int32_t beatsPerMinute, bool displayed) {
    // Kept within the record's fields so that a save never wraps them.
    m_beat = std::clamp(beat, 0, kMaxBeatField);
    m_dots = std::clamp(dots, 0, kMaxBeatField);
    m_beatsPerMinute = std::clamp(beatsPerMinute, 0, kMaxBeatsPerMinute);
    m_displayed = displayed;
    // The tempo event follows: its measure is re-derived.
    if (CMidiTempo* tempo = GetMidiTempo()) {
        // A tempo event that belongs to no measure has nothing to recompute; the new values are
        // stored in the mark all the same.
        if (CMidiMeasure* measure = tempo->GetMeasure()) {
            measure->MarkChanged(false);
            measure->ApplyChanges(true);
        }
    }
}

void CTempoMarkChunk::SetTempoWithUndo(COperationTransaction* transaction, int32_t beat, int32_t dots,
                                       int32_t beatsPerMinute) {
    if (!IsRecording(transaction)) {
        SetTempo(beat, dots, beatsPerMinute, m_displayed);
        return;
    }
    transaction->Begin(kLabelTempoMarkProperties);
    transaction->Add(std::make_unique<COpTempoMarkData>(this, beat, dots, beatsPerMinute, m_displayed));
    transaction->End();
}

// The cast gives null both when there is no partner and when the partner is another kind of event,
// so SetTempo needs only one test.
CMidiTempo* CTempoMarkChunk::GetMidiTempo() const {
    return dynamic_cast<CMidiTempo*>(GetCounterpart());
}

// A dotted eighth (code 5, 1 dot) has exponent 3, numerator 3 and power 4, which gives 3/16. A
// breve with one dot has power −1 + 1 = 0 and gives 3/1.
void CTempoMarkChunk::GetBeatFraction(int32_t& numerator, int32_t& denominator) const {
    const int32_t code = m_beat == 0 ? kQuarterCode : std::clamp(m_beat, 1, 9);
    // The whole-note exponent of the beat: 2^(code − 2) is its denominator without dots (−1 for a breve).
    const int32_t exponent = code - 2;
    // Exponent plus dots can't pass 30, the highest power of two an int32_t holds. Code 9 has
    // exponent 7 and therefore counts at most 23 dots.
    const int32_t dots = std::clamp(m_dots, 0, 30 - std::max(exponent, 0));
    numerator = (int32_t(1) << (dots + 1)) - 1;
    const int32_t power = exponent + dots;
    if (power >= 0) {
        denominator = int32_t(1) << power;
    } else {
        // A breve without dots: 2/1.
        numerator *= 2;
        denominator = 1;
    }
}

int32_t CTempoMarkChunk::GetTempo() const {
    // A dotted quarter at 80 gives 80 × 24576 / 16384 = 120. The product is formed in 64 bits
    // because a large speed times a long beat exceeds 32, and the division drops fractions: an
    // eighth at 95 gives 47.
    return ClampToInt32(int64_t(m_beatsPerMinute) * GetNoteValueLength(m_beat, m_dots) / kQuarterLength);
}

// Inverse of GetTempo, with the fraction dropped, so a value may not come back exactly: quarter
// tempo 100 on a dotted quarter is stored as 66, which GetTempo reports as 99.
void CTempoMarkChunk::SetTempoWithUndo(COperationTransaction* transaction, int32_t quarterTempo) {
    const int32_t beatLength = GetNoteValueLength(m_beat, m_dots);
    // Guards the division below: codes from 19 up have length 0.
    if (beatLength <= 0)
        return;
    SetTempoWithUndo(transaction, m_beat, m_dots,
                     ClampToInt32(int64_t(quarterTempo) * kQuarterLength / beatLength));
}

void CTempoMarkChunk::MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t time) {
    MoveMeasureChunkToTime(this, transaction, system, time);
}

void CTempoMarkChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                                    std::vector<int32_t>& hitRects) {
    if (!m_displayed)
        return;
    // Sums are made in 64 bits and clamped only when stored, so a far-off x ends at the limit
    // instead of wrapping. With x 100 and unit 10 the record runs from 95 to 180.
    const int64_t x = int64_t(GetX()) + xOffset;
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    const int64_t word = GetPitch();
    record->Set(this, ClampToInt32(x - sizeUnit / 2), ClampToInt32(word),
                ClampToInt32(x + kHitWidthUnits * sizeUnit), ClampToInt32(word + kHitHeight),
                ClampToInt32(x));
    // The index is handed on only after its record has been filled in; when the pool gives no
    // record, the list stays as it was.
    hitRects.push_back(index);
}

bool CTempoMarkChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    if (!GetMeasure())
        return false;
    if (!IsRecording(transaction))
        return CMeasureSimplePosChunk::DeleteWithUndo(transaction, flag);
    // The values are recorded before the deletion because undo takes the group backwards: the mark
    // has to exist again before its values can be put back.
    transaction->Begin(kLabelRemoveTempoMark);
    // The insertion that undoes the deletion makes a default mark; these give it back its values.
    SetTempoWithUndo(transaction, m_beat, m_dots, m_beatsPerMinute);
    SetHiddenWithUndo(transaction, false);
    // The result is held so that End closes the group even when the deletion reports false.
    const bool deleted = CMeasureSimplePosChunk::DeleteWithUndo(transaction, flag);
    transaction->End();
    return deleted;
}

bool CTempoMarkChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                     uint32_t extra) const {
    (void)area;
    if (extra & kExtraMatchAll)
        return true;
    // The range also covers the tempo words' commands, so group deletion with a word tool takes
    // metronome marks too. "a tempo" lies outside the range and is tested by itself.
    const bool tempoTool =
        (command >= kFirstTempoCommand && command <= kCommandMetronomeMark) || command == kCommandATempo;
    if ((mode & kModeDeleteGroup) && (command == 0 || tempoTool))
        return true;
    if (mode & (kModeSelect | kModeProperties))
        return true;
    // Insertion needs both bits and no chosen tool; with a particular tool selected, this line
    // doesn't match the mark.
    return (mode & kModeInsert) && (mode & kModeInsertAny) && command == 0;
}

void CTempoMarkChunk::Read(CZudReader& reader) {
    CMeasureSimplePosChunk::Read(reader);
    reader.ReadBE(m_beat, 1);
    reader.ReadBE(m_dots, 1);
    reader.ReadBE(m_beatsPerMinute, 2);
    // When this check fails, the hidden flag stays as the base class's Read left it.
    if (reader.FieldFits(1))
        SetHidden(reader.ReadU8() != 0);
    if (reader.GetVersion() >= kFirstVersionWithDisplayFlag)
        reader.ReadField(m_displayed);
}

// The display flag is written without a version test, so the body is always in the form used from
// version 522 on.
void CTempoMarkChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CMeasureSimplePosChunk::WriteBody(writer, selectionOnly);
    // The narrowing casts lose nothing for values that came through SetTempo, which limits them to
    // 255, 255 and 65535.
    writer.WriteU8(uint8_t(m_beat));
    writer.WriteU8(uint8_t(m_dots));
    writer.WriteU16(uint16_t(m_beatsPerMinute));
    writer.WriteU8(IsHidden() ? 1 : 0);
    writer.WriteU8(m_displayed ? 1 : 0);
}

CTempoMarkChunk* InsertTempoMark(COperationTransaction* transaction, CMeasure* measure, int32_t position,
                                 int32_t id) {
    if (!transaction || !measure)
        return nullptr;
    if (IsRecording(transaction))
        transaction->Add(
            std::make_unique<COpMeasureChunkIns>(measure, CTempoMarkChunk::kTag, id, position, 0));
    else
        CreateMeasureChunk(CTempoMarkChunk::kTag, id, measure, position, 0);
    // Both paths are checked in the same way, by looking the id up in the measure. This relies on
    // Add having carried out the insertion already.
    return dynamic_cast<CTempoMarkChunk*>(measure->FindChunkById(id));
}
