// The symbol records of a staff block in score files below version 512: reading them and turning them into
// chunks and spanning symbols.

#include <algorithm>
#include <iterator>
#include <memory>

#include "score/model/MeasureChunk.h"
#include "score/model/ZudReader.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/ZudLegacyReader.h"
#include "score/structure/ZudLegacyRecords.h"

namespace {
// The record header grew a flags byte and a 16-bit converted offset with this version.
constexpr uint16_t kFirstVersionWithWideHeader = 285;

constexpr uint32_t kTagBlockEnd = LegacyTag("send");
constexpr uint32_t kTagSlur = LegacyTag("slur");
constexpr uint32_t kTagSlurEnd = LegacyTag("slu-");
constexpr uint32_t kTagTieStart = LegacyTag("tieb");
constexpr uint32_t kTagTieEnd = LegacyTag("tie-");

// The tags whose records make symbols (the conversions below); every other record makes nothing.
constexpr uint32_t kSymbolTags[] = {
    LegacyTag("dyns"), LegacyTag("temp"), LegacyTag("brth"), LegacyTag("fing"), LegacyTag("pedl"),
    LegacyTag("guch"), LegacyTag("temk"), LegacyTag("text"), LegacyTag("clef"), LegacyTag("kysg"),
    LegacyTag("tmsg"), LegacyTag("repe"), LegacyTag("vrte"), LegacyTag("grcn"), LegacyTag("stem"),
    LegacyTag("not~"), LegacyTag("tieb"), LegacyTag("tie-"), LegacyTag("beam"), LegacyTag("bea~"),
    LegacyTag("tupl"), LegacyTag("tup~"), LegacyTag("arpg"), LegacyTag("dyna"), LegacyTag("cres"),
    LegacyTag("all8"), LegacyTag("acct"), LegacyTag("ritt"), LegacyTag("tril"), LegacyTag("slur"),
    LegacyTag("pedd"), LegacyTag("ped^")};

bool MakesSymbol(uint32_t tag) {
    return std::find(std::begin(kSymbolTags), std::end(kSymbolTags), tag) != std::end(kSymbolTags);
}

// Records whose tag ends in '~' or '^' store no box.
bool HasBox(uint32_t tag) {
    const char last = char(tag & 0xFF);
    return last != '~' && last != '^';
}
} // namespace

bool CZudLegacyReader::ReadSymbolRecord(SLegacySymbolRecord& record) {
    record = SLegacySymbolRecord();
    record.tag = m_reader.ReadU32();
    if (m_version >= kFirstVersionWithWideHeader) {
        record.size = m_reader.ReadU8();
        record.flags = m_reader.ReadU8();
        record.offset = ToPageUnits(int16_t(m_reader.ReadU16()));
    } else {
        record.size = m_reader.ReadU8() & 0x7F;
        record.offset = m_reader.ReadU8();
    }
    int32_t topPixels = 0;
    if (HasBox(record.tag)) {
        record.left = int16_t(m_reader.ReadU16());
        topPixels = record.top = int16_t(m_reader.ReadU16());
        record.right = int16_t(m_reader.ReadU16());
        record.bottom = int16_t(m_reader.ReadU16());
    }
    ReadLegacyRecordBody(m_reader, m_version, record);
    // Early slurs and ties store only their two ends; their inner points are computed in pixels, before
    // everything is converted to page units.
    const bool tie = record.tag == kTagTieStart || record.tag == kTagTieEnd;
    const bool slur = record.tag == kTagSlur || record.tag == kTagSlurEnd;
    if ((tie || slur) && m_version < ZudLegacyVersion::kFourPointCurves)
        ComputeLegacyCurvePoints(record.points, topPixels, tie);
    for (int32_t* value : {&record.left, &record.top, &record.right, &record.bottom, &record.pedalX})
        *value = ToPageUnits(*value);
    for (SLegacyPoint& point : record.points) {
        point.x = ToPageUnits(point.x);
        point.y = ToPageUnits(point.y);
    }
    return !m_reader.Overrun();
}

bool CZudLegacyReader::ReadSymbolRecords(int32_t declaredTotal) {
    m_records.clear();
    int64_t total = 0;
    // The records up to and with 'send'; a block without one runs into the end of the data and fails there.
    for (;;) {
        SLegacySymbolRecord record;
        if (!ReadSymbolRecord(record))
            return false;
        total += record.size;
        m_records.push_back(record);
        if (record.tag == kTagBlockEnd)
            break;
    }
    // Records the block declares beyond 'send' are read past. Every record moves the read position on, so the
    // loop ends at the latest at the end of the data.
    while (total <= declaredTotal) {
        SLegacySymbolRecord surplus;
        if (!ReadSymbolRecord(surplus))
            return false;
        total += surplus.size;
    }
    return true;
}

void CZudLegacyReader::ConvertSymbolRecords(int staffIndex, int32_t staffSpacing) {
    if (staffIndex < 0 || size_t(staffIndex) >= m_staves.size())
        return;
    for (const SLegacySymbolRecord& record : m_records) {
        if (!ConvertSymbolRecord(record, staffIndex, staffSpacing))
            ++m_unplacedCount;
    }
}

bool CZudLegacyReader::ConvertSymbolRecord(const SLegacySymbolRecord& record, int staffIndex,
                                           int32_t staffSpacing) {
    // A page without a resolution gives no coordinates at all: every symbol of it is skipped.
    if (m_resolution <= 0)
        return !MakesSymbol(record.tag);
    switch (record.tag) {
    case LegacyTag("dyns"):
    case LegacyTag("temp"):
    case LegacyTag("brth"):
    case LegacyTag("fing"):
    case LegacyTag("pedl"):
    case LegacyTag("guch"):
    case LegacyTag("temk"):
    case LegacyTag("text"):
        return ConvertPositionedSymbol(record, staffIndex, staffSpacing);
    case LegacyTag("clef"):
    case LegacyTag("kysg"):
    case LegacyTag("tmsg"):
        return ConvertStaveStart(record, staffIndex);
    case LegacyTag("repe"):
        return ConvertJump(record, staffIndex);
    case LegacyTag("vrte"):
    case LegacyTag("grcn"):
        return ConvertVerticalEvent(record, staffIndex);
    case LegacyTag("stem"):
        return ConvertStem(record, staffSpacing);
    case LegacyTag("not~"):
        return ConvertNote(record);
    case kTagTieStart:
    case kTagTieEnd:
        return ConvertTie(record, staffIndex);
    case LegacyTag("beam"):
    case LegacyTag("bea~"):
        return ConvertBeam(record, staffIndex, staffSpacing);
    case LegacyTag("tupl"):
    case LegacyTag("tup~"):
        return ConvertTuplet(record, staffIndex, staffSpacing);
    case LegacyTag("arpg"):
        return ConvertArpeggio(record, staffSpacing);
    case LegacyTag("dyna"):
    case LegacyTag("cres"):
    case LegacyTag("all8"):
    case LegacyTag("acct"):
    case LegacyTag("ritt"):
    case LegacyTag("tril"):
    case kTagSlur:
        return ConvertMarkedSpan(record, staffIndex, staffSpacing);
    case LegacyTag("pedd"):
        return ConvertPedal(record, staffIndex, staffSpacing);
    case LegacyTag("ped^"):
        return ConvertPedalStep(record, staffIndex);
    default:
        // 'sbeg', 'send', 'barl' (the grid's), the continuation records of lines and unknown tags make
        // nothing.
        return true;
    }
}

bool CZudLegacyReader::PlaceChunk(std::unique_ptr<CMeasureChunk> chunk, int staffIndex, int32_t x,
                                  bool hidden, SLocation* where) {
    SLocation location;
    if (!chunk || !Locate(staffIndex, x, location) || !location.measure)
        return false;
    chunk->PrepareReferences();
    chunk->PendingReferences()[0].assign(1, location.measure->GetId());
    location.measure->AddChunkIdRef(chunk->GetId());
    chunk->SetMeasurePosition(location.fraction);
    if (hidden)
        chunk->SetHidden(true);
    m_objects.push_back(chunk.release());
    if (where)
        *where = location;
    return true;
}

void CZudLegacyReader::AddSpanningToStaff(CLongChunkData* data, int staffIndex) {
    CStaff* staff = m_staves[size_t(staffIndex)];
    data->PrepareReferences();
    data->PendingReferences()[CLongChunkData::kStaffRow].assign(1, staff->GetId());
    staff->AddLongChunkIdRef(data->GetId());
    m_objects.push_back(data);
}

CLongChunkEnd* CZudLegacyReader::PlaceMarkerAt(CLongChunkData* data, bool start, CMeasure* measure,
                                               int32_t fraction) {
    if (!measure)
        return nullptr;
    auto marker = std::make_unique<CLongChunkEnd>(start ? data->GetStartTag() : data->GetEndTag(), NextId());
    marker->PrepareReferences();
    marker->PendingReferences()[0].assign(1, measure->GetId());
    marker->PendingReferences()[CLongChunkEnd::kDataRow].assign(1, data->GetId());
    measure->AddChunkIdRef(marker->GetId());
    marker->SetMeasurePosition(fraction);
    data->PendingReferences()[CLongChunkData::kMarkerRow][start ? 0 : 1] = marker->GetId();
    m_objects.push_back(marker.get());
    return marker.release();
}

void CZudLegacyReader::ResetSymbolState() {
    m_symbols = SLegacySymbolState();
}
