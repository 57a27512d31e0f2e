#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "score/structure/NiffScale.h"

class CBarlineChunk;
class CMeasure;
class CNiffImport;
class CNoteChunk;
class COperationTransaction;
class CPart;
class CRestChunk;
class CScore;
class CStemChunk;
class CSystem;
class CSystemManager;
class CTupletChunkData;
class CVerticalEventChunk;

// A rectangle of a page, edges included (left, top, right, bottom), in NIFF units or in page units.
struct CNiffRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// The NIFF importer's only way of changing the score. It keeps the grid of columns (one per NIFF system, more
// where barlines split them) and staff slots that the importer fills, turns horizontal positions into a
// measure and a position fraction (0..32768), and creates every score object with a new id from the import's
// transaction. Constructing it opens the transaction's group; destroying it finishes the score (clef and key
// links, time signatures carried forward, layout, redundant signatures removed) and closes the group.
//
// Horizontal positions given to it are in page units from the start of the current NIFF system (the NIFF
// position mapped with the staff's scale, GetStaffScale).
class CNiffScoreBuilder {
public:
    CNiffScoreBuilder(CScore* score, CPart* part, COperationTransaction* transaction);
    ~CNiffScoreBuilder();
    CNiffScoreBuilder(const CNiffScoreBuilder&) = delete;
    CNiffScoreBuilder& operator=(const CNiffScoreBuilder&) = delete;

    // ---- Page scale: NIFF units to page units (1/9144 inch) ----------------------------------------------
    // Stores numerator / denominator; a denominator below 1 counts as 1.
    void SetPageScale(int32_t numerator, int32_t denominator);
    int32_t GetScaleNumerator() const { return m_scaleNumerator; }
    int32_t GetScaleDenominator() const { return m_scaleDenominator; }
    // (v × numerator + denominator / 2) / denominator, in 64 bits, clamped to 32 bits.
    int32_t Scale(int32_t value) const;
    // Left and top scaled; right and bottom = scaled left / top + scaled width / height.
    CNiffRect ScaleRect(const CNiffRect& rect) const;
    // The staff mapping between the NIFF staff rectangle and the scaled rectangle stored for the current
    // staff slot of the current system (equal sizes, so nothing changes, when none is stored).
    CNiffScale GetStaffScale(const CNiffRect& niffStaff) const;

    // ---- Grid --------------------------------------------------------------------------------------------
    // The column the next NIFF system starts with: the part's first column for the first system, a new column
    // at the end for every later one; every staff row of it without a measure gets a hidden one. The column
    // becomes the current system's.
    CSystem* AddSystem();
    // Makes sure the part has slot + 1 staves, shows the slot's measure in the current column, gives it the
    // rectangle's height / 4 as line spacing, widens the column to the rectangle's width and stores the
    // rectangle for the slot. Null for a slot outside 0..99.
    CMeasure* PrepareStaff(int slot, const CNiffRect& scaledStaff);
    // Content pass: back before the first system; SelectNextSystem then advances (false past the last).
    void ResetSystemCounter();
    bool SelectNextSystem();
    // The next slot of the current system whose measure is visible (false past the last); SelectStaff selects
    // a slot directly (false when its measure is missing or hidden). Selecting a system starts before slot 0.
    bool SelectNextStaff();
    bool SelectStaff(int slot);
    int GetCurrentStaffSlot() const { return m_currentSlot; }
    int GetCurrentSystemIndex() const { return m_currentSystem; }
    int GetSystemCount() const { return int(m_systemColumns.size()); }
    // The scaled rectangle stored for the current slot of the current system; false when there is none.
    bool GetCurrentStaffRect(CNiffRect& rect) const;
    // The measure of the current slot in the column, or null.
    CMeasure* GetSlotMeasure(CSystem* column) const;

    // ---- Positions ---------------------------------------------------------------------------------------
    // The column of the current NIFF system whose span holds x, and x relative to its start. A negative x
    // gives the first column with x unchanged; x on a boundary the column that starts there; null beyond the
    // last column.
    CSystem* FindMeasureAt(int32_t x, int32_t& relative) const;
    // trunc((relative − lead) × 32768 / (width − lead)), clamped to 0..32768; 0 when width − lead ≤ 0.
    int32_t GetPositionFraction(const CSystem* column, int32_t relative) const;
    // The barline at x: an existing column boundary within the spacing tolerance, else the column holding x
    // is split there. Null beyond the last column.
    CBarlineChunk* FindBarlineAt(int32_t x);

    // ---- Creating objects (null, and nothing created, at a position beyond the last column) ------------
    bool CreateClef(int32_t x, int32_t kind, bool hidden);
    bool CreateKeySignature(int32_t x, uint8_t accidentalKind, int32_t count, bool hidden);
    bool CreateTimeSignature(int32_t x, int32_t numerator, int32_t denominator, bool hidden);
    CVerticalEventChunk* CreateVerticalEvent(int32_t x, bool grace);
    CRestChunk* CreateRest(CVerticalEventChunk* event, int32_t voice, int32_t noteValue, int32_t dots,
                           bool hidden);
    CStemChunk* CreateChord(CVerticalEventChunk* event, int32_t voice, int32_t noteValue, int32_t dots,
                            bool stemUp, bool continuesBeam, bool hidden);
    CNoteChunk* CreateNote(CStemChunk* chord, int32_t positionWord);
    bool CreateDynamic(int32_t x, int32_t kind, bool hidden);
    bool CreateTempoWord(int32_t x, int32_t kind, bool hidden);
    bool CreateTempoMark(int32_t x, int32_t beatNoteValue, bool dotted, int32_t beatsPerMinute, bool hidden);
    bool CreateBreath(int32_t x, bool hidden);
    bool CreatePedal(int32_t x, int32_t kind, bool hidden);
    bool CreateFingering(int32_t x, int32_t n, bool hidden);
    bool CreateJump(int32_t x, int32_t kind, bool hidden);
    bool SetMeasureRepeat(int32_t x);
    bool CreateTempoLine(int32_t x, int32_t kind, bool hidden);
    bool CreateCrescendoLine(int32_t x, int32_t kind, bool hidden);
    bool StartTuplet(int16_t id, CStemChunk* chord, int32_t count, int32_t inTimeOf, bool above);
    void ExtendTuplet(int16_t id, CStemChunk* chord);
    void TieNote(CNoteChunk* note, bool hidden, bool directionFlag);

private:
    // Spanning symbols from x to x (or chord to chord); the importer's passes call them. They carry the names
    // of the model's creation functions they call, so they stay inside the importer.
    friend class CNiffImport;
    // The builder's tests reach them through it.
    friend class CNiffScoreBuilderTestAccess;
    bool CreateHairpin(int32_t startX, int32_t endX, int32_t kind, bool hidden);
    bool CreateOctaveLine(int32_t startX, int32_t endX, int32_t kind, bool hidden);
    bool CreateTrill(int32_t startX, int32_t endX, int32_t accidental, bool hidden);
    bool CreateSlur(CStemChunk* start, CStemChunk* end, bool below);

    // The measure of the current slot at x and its position fraction; false beyond the last column.
    bool MeasureAt(int32_t x, CMeasure*& measure, int32_t& fraction) const;
    // Both ends of a line from startX to endX; false when either lies beyond the last column.
    struct CLineSpan {
        CMeasure* startMeasure = nullptr;
        int32_t startFraction = 0;
        CMeasure* endMeasure = nullptr;
        int32_t endFraction = 0;
    };
    bool LineSpanAt(int32_t startX, int32_t endX, CLineSpan& span) const;
    // Gives every staff row of the column a measure (hidden) where it has none.
    void FillColumn(CSystem* column);
    // The column's index in the system manager, -1 when absent.
    int ColumnIndex(const CSystem* column) const;
    // Finishes the score (the destructor's work).
    void Finish();

    CScore* m_score;
    CPart* m_part;
    COperationTransaction* m_transaction;
    CSystemManager* m_systemManager;
    int32_t m_scaleNumerator = 1;
    int32_t m_scaleDenominator = 1;
    // The column each NIFF system starts with, in system order.
    std::vector<CSystem*> m_systemColumns;
    // Per NIFF system the scaled staff rectangle of each prepared slot.
    std::vector<std::map<int, CNiffRect>> m_staffRects;
    int m_currentSystem = 0;
    int m_currentSlot = -1;
    // The tuplet made for each NIFF tuplet id of the current staff.
    std::map<int16_t, CTupletChunkData*> m_tuplets;
};
