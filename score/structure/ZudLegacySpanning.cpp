// Older score files: spanning symbols with start and end markers (hairpins, crescendo lines, octave lines,
// accelerando and ritardando lines, trills, slurs) and pedal lines with their steps.

#include <memory>

#include "score/model/MeasureChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/ArcChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/ZudLegacyReader.h"
#include "score/structure/ZudLegacyRecords.h"

namespace {

constexpr int32_t kOwnStaffHeight = 0x8000000;
// A pedal record of this kind draws brackets; its steps carry the same kind.
constexpr int32_t kBracketPedalKind = 16;

// The trill's accidental from the record's accidental kind.
uint8_t TrillAccidental(int32_t kind) {
    switch (kind) {
    case 2:
        return 128; // sharp
    case 4:
        return 32; // flat
    case 6:
        return 8; // natural
    default:
        return 0;
    }
}

} // namespace

bool CZudLegacyReader::ConvertMarkedSpan(const SLegacySymbolRecord& record, int staffIndex,
                                         int32_t staffSpacing) {
    // The base height: the middle of the box for hairpins, its bottom for the others; slurs take theirs from
    // their points.
    const bool hairpin = record.tag == LegacyTag("dyna");
    int32_t base = 0;
    if (!LegacyPackedHeight(hairpin ? (record.top + record.bottom) / 2 : record.bottom, staffSpacing, base))
        return false;
    base |= kOwnStaffHeight;
    const int32_t id = NextId();
    std::unique_ptr<CLongChunkData> data;
    bool voiced = true;
    switch (record.tag) {
    case LegacyTag("dyna"):
        data = std::make_unique<CHairpinChunkData>(id, record.kind == 1 ? 1 : 2);
        break;
    case LegacyTag("cres"):
        data = std::make_unique<CCrescendoChunkData>(id, record.kind == 1 ? 1 : 2);
        break;
    case LegacyTag("all8"):
        data = std::make_unique<CAll8ChunkData>(id, record.kind == 4096 ? 5 : 6);
        break;
    case LegacyTag("acct"):
        data = std::make_unique<CAccelerandoChunkData>(id, record.kind == 4 ? 3 : 4);
        voiced = false;
        break;
    case LegacyTag("ritt"):
        data = std::make_unique<CAccelerandoChunkData>(id, 9);
        voiced = false;
        break;
    case LegacyTag("tril"): {
        auto trill = std::make_unique<CTrillChunkData>(id);
        trill->SetAccidental(TrillAccidental(record.accidental));
        data = std::move(trill);
        break;
    }
    case LegacyTag("slur"):
        data = std::make_unique<CSlurChunkData>(id);
        break;
    default:
        return true;
    }
    // Both markers must find a measure before anything is kept.
    const bool slur = record.tag == LegacyTag("slur");
    const int32_t startX = slur ? record.left - staffSpacing : record.left;
    SLocation startPlace, endPlace;
    if (!Locate(staffIndex, startX, startPlace) || !startPlace.measure ||
        !Locate(staffIndex, record.right, endPlace) || !endPlace.measure)
        return false;

    CLongChunkData* span = data.release();
    AddSpanningToStaff(span, staffIndex);
    if (voiced)
        span->SetVoice(record.voice);
    if (slur) {
        // The curve from the four points: start and end heights, and the two control points relative to
        // the ends they belong to.
        auto* arc = static_cast<CArcChunkData*>(span);
        int32_t h[4];
        for (int i = 0; i < 4; ++i) {
            LegacyPackedHeight(record.points[size_t(i)].y, staffSpacing, h[i]);
            h[i] |= kOwnStaffHeight;
        }
        const auto& p = record.points;
        arc->SetPoint(0, {0, h[0]});
        arc->SetPoint(1, {p[1].x - p[0].x, h[1] - h[0]});
        arc->SetPoint(2, {p[3].x - p[2].x, h[2] - h[3]});
        arc->SetPoint(3, {arc->GetPoint(3).x, h[3]});
    } else {
        span->SetBasePitch(base);
    }
    PlaceMarkerAt(span, true, startPlace.measure, startPlace.fraction);
    PlaceMarkerAt(span, false, endPlace.measure, endPlace.fraction);
    if (record.IsHidden())
        span->SetHidden(true);
    return true;
}

bool CZudLegacyReader::ConvertPedal(const SLegacySymbolRecord& record, int staffIndex, int32_t staffSpacing) {
    int32_t base = 0;
    if (!LegacyPackedHeight(record.bottom, staffSpacing, base))
        return false;
    SLocation startPlace, endPlace;
    if (!Locate(staffIndex, record.left, startPlace) || !startPlace.measure ||
        !Locate(staffIndex, record.right, endPlace) || !endPlace.measure)
        return false;
    auto* pedal = new CLongPedalChunkData(NextId(), record.kind == kBracketPedalKind
                                                        ? CLongPedalChunkData::kKindBracket
                                                        : CLongPedalChunkData::kKindSloped);
    AddSpanningToStaff(pedal, staffIndex);
    m_symbolMaps.pedals[record.oldId] = {pedal, record.count, record.left};
    pedal->SetBasePitch(base | kOwnStaffHeight);
    pedal->SetMainProperty(int32_t(int64_t(record.bottom) * 512 / staffSpacing) -
                           int32_t(int64_t(record.top) * 512 / staffSpacing));
    AddPedalStep(pedal, startPlace);
    AddPedalStep(pedal, endPlace);
    if (record.IsHidden())
        pedal->SetHidden(true);
    return true;
}

bool CZudLegacyReader::ConvertPedalStep(const SLegacySymbolRecord& record, int staffIndex) {
    // Steps of sloped pedals and the pedal's own end steps are drawn from the pedal record; only an old id
    // without its pedal counts as lost.
    if (record.kind != kBracketPedalKind)
        return true;
    const auto found = m_symbolMaps.pedals.find(record.oldId);
    if (found == m_symbolMaps.pedals.end())
        return false;
    if (record.value >= found->second.steps - 1)
        return true;
    CLongPedalChunkData* pedal = found->second.pedal;
    SLocation place;
    if (!Locate(staffIndex, record.pedalX + found->second.left, place) || !place.measure)
        return false;
    AddPedalStep(pedal, place);
    return true;
}

void CZudLegacyReader::AddPedalStep(CLongPedalChunkData* pedal, const SLocation& place) {
    // The step and the pedal name each other; the measure lists the step among its chunks.
    auto step = std::make_unique<CLongPedalStepChunk>(NextId());
    step->PrepareReferences();
    step->PendingReferences()[0].assign(1, place.measure->GetId());
    step->PendingReferences()[CLongChunkEnd::kDataRow].assign(1, pedal->GetId());
    step->SetMeasurePosition(place.fraction);
    place.measure->AddChunkIdRef(step->GetId());
    pedal->PendingReferences()[CLongPedalChunkData::kStepRow].push_back(step->GetId());
    m_objects.push_back(step.release());
}
