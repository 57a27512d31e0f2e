/*
 * Models a tempo given as a word or custom text, with a speed in quarter notes per minute. One
 * table, reached through KindEntry, supplies each kind's word, palette command, setting and width;
 * a kind outside it gets a fallback in the method that asked. A stored speed of 0 passes the
 * question on to the score when GetTempo is called. Since a re-created word starts from its kind's
 * setting, deletion and pasting record the speed and text separately.
 */
#include "score/model/TempoSymbolChunk.h"

#include <algorithm>
#include <memory>

#include "score/model/PropertiesOwner.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/undo/OpChangeTempo.h"
#include "score/undo/OpMeasureChunkSetUncommonName.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Step 12 of the own staff.
constexpr int32_t kDefaultPitch = 0x8800C00;
// The tempo of a word without a speed of its own outside a score.
constexpr int32_t kTempoWithoutScore = 120;

// A row's place is its kind minus 1 and the kind is saved in the record, so reordering rows would
// change the meaning of existing files.
struct tagTempoWordKind {
    const char* word;
    uint32_t command;     // palette command that names the kind
    int32_t setting;      // program setting of a new word's beats per minute
    // "a tempo" has 0 here, which makes GetTempo answer with the score's default tempo.
    int32_t defaultSpeed; // that setting's default
    int32_t width;        // in glyph units
};

// By kind 1..9.
constexpr tagTempoWordKind kKinds[CTempoSymbolChunk::kLastKind] = {
    {"Lento", 16518, 1053, 30, 5},    {"Largo", 16519, 1054, 60, 5},
    {"Adagio", 16520, 1055, 90, 6},   {"Andante", 16521, 1056, 120, 7},
    {"Allegro", 16522, 1057, 150, 6}, {"Allegretto", 16523, 1058, 180, 8},
    {"Presto", 16524, 1059, 210, 5},  {"Prestissimo", 16525, 1060, 240, 10},
    {"a tempo", 16562, 1067, 0, 6},
};

// Palette command of a kind read from a file outside 1..9.
constexpr uint32_t kCommandOutsideKinds = 16522;
// The tempo-word tools: "Lento" to "Prestissimo", and "a tempo".
constexpr uint32_t kFirstWordCommand = 16518;
constexpr uint32_t kLastWordCommand = 16525;
constexpr uint32_t kCommandATempo = 16562;

// Kind 5 gives kKinds[4], "Allegro"; 0 or 10 gives null, which callers have to test.
const tagTempoWordKind* KindEntry(int32_t kind) {
    return kind >= CTempoSymbolChunk::kFirstKind && kind <= CTempoSymbolChunk::kLastKind ? &kKinds[kind - 1]
                                                                                         : nullptr;
}
} // namespace

CTempoSymbolChunk::CTempoSymbolChunk(int32_t id, int32_t kind, const IPropertiesOwner* settings)
    : CSimpleMeasureChunk(kTag, id, kDefaultPitch, std::clamp(kind, kFirstKind, kLastKind)) {
    // Uses GetKind() and not the parameter because the base already holds the clamped kind: a
    // request for 12 becomes 9 and takes that row's speed.
    m_beatsPerMinute = GetBeatsPerMinuteSetting(settings, GetKind());
    // There is no custom text yet, so this sets the table's width. During construction the call
    // reaches this class's version, even for a derived object.
    UpdateWidth();
}

int32_t CTempoSymbolChunk::GetSettingId(int32_t kind) {
    const tagTempoWordKind* entry = KindEntry(kind);
    return entry ? entry->setting : 0;
}

int32_t CTempoSymbolChunk::GetDefaultBeatsPerMinute(int32_t kind) {
    const tagTempoWordKind* entry = KindEntry(kind);
    return entry ? entry->defaultSpeed : 0;
}

int32_t CTempoSymbolChunk::GetBeatsPerMinuteSetting(const IPropertiesOwner* settings, int32_t kind) {
    const tagTempoWordKind* entry = KindEntry(kind);
    if (!entry)
        return 0;
    // A store answers -1 for a setting it lacks, and 0 for every setting when it has no settings at all.
    const int32_t value =
        settings && settings->GetSettingSet() ? settings->GetSettingInt(entry->setting) : -1;
    // A setting of 0 is kept and means the score's tempo. Only negative values select the default,
    // and 70000 is cut to 65535.
    return value >= 0 ? std::min(value, kMaxBeatsPerMinute) : entry->defaultSpeed;
}

const char* CTempoSymbolChunk::GetKindWord(int32_t kind) {
    const tagTempoWordKind* entry = KindEntry(kind);
    return entry ? entry->word : "";
}

void CTempoSymbolChunk::SetBeatsPerMinute(int32_t beatsPerMinute) {
    m_beatsPerMinute = std::clamp(beatsPerMinute, 0, kMaxBeatsPerMinute);
}

void CTempoSymbolChunk::SetUncommonName(const std::string& text) {
    m_uncommonName = text;
    UpdateWidth();
}

std::string CTempoSymbolChunk::GetDisplayedText() const {
    return m_uncommonName.empty() ? std::string(GetKindWord(GetKind())) : m_uncommonName;
}

void CTempoSymbolChunk::SetTempoWithUndo(COperationTransaction* transaction, int32_t beatsPerMinute) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpChangeTempo>(this, beatsPerMinute));
    else
        SetBeatsPerMinute(beatsPerMinute);
}

int32_t CTempoSymbolChunk::GetTempo() const {
    if (m_beatsPerMinute != 0)
        return m_beatsPerMinute;
    // Each link may be absent, for instance while the word is in no measure, so the climb to the
    // score tests every step and 120 is used only when it breaks off.
    const CMeasure* measure = GetMeasure();
    const CPart* part = measure ? measure->GetPart() : nullptr;
    const CScore* score = part ? part->GetScore() : nullptr;
    return score ? score->GetDefaultTempoInQuarters() : kTempoWithoutScore;
}

void CTempoSymbolChunk::MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t time) {
    MoveMeasureChunkToTime(this, transaction, system, time);
}

void CTempoSymbolChunk::UpdateWidth() {
    // Custom text wins over the kind: "rubato" on a "Prestissimo" word gives width 6 instead of
    // 10.
    if (!m_uncommonName.empty()) {
        SetWidth(CountTextCharacters(m_uncommonName));
        return;
    }
    if (const tagTempoWordKind* entry = KindEntry(GetKind()))
        SetWidth(entry->width);
}

uint32_t CTempoSymbolChunk::GetPaletteCommandId() const {
    const tagTempoWordKind* entry = KindEntry(GetKind());
    return entry ? entry->command : kCommandOutsideKinds;
}

bool CTempoSymbolChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                       uint32_t extra) const {
    (void)area;
    // The range ends before the metronome mark's command 16528, so that tool doesn't count as the
    // word's own, although the mark accepts the word tools for group deletion.
    const bool ownTool =
        (command >= kFirstWordCommand && command <= kLastWordCommand) || command == kCommandATempo;
    return MatchesSimpleCommand(mode, command, extra, ownTool, true, false, false);
}

// Needs a transaction that keeps a history, as the text operation is added to it without a test.
void CTempoSymbolChunk::RecordValuesForUndo(COperationTransaction* transaction) {
    // Re-created from tag, kind, id and position, the word takes the speed of its kind's setting and no text.
    SetTempoWithUndo(transaction, m_beatsPerMinute);
    // Recorded as a change to empty text, so that undoing it brings the present text back.
    transaction->Add(std::make_unique<COpMeasureChunkSetUncommonName>(this, std::string()));
}

void CTempoSymbolChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                                  int32_t reserved, int32_t positionOffset) {
    (void)reserved;
    // Null means that no tempo word was pasted, and there is nothing to give values to.
    auto* copy =
        dynamic_cast<CTempoSymbolChunk*>(PasteSimpleCopy(target, transaction, pasteMap, positionOffset));
    if (!copy)
        return;
    copy->SetUncommonNameWithUndo(transaction, m_uncommonName);
    // A new "Adagio" starts from its setting, 90 by default, so a word edited to 76 would lose its
    // speed without this step.
    copy->SetTempoWithUndo(transaction, m_beatsPerMinute);
}

void CTempoSymbolChunk::Read(CZudReader& reader) {
    CSimpleMeasureChunk::Read(reader);
    // Goes straight into the field without SetBeatsPerMinute: two bytes can't exceed 65535, the
    // limit that method sets.
    reader.ReadBE(m_beatsPerMinute, 2);
    reader.ReadStringField(m_uncommonName);
    if (reader.FieldFits(1))
        SetHidden(reader.ReadU8() != 0);
}

// Has to write the fields in the order Read takes them. The cast to 16 bits loses nothing, because
// the setter and the constructor keep the speed within that range.
void CTempoSymbolChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CSimpleMeasureChunk::WriteBody(writer, selectionOnly);
    writer.WriteU16(uint16_t(m_beatsPerMinute));
    writer.WriteString(m_uncommonName);
    writer.WriteU8(IsHidden() ? 1 : 0);
}
