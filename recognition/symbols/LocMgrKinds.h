#pragma once

#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/symbols/LocMgr.h"

// The small per-kind managers of the localiser hub: each holds one kind of recognised symbol and differs
// from the base only in how it finishes, paints or applies its items. The rest, fingering and barline
// managers, which hold more per item, have files of their own.

// Areas that the stave-start parser used up (clefs, keys and times it read): painted out, never applied.
class CLocMgrTrash : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
    void Finish() override {}
};

// Guitar chord diagrams: exclusion zones for the stroke finders. Nothing fills them yet.
class CLocMgrGuitar : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
    void Finish() override {}
};

// Guitar chord names. Nothing fills them yet; applying one creates nothing in the score.
class CLocMgrGuitarChord : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;
};

// Texts on the page. Nothing fills them yet (no lyrics or text finder runs in the symbol pass).
class CLocMgrText : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
    void Finish() override {}
};

// Clefs, with the clef code as value (bit 0x80: a clef change placed at its own x inside the measure).
class CLocMgrClef : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;
    // Paints each clef; a treble clef (low four bits 1, low byte not negative) is first grown by a sixth
    // of its height above and below, so that its curl and tail are painted out with it.
    void CollectAreas(CLocUsedArea& usedArea) override;
};

// Segno ('S') and coda ('C') signs at barlines.
class CLocMgrJumps : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;
};

// Numbers over multi-measure rests, the number as value.
class CLocMgrMultiMeasureRests : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;
};

// Ossia staves. Nothing fills them yet and they are never applied.
class CLocMgrOssia : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
};

// Measure-repeat (simile) signs; a value whose low byte is not 0 marks a weak find, applied only to an empty
// measure.
class CLocMgrMeasureRepeat : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
    void Finish() override {}
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;
};

// Trill lines, filed without a value.
class CLocMgrTrill : public CLocMgr {
public:
    using CLocMgr::CLocMgr;
    // Files the trill sign's box on the stave unless a trill of that stave already covers part of it (the
    // same sign found again from another candidate); true when it was filed.
    bool AddTrill(int stave, const TBox& box);
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;
};

// Pedal lines with their change steps, filed by the long-symbol localiser.
class CLocMgrLongPedal : public CLocMgr {
public:
    struct TLongPedalItem : TLocMgrData {
        std::vector<int32_t> notches; // x of the line's pedal-change notches, left to right
    };

    using CLocMgr::CLocMgr;
    // Files a pedal line over rect with its change notches.
    void AddPedalLine(int stave, const TPixelRect& rect, std::vector<int32_t> notches);
    // A second piece of a line already filed: the first item whose rectangle shares a pixel with rect grows
    // to the union of both rectangles and appends the notches it does not hold yet, in their order. False,
    // and nothing changes, when no item meets rect.
    bool MergePedalLine(const TPixelRect& rect, const std::vector<int32_t>& notches);
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;
};
