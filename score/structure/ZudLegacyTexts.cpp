// Older score files: positioned symbols, texts, stave-start symbols (clefs, key and time signatures) and
// jumps of a staff block.

#include <algorithm>
#include <memory>

#include "score/instruments/TextStyle.h"
#include "score/model/BarlineChunk.h"
#include "score/model/BreathChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/TextData.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/ZudLegacyReader.h"
#include "score/structure/ZudLegacyRecords.h"

namespace {

// Styles 2 to 4 of files below 298 were inserted when the files were read (the text-style table), so the
// stored indices from 2 on move up by three.
constexpr int32_t kInsertedStyles = 3;
// Kind of a 'repe' record that only marks the measure as repeating the previous one.
constexpr int32_t kRepeatLastKind = 10;

CGuitarChordData ChordFromBytes(const std::array<uint8_t, 56>& bytes) {
    CGuitarChordData data;
    size_t at = 0;
    data.root = bytes[at++];
    data.bass = bytes[at++];
    for (char& c : data.quality)
        c = char(bytes[at++]);
    for (char& c : data.extension1)
        c = char(bytes[at++]);
    for (char& c : data.extension2)
        c = char(bytes[at++]);
    data.geometry = bytes[at++];
    data.baseFret = bytes[at++];
    for (uint16_t& word : data.strings) {
        word = uint16_t((bytes[at] << 8) | bytes[at + 1]);
        at += 2;
    }
    return data;
}

} // namespace

bool CZudLegacyReader::ConvertPositionedSymbol(const SLegacySymbolRecord& record, int staffIndex,
                                               int32_t staffSpacing) {
    int32_t x = record.left + record.offset;
    int32_t y = record.bottom;
    std::unique_ptr<CMeasureSimplePosChunk> chunk;
    const int32_t id = NextId();
    switch (record.tag) {
    case LegacyTag("dyns"):
        chunk = std::make_unique<CDynaSymbolChunk>(id, record.kind);
        break;
    case LegacyTag("temp"):
        chunk = std::make_unique<CTempoSymbolChunk>(id, record.kind);
        break;
    case LegacyTag("brth"):
        chunk = std::make_unique<CBreathChunk>(id);
        break;
    case LegacyTag("fing"):
        chunk = std::make_unique<CRehearsalChunk>(id, record.kind - 1);
        break;
    case LegacyTag("pedl"):
        chunk = std::make_unique<CPedalChunk>(id, record.kind);
        break;
    case LegacyTag("guch"): {
        auto chord = std::make_unique<CGuitarChordChunk>(id);
        chord->SetDescription(ChordFromBytes(record.chord), 0);
        x = (record.left + record.right) / 2;
        chunk = std::move(chord);
        break;
    }
    case LegacyTag("temk"): {
        auto mark = std::make_unique<CTempoMarkChunk>(id);
        mark->SetTempo(record.noteValue, record.dots, record.beatsPerMinute, true);
        x = record.left;
        chunk = std::move(mark);
        break;
    }
    case LegacyTag("text"): {
        std::string text;
        int32_t style = 0;
        if (!CZudLegacyTextArea(m_textArea).GetText(record.textOffset, text, style))
            return false;
        if (m_version < ZudLegacyVersion::kStylesAsStored && style >= 2)
            style += kInsertedStyles;
        // A style the score does not have falls back to the default style.
        if (style < 0 || size_t(style) >= m_score.GetTextStyles().GetStyles().size())
            style = 0;
        auto textChunk = std::make_unique<CTextChunk>(id);
        textChunk->SetTextData(CTextData(text, style));
        x = record.left;
        y = record.top;
        chunk = std::move(textChunk);
        break;
    }
    default:
        return true;
    }
    int32_t pitch = 0;
    if (!LegacyPackedHeight(y, staffSpacing, pitch))
        return false;
    // The older files stored no staff selector; a word without one means the own staff, and the model
    // keeps it with the own-staff selector (as the reader of current files does), so that the symbol reads
    // back the same after saving.
    chunk->SetPitch(pitch | CMeasureSimplePosChunk::kOwnStaff);
    return PlaceChunk(std::move(chunk), staffIndex, x, record.IsHidden());
}

bool CZudLegacyReader::ConvertStaveStart(const SLegacySymbolRecord& record, int staffIndex) {
    const int32_t x = record.left + record.offset;
    SLocation where;
    if (!Locate(staffIndex, x, where) || !where.measure || where.column < 0)
        return false;
    // The measure's lead grows to the symbol's right edge, measured from the start of its system.
    auto growLead = [&] {
        int32_t& lead = Lead(staffIndex, where.column);
        lead = std::max(lead, where.offset + (record.right - x));
    };
    switch (record.tag) {
    case LegacyTag("clef"): {
        auto clef = std::make_unique<CClefChunk>(NextId());
        clef->SetKind(record.kind & 0x7F);
        const bool change = (record.kind & SLegacySymbolRecord::kClefChangeInMeasure) != 0;
        CClefChunk* placed = clef.get();
        if (!PlaceChunk(std::move(clef), staffIndex, x, record.IsHidden()))
            return false;
        if (!change) {
            placed->SetMeasurePosition(0);
            growLead();
        }
        return true;
    }
    case LegacyTag("kysg"): {
        growLead();
        auto key = std::make_unique<CKeySignatureChunk>(NextId());
        key->SetKey(record.count, record.accidental == 16 ? 128 : 32, 1);
        if (record.IsHidden())
            key->SetHidden(true);
        where.measure->SetKeySignatureIdRef(key->GetId());
        m_objects.push_back(key.release());
        return true;
    }
    case LegacyTag("tmsg"): {
        growLead();
        CSystem* system =
            size_t(where.column) < m_rowSystems.size() ? m_rowSystems[size_t(where.column)] : nullptr;
        if (!system || system->HasTimeSignatureRef())
            return true;
        auto meter = std::make_unique<CTimeSignatureChunk>(NextId());
        if (record.numerator == 0)
            meter->SetMeter(record.denominator, 0, 0);
        else
            meter->SetMeter(record.numerator, record.denominator, 0);
        if (record.IsHidden())
            meter->SetHidden(true);
        system->SetTimeSignatureRef(meter->GetId());
        m_objects.push_back(meter.release());
        return true;
    }
    default:
        return true;
    }
}

bool CZudLegacyReader::ConvertJump(const SLegacySymbolRecord& record, int staffIndex) {
    const int32_t x = (record.left + record.right) / 2;
    SLocation where;
    if (!Locate(staffIndex, x, where) || !where.measure || where.column < 0)
        return false;
    if (record.kind == kRepeatLastKind) {
        where.measure->SetRepeatLast(true);
        return true;
    }
    // The jump stands at the measure's left barline in its first half, else at its right barline. The
    // system names both barlines by id (row 2: left, right) until the load resolves them.
    CSystem* system =
        size_t(where.column) < m_rowSystems.size() ? m_rowSystems[size_t(where.column)] : nullptr;
    if (!system)
        return false;
    const auto& rows = system->PendingReferences();
    constexpr size_t kBarlineRow = 2;
    if (rows.size() <= kBarlineRow || rows[kBarlineRow].size() < 2)
        return false;
    const int32_t barlineId = rows[kBarlineRow][where.fraction < 0x4000 ? 0 : 1];
    auto found = std::find_if(m_objects.begin(), m_objects.end(), [barlineId](CScoreObject* object) {
        return object->GetId() == barlineId && object->GetTag() == MakeTag("brln");
    });
    if (barlineId == 0 || found == m_objects.end())
        return false;
    auto jump = std::make_unique<CJumpChunk>(NextId(), record.kind);
    jump->SetPendingBarlineId(barlineId);
    if (record.IsHidden())
        jump->SetHidden(true);
    static_cast<CBarlineChunk*>(*found)->AddPendingJumpId(jump->GetId());
    m_objects.push_back(jump.release());
    return true;
}
