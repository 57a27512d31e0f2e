#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "recognition/engine/PixelRect.h"

class CLocPageHub;
class CLocStaveParams;
class CLocStem;

// One whole-note head handed to the collector: its rectangle (right and bottom exclusive) and its staff
// position code (128 the bottom line of a five-line stave, 136 the top line).
struct TWholeHead {
    TPixelRect box;
    int32_t position = 0;
};

// Gathers the whole-note heads that the dispatcher's whole-note finder and the ledger-line whole-note search
// find, groups the heads standing one above the other into stemless chord records, and when the dispatcher
// is done finishes each chord (duplicate heads, accidentals, marks, dots) and files it into its stave's stem
// table, where it is treated like every other stem from then on.
class CLocWholeNoteCollector {
public:
    CLocWholeNoteCollector(int32_t owner, CLocPageHub& hub);
    ~CLocWholeNoteCollector();
    CLocWholeNoteCollector(const CLocWholeNoteCollector&) = delete;
    CLocWholeNoteCollector& operator=(const CLocWholeNoteCollector&) = delete;

    // Files the heads of one accepted candidate of stave `stave`: they join the first record of the stave
    // whose centre lies within two widths of the first head (positions the record holds already and heads
    // beyond its 15th are left out), or start a new record. False when there are no heads, the collector has
    // no lists or the stave has none.
    bool AddHeads(int stave, std::span<const TWholeHead> heads);
    // Finishes and files every chord; false when the collector has no lists. A record that overlaps a
    // recognised time signature is not filed; a localiser exception abandons only the record it arose in.
    bool FileChords();
    // The number of ledger lines beside a head at staff position `position` of stave `stave` (0 for a head
    // on the stave), searched in the hub's run-length page. The whole-note finder asks it too.
    static int CountLedgerLines(const CLocPageHub& hub, int position, const TPixelRect& headBox, int stave);
    // Of two heads one position apart whose left edges lie less than a quarter of the first one's width
    // apart (the same head found twice), the one on a line goes and the one in a space stays.
    static void RemoveDuplicateHeads(CLocStem& record);
    // A copy of record goes into the stave's stem table in left-x order (the table runs right to left), and
    // the beam groups' references to the stems behind it follow. Answers the index.
    int InsertIntoStave(int stave, const CLocStem& record);

    int GetStaveCount() const { return int(m_lists.size()); }
    // The chord records of a stave (filed ones included: the stave holds copies); empty outside the lists.
    std::span<const std::unique_ptr<CLocStem>> GetRecords(int stave) const;

private:
    // Accidentals, marks and dots of one record, and its filing into the stave's table.
    void FinishRecord(int stave, CLocStem& record);
    // True when a multi-measure rest of the stave shares a column with rect.
    bool OverlapsMultiRest(int stave, const TPixelRect& rect) const;
    // The augmentation dots right of the record, at most three; answers how many, with the right edge of
    // their union in dotsRight.
    int FindRecordDots(const CLocStem& record, CLocStaveParams& params, int& dotsRight) const;

    int32_t m_owner;
    CLocPageHub& m_hub;
    std::vector<std::vector<std::unique_ptr<CLocStem>>> m_lists;
};
