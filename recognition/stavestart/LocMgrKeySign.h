#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/stavestart/KeySignRecognisers.h"
#include "recognition/symbols/LocMgr.h"

// A key signature offered by one of the page-wide recognisers: its stave, its kind (0 sharps, 1 flats,
// 2 or 3 naturals) and the boxes of its accidentals in writing order.
struct TKeySignCandidate {
    static constexpr int kMaxBoxes = 7;

    int stave = 0;
    int variant = 0; // the recogniser's clef: 0 treble sharps, 1 bass sharps, 2 C-clef sharps, a flat mode
    int kind = 0;
    std::array<TBox, kMaxBoxes> boxes{};
    int count = 0;

    // The union of the accidentals' boxes.
    TBox Box() const;
    bool IsNaturals() const { return kind == 2 || kind == 3; }
};

// The key signatures of one page. The stave-start parser files the keys it reads after clefs and barlines;
// the recogniser pass offers the keys the page-wide recognisers find, settles their conflicts and merges
// them into the records. Later stages remove the stems under accidentals and drop small recognised keys that
// sit on a stem; at the end every record becomes a key-signature chunk of the page result.
class CLocMgrKeySign : public CLocMgr {
public:
    // Candidates a recogniser group holds, and the groups of one pass.
    static constexpr int kGroupCapacity = 128;
    static constexpr int kGroupCount = 6;
    // Accidental and natural boxes a record holds.
    static constexpr int kRecordBoxes = 8;
    // Per mille of the narrower width: candidates overlapping at least this much conflict.
    static constexpr int kConflictOverlap = 150;
    // Per mille of the narrower width: naturals overlapping a key more than this are dropped.
    static constexpr int kNaturalsOverlap = 250;
    // Pixels: a key with naturals before it is filed from this far right of the first natural.
    static constexpr int kNaturalsKeyOffset = 5;
    // A recognised key with fewer boxes than this (accidentals and naturals) is dropped on a stem.
    static constexpr int kSmallKeyBoxes = 3;

    // One key: the base item's value is the kind flag (1 flats, 0 sharps), its rectangle the key's box.
    struct TKeyRecord : TLocMgrData {
        int count = 0; // accidentals
        std::array<TPixelRect, kRecordBoxes> accidentals{};
        bool recognised = false; // made by the recogniser pass, not read by the stave-start parser
        int naturalCount = 0;    // naturals that precede the key
        std::array<TPixelRect, kRecordBoxes> naturals{};
        bool startWithoutKey = false; // a stave start read without a key: it only ends a key in force
        int filingLeft = -1;          // where the key is filed when it stands elsewhere (-1: at its box)
        bool courtesy = false;        // a courtesy key at a system's end: its ink is the key's, but the next
                                      // system's start files the key
    };

    using TGroups = std::array<std::vector<TKeySignCandidate>, kGroupCount>;

    using CLocMgr::CLocMgr;

    // Files a key read by the stave-start parser: its box is the first box, and the first min(count, 8)
    // boxes are its accidentals (count 0: a key of no accidentals that only cancels). No check is made.
    void AddKey(int stave, int kindFlag, int count, std::span<const TPixelRect> boxes);
    // Files a stave start that the parser read without a key (box: a zero-width box where the key would
    // start). It is filed as a key of no accidentals only where the row's previous system left a key in
    // force, since every stave start restates its key.
    void AddStartWithoutKey(int stave, const TPixelRect& box);
    // Files the stave's last key as if it began at x: a key printed just before the barline that opens its
    // section belongs to the measure after that barline. Its accidentals keep their boxes.
    void FileLastKeyAt(int stave, int x);

    // The recogniser pass: runs the six recogniser groups over the page, settles the conflicts between
    // their candidates and files the rest.
    void RunRecognisers();
    // Settles the conflicts between the candidates of the groups (a candidate overlapping another of its
    // stave by at least 150 per mille of the narrower width loses when it has fewer accidentals, or the same
    // number and stands further right), then files the remaining candidates group by group.
    void ResolveAndMerge(TGroups& groups);
    // Files one candidate: naturals join the key they precede (or make a key of their own), a key over
    // naturals the stave-start parser read is dropped, and a key replaces the records it overlaps unless one
    // of its kind holds at least as many accidentals.
    void FileCandidate(const TKeySignCandidate& candidate);

    // Removes every stem that meets an accidental or natural box of a record on the record's stave.
    void RemoveStemsUnderAccidentals();
    // Removes every recognised record of fewer than three boxes whose box, widened to the right by the
    // stave's line spacing, meets a stem of its stave.
    void DropKeysOnStems();

    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override;
    void CollectAreas(CLocUsedArea& usedArea) override;

    TKeyRecord& GetRecord(int i) { return static_cast<TKeyRecord&>(GetItem(i)); }
    const TKeyRecord& GetRecord(int i) const { return static_cast<const TKeyRecord&>(GetItem(i)); }
    // The rectangle record i is filed with: its box, starting right of its first natural when it has any
    // (right and bottom exclusive).
    TPixelRect GetFilingRect(int i) const;
    // Accidental k of record i; throws CLocExc_BadNum(k) outside the record's count.
    const TPixelRect& GetAccidental(int i, int k) const;

private:
    // Candidates of recogniser group g found on the page, at most kGroupCapacity.
    void RecognizeGroup(int g, std::vector<TKeySignCandidate>& out);
    // The coverage values the recognisers of one pass share; empty between passes, its memory kept.
    CKeyCoverageMemo m_coverageMemo;
    void FileNaturals(const TKeySignCandidate& candidate);
    // The existing record (more accidentals than count) runs on too far after accidental count to be the
    // same key.
    bool IsRecordTooLong(const TKeyRecord& record, int count) const;
    // Three line spacings at x on stave n (0 without its record).
    int ThreeSpacingsAt(int n, int x) const;
    // The candidate overlaps naturals the stave-start parser read before a key change (by at least
    // kConflictOverlap of the narrower width): the page-wide recognisers, which try the key positions of
    // every clef, took those naturals for sharps or flats.
    bool LiesOnParserNaturals(const TKeySignCandidate& candidate) const;
    // The candidate ends where its stave's lines end, with nothing after it: a courtesy key at the end of a
    // system, which the next system's start restates.
    bool IsAtStaveEnd(const TKeySignCandidate& candidate) const;
};
