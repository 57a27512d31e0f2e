/*
 * Keeps the state shared by gradual dynamics lines: type, voice, height, begin and end velocity,
 * and the chords they act on. A constructor fills the velocities from settings, or ReadBase loads
 * them from a record; AssociateChords then gathers the chords that playback spreads them over.
 * Chord membership is held on both sides, here and in each chord, so changes start at the chord
 * and come back through AddAssociatedChunk and RemoveAssociatedChunk.
 */
#include "score/spanning/DynamicsChunkData.h"

#include <algorithm>
#include <cstdint>

#include "platform/Arithmetic.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/StemChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/undo/OpDynamicsBeginEndVelocity.h"
#include "score/undo/OperationTransaction.h"

namespace {

// One row gives, for a tag and type, the setting ids of both velocities and the values used when a
// setting is absent.
struct tagDynamicsDefaults {
    uint32_t tag;
    int32_t type;
    int32_t beginSetting;
    int32_t beginDefault;
    int32_t endSetting;
    int32_t endDefault;
};

// The two 'dyn-' rows share one pair of settings, swapped for the softer type, so changing 1025
// affects both directions. The 'cre-' rows use four separate settings.
const tagDynamicsDefaults kDefaults[] = {
    {MakeTag("dyn-"), CDynamicsChunkData::kTypeLouder, 1025, 40, 1026, 110},
    {MakeTag("dyn-"), CDynamicsChunkData::kTypeSofter, 1026, 110, 1025, 40},
    {MakeTag("cre-"), CDynamicsChunkData::kTypeLouder, 1028, 40, 1029, 110},
    {MakeTag("cre-"), CDynamicsChunkData::kTypeSofter, 1024, 90, 1023, 40},
};

// A setting the store lacks (or a store without settings) gives the registered default.
int32_t SettingOr(const IPropertiesOwner* settings, int32_t id, int32_t fallback) {
    // Zero counts as a real setting and is kept; a negative value is replaced by the fallback.
    const int32_t value = settings && settings->GetSettingSet() ? settings->GetSettingInt(id) : -1;
    return value >= 0 ? value : fallback;
}

} // namespace

CDynamicsChunkData::CDynamicsChunkData(uint32_t tag, int32_t id, int32_t type,
                                       const IPropertiesOwner* settings)
    : CLongChunkData(tag, id), m_type(type) {
    if (tag != MakeTag("dyn-") && tag != MakeTag("cre-")) {
        m_type = kTypeLouder;
        m_beginVelocity = 40;
        m_endVelocity = 110;
        return;
    }
    // A softer 'cre-' line without settings gets 90 and 40. Type 0, used by the factory, matches
    // no row, so both velocities stay 0 until ReadBase fills them.
    for (const tagDynamicsDefaults& entry : kDefaults) {
        if (entry.tag == tag && entry.type == type) {
            m_beginVelocity = SettingOr(settings, entry.beginSetting, entry.beginDefault);
            m_endVelocity = SettingOr(settings, entry.endSetting, entry.endDefault);
        }
    }
}

CDynamicsChunkData::~CDynamicsChunkData() {
    // Chords keep pointers to this line, so they must drop it before it is destroyed.
    ClearAssociations();
}

void CDynamicsChunkData::SetVoice(int32_t voice) {
    // The record keeps the voice in one signed byte. A voice outside -1..3 (from a damaged file) is kept as
    // it is, so that a save writes back what was read, and takes no chords.
    m_voice = std::clamp<int32_t>(voice, INT8_MIN, INT8_MAX);
    // Has to follow the assignment, since the chords are chosen by m_voice.
    AssociateChords();
}

int32_t CDynamicsChunkData::GetEndIndent(int32_t staffSize) const {
    // The product is formed in 64 bits to avoid overflow, and the division truncates: a staff size
    // of 100 gives 112.
    return ClampToInt32(int64_t(staffSize) * 9 / 8);
}

void CDynamicsChunkData::SetBeginVelocity(int32_t velocity) {
    m_beginVelocity = velocity;
    // Recomputing comes first, so that the refresh passes on velocities based on the new value.
    RecomputePlayback();
    RefreshPlayback();
}

void CDynamicsChunkData::SetEndVelocity(int32_t velocity) {
    m_endVelocity = velocity;
    RecomputePlayback();
    RefreshPlayback();
}

void CDynamicsChunkData::SetVelocityRangeWithUndo(COperationTransaction* transaction, int32_t begin,
                                                  int32_t end) {
    // Without a history the setters run directly, and playback is recomputed after each of them.
    if (!IsRecording(transaction)) {
        SetBeginVelocity(begin);
        SetEndVelocity(end);
        return;
    }
    transaction->Begin(kLabelProperties);
    transaction->Add(std::make_unique<COpDynamicsBeginEndVelocity>(this, begin, end));
    transaction->End();
}

// ---- Associated chords
// ------------------------------------------------------------------------------------------

void CDynamicsChunkData::AddAssociatedChunk(CStemChunk* chord) {
    AddPlayedChunk(m_chords, chord);
}

void CDynamicsChunkData::RemoveAssociatedChunk(CStemChunk* chord) {
    RemovePlayedChunk(m_chords, chord);
}

void CDynamicsChunkData::ClearAssociations() {
    // The chord drops the line and calls back RemoveAssociatedChunk, so m_chords shrinks during
    // the release. Erasing entries here directly would leave chords pointing at this line.
    ReleaseListedChunks(m_chords, [this](CStemChunk* chord) { chord->RemoveDynamicsLine(this); });
}

void CDynamicsChunkData::AssociateChords() {
    RebuildListedChunks(
        m_chords, [this](CStemChunk* chord) { chord->RemoveDynamicsLine(this); }, m_voice, false,
        [this](CStemChunk* chord) { chord->AddDynamicsLine(this); });
}

void CDynamicsChunkData::HighlightAssociatedChunks(bool on) {
    HighlightListedChunks(m_chords, on);
}

bool CDynamicsChunkData::StartsAtEvent(const CVerticalEventChunk* event) const {
    // The answer follows list order: front() is the chord that was appended first. A null event or
    // an empty list gives false.
    return event && !m_chords.empty() && m_chords.front()->GetVerticalEvent() == event;
}

bool CDynamicsChunkData::EndsAtEvent(const CVerticalEventChunk* event) const {
    return event && !m_chords.empty() && m_chords.back()->GetVerticalEvent() == event;
}

// ---- Record
// ---------------------------------------------------------------------------------------------------

void CDynamicsChunkData::WriteBase(CZudWriter& writer) {
    // The order and widths of these fields must match ReadBase exactly, because the record carries
    // no field names.
    CLongChunkData::WriteBody(writer);
    writer.WriteU8(uint8_t(int8_t(m_voice)));
    writer.WriteU32(uint32_t(m_type));
    writer.WriteI32(m_basePitch);
    // Clamped because a bare cast would wrap: 300 is saved as 255 rather than 44.
    writer.WriteU8(uint8_t(std::clamp<int32_t>(m_beginVelocity, 0, 0xFF)));
    writer.WriteU8(uint8_t(std::clamp<int32_t>(m_endVelocity, 0, 0xFF)));
}

void CDynamicsChunkData::ReadBase(CZudReader& reader) {
    CLongChunkData::Read(reader);
    // Older records have no voice byte; reading one would shift every later field by a byte. The
    // value goes straight into m_voice, so loading does not collect chords here.
    if (reader.GetVersion() >= kFirstVersionWithVoice) {
        int8_t voice = -1;
        // 0xFF is -1, all voices; a voice outside -1..3 takes no chords.
        if (reader.ReadField(voice))
            m_voice = voice;
    }
    uint32_t type = uint32_t(m_type);
    if (reader.ReadField(type))
        m_type = int32_t(type);
    reader.ReadField(m_basePitch);
    // The byte is read into a temporary and widened, so a loaded velocity lies in 0..255. A failed
    // read leaves the member unchanged.
    uint8_t velocity = 0;
    if (reader.ReadField(velocity))
        m_beginVelocity = velocity;
    if (reader.ReadField(velocity))
        m_endVelocity = velocity;
}
