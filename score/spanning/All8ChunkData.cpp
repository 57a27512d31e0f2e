/*
 * Keeps an octave line's type, voice and height, and the list of chords it applies to. Setting the
 * voice or refreshing walks the chunks between the markers and lets each stem chord take the line,
 * which fills m_chords through AddChord. The link runs both ways with raw pointers, so it has to
 * be undone on both sides before either is rebuilt or the line dies. Type, voice and height go
 * through the record, while the chord list is collected afresh.
 */
#include "score/spanning/All8ChunkData.h"

#include <algorithm>
#include <cstdint>

#include "platform/Arithmetic.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/All8Chunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/undo/OperationTransaction.h"

namespace {} // namespace

CAll8ChunkData::CAll8ChunkData(int32_t id, int32_t type)
    : CLongChunkData(kTag, id), m_basePitch(DefaultBasePitchOf(type)), m_type(type) {}

CAll8ChunkData::~CAll8ChunkData() {
    // The chords hold raw pointers to this line, so they must drop it before it is gone.
    ClearAssociations();
    DestroyPieces();
}

void CAll8ChunkData::SetVoice(int32_t voice) {
    // The record keeps the voice in one signed byte. A voice outside -1..3 (from a damaged file) is kept as
    // it is, so that a save writes back what was read, and takes no chords.
    m_voice = std::clamp<int32_t>(voice, INT8_MIN, INT8_MAX);
    AssociateChords();
}

int32_t CAll8ChunkData::GetEndIndent(int32_t staffSize) const {
    // Widened before multiplying, as nine times a large size would overflow 32 bits; a staff size
    // of 1024 gives 1152.
    return ClampToInt32(int64_t(staffSize) * 9 / 8);
}

// ---- Chords
// ---------------------------------------------------------------------------------------------------

void CAll8ChunkData::AddChord(CStemChunk* chord) {
    // A chord is listed once, in order of arrival. StartsAtEvent relies on that order, since it
    // takes the front chord as the line's start.
    if (chord && std::find(m_chords.begin(), m_chords.end(), chord) == m_chords.end())
        m_chords.push_back(chord);
}

void CAll8ChunkData::RemoveChord(CStemChunk* chord) {
    std::erase(m_chords, chord);
}

void CAll8ChunkData::ClearAssociations() {
    // Works on a copy because each RemoveOctaveLine calls back into RemoveChord, which erases from
    // m_chords and would invalidate the loop's iterators.
    const std::vector<CStemChunk*> chords = m_chords;
    for (CStemChunk* chord : chords)
        chord->RemoveOctaveLine(this);
    m_chords.clear();
}

void CAll8ChunkData::AssociateChords() {
    // Releasing first also drops chords that have since left the marked range or the voice; adding
    // alone would leave them shifted.
    ClearAssociations();
    ForEachVoiceChunkBetweenMarkers(m_voice, true, [this](CDurationChunk* chunk) {
        if (chunk->GetTag() == CStemChunk::kTag) {
            if (auto* chord = dynamic_cast<CStemChunk*>(chunk))
                chord->AddOctaveLine(this);
        }
    });
}

bool CAll8ChunkData::RefreshChords() {
    std::vector<CStemChunk*> between;
    ForEachVoiceChunkBetweenMarkers(m_voice, true, [&between](CDurationChunk* chunk) {
        if (chunk->GetTag() == CStemChunk::kTag) {
            if (auto* chord = dynamic_cast<CStemChunk*>(chunk))
                between.push_back(chord);
        }
    });
    // The comparison includes order, so the same chords in a new sequence also count as a change.
    if (between == m_chords)
        return false;
    AssociateChords();
    return true;
}

void CAll8ChunkData::HighlightAssociatedChunks(bool on) {
    HighlightListedChunks(m_chords, on);
}

bool CAll8ChunkData::StartsAtEvent(const CVerticalEventChunk* event) const {
    return event && !m_chords.empty() && m_chords.front()->GetVerticalEvent() == event;
}

// ---- Deleting and copying
// -------------------------------------------------------------------------------------

bool CAll8ChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    const bool records = IsRecording(transaction);
    if (transaction)
        transaction->Begin(IsAlta() ? kLabelDeleteAlta : kLabelDeleteBassa);
    if (records) {
        // Undoing the deletion re-creates a bare line of the type; these inverses give it back its values.
        SetVoiceWithUndo(transaction, -1);
        SetHiddenWithUndo(transaction, false);
        SetBasePitchWithUndo(transaction, kAltaBasePitch);
    }
    // The values must be recorded while the line still exists, so the markers and the line go
    // last.
    DeleteMarkersWithUndo(transaction);
    return DeleteSelfAndEndGroup(transaction);
}

void CAll8ChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) {
    // A null source or a source of another class copies nothing.
    if (const auto* line = dynamic_cast<const CAll8ChunkData*>(source))
        SetVoiceWithUndo(transaction, line->m_voice);
}

// ---- Record
// ---------------------------------------------------------------------------------------------------

void CAll8ChunkData::WriteBody(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    // The field is 16 bits wide: a type of -1 is written as 0, and 70000 as 65535.
    writer.WriteU16(uint16_t(std::clamp<int32_t>(m_type, 0, 0xFFFF)));
    writer.WriteU8(uint8_t(int8_t(m_voice)));
    writer.WriteI32(m_basePitch);
}

void CAll8ChunkData::Read(CZudReader& reader) {
    CLongChunkData::Read(reader);
    // Type and voice go through locals of the record's width, seeded with the present values, and
    // a member changes only when its field was read. The voice is stored directly rather than
    // through SetVoice, so this assignment collects no chords.
    uint16_t type = uint16_t(m_type);
    if (reader.ReadField(type))
        m_type = type;
    int8_t voice = int8_t(m_voice);
    // 0xFF is -1, all voices; a voice outside -1..3 takes no chords.
    if (reader.ReadField(voice))
        m_voice = voice;
    reader.ReadField(m_basePitch);
}

std::unique_ptr<CLongChunk> CAll8ChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CAll8Chunk>(id, this);
}

CAll8ChunkData* CreateOctaveLine(COperationTransaction* transaction, CMeasure* startMeasure,
                                 int32_t startPosition, CMeasure* endMeasure, int32_t endPosition,
                                 int32_t type) {
    return dynamic_cast<CAll8ChunkData*>(CreateMarkedLongChunk(
        transaction, CAll8ChunkData::kTag, startMeasure, startPosition, endMeasure, endPosition, type));
}
