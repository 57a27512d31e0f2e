#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "score/model/DocumentContext.h"
#include "score/model/RemovedObjectList.h"
#include "score/model/ScoreObject.h"
#include "score/structure/SelectionActions.h"

class CBarlineChunk;
class CMeasure;
class CMidiSystem;
class COperationTransaction;
class CPasteAssociationsMap;
class CPart;
class CScore;
class CStaff;
class CSystemManager;
class CTextChunk;
class CScoreObject;
class CTimeSignatureChunk;
class CZudWriter;
struct tagPasteOptions;
class IPropertiesOwner;

// One bar column of a part: the measures of all the part's staves that sound at the same time, between one
// barline and the next. The system owns one measure per staff (slot i belongs to the staff in row i), shares
// its barlines with its neighbours (its left barline is the right barline of the system before), points to
// the time signature in force, and carries the column's width, six layout and playback properties and its
// multi-measure-rest count.
class CSystem : public CScoreObject {
public:
    // Properties by index (GetProperty, SetProperty).
    enum Property {
        PropertySpacing = 0,      // system spacing, page units (16 bits in the file)
        PropertyLeftIndent = 1,   // left indent of the printed line it starts
        PropertyRightIndent = 2,  // right indent of that line
        PropertyNamePosition = 3, // position of the staff names at the line start
        PropertyTopOffset = 4,    // system top offset
        PropertyFollowsMeter = 5, // measure length follows the time signature (0 or 1)
        PropertyCount = 6
    };
    static constexpr int32_t kDefaultWidth = 10668;
    static constexpr int32_t kDefaultTempo = 120;
    // Undo label of setting a multi-measure rest.
    static constexpr uint32_t kLabelMultiRest = 44088;
    // Document preference 8321 "Lock to Time Signature": 1 plays every measure as written.
    static constexpr int32_t kPreferencePlayAsWritten = 8321;

    // A system with staffCount empty measure slots, in the given grid at the given column index.
    CSystem(int32_t id, int staffCount, CSystemManager* manager, int columnIndex);
    // The time signature lets the system go (dying when no system is left), both barlines are released (each
    // dying when no system keeps it), then the measures are destroyed.
    ~CSystem() override;

    // ---- Structure
    // ------------------------------------------------------------------------------------------
    CSystemManager* GetSystemManager() const { return m_systemManager; }
    void SetSystemManager(CSystemManager* manager) { m_systemManager = manager; }
    CPart* GetPart() const;
    CScore* GetScore() const;
    // The document's settings store, or null outside a document.
    IPropertiesOwner* GetSettings() const;
    // The index asked of the system manager; CSystemManager::NotFound when the system is in no grid.
    int GetIndex() const;
    bool IsFirst() const;
    // The stored column index, kept equal to the real position by the system manager.
    int GetColumnIndex() const { return m_columnIndex; }
    void SetColumnIndex(int index) { m_columnIndex = index; }
    // Through the barlines first: the right barline's right system, else the system at index + 1; the left
    // barline's left system, else the system at index - 1. Null past the ends.
    CSystem* GetNext() const;
    CSystem* GetPrev() const;
    // The MIDI system that plays this column (the MIDI partner), or null.
    CMidiSystem* GetMidiSystem() const;

    // ---- Column edits (SystemEdits.cpp)
    // Deletes the column with undo: its time signature and the start symbols of its measures go on to the
    // next column, its values are recorded for undo, its measures are deleted. False, with nothing recorded,
    // for the only column of a part.
    bool Delete(COperationTransaction* transaction);
    // Before this column is deleted: its own time signature moves to the next column when that has none, and
    // every measure hands its key signature and clef change on to the next column's measure.
    void CopyMeterAndMeasureStarts(COperationTransaction* transaction, CSystem* next);
    // Properties 0..4, the stored width and every measure's distances scaled by percent / 100, with undo.
    void ScaleFormat(COperationTransaction* transaction, int32_t percent);
    // Splits the column at x (within the laid-out width): a new column after it takes the measures' content
    // right of x and the rest of the width; a multi-measure rest goes along when x lies left of the middle.
    // The new column, or null when none could be inserted.
    CSystem* SplitAt(int32_t x, COperationTransaction* transaction);
    // Takes the content of the next column's measures (keepPositions: without spreading both parts); an
    // emptied multi-measure rest keeps the larger of both counts.
    void AbsorbNext(CSystem* next, COperationTransaction* transaction, bool keepPositions);
    // The stored width, plus the following columns' while the right barline says "never break here".
    int32_t GetSpanWidth() const;
    // Any measure has its repeat-last flag.
    bool HasRepeatLastMeasure() const;

    // Prepares the column for its deletion: its width and its barlines' values are recorded (undo restores
    // them), its own time signature is deleted and its measures lose every chunk, with undo. False when a
    // chunk could not be deleted.
    bool DetachForDelete(COperationTransaction* transaction);
    // The number on the left barline.
    int32_t GetMeasureNumber() const;
    // The left barline's page-layout mark is 2 ("never break here") / 1 ("break page here").
    bool LeftBarlineKeepsLine() const;
    bool LeftBarlineBreaksPage() const;
    int32_t GetTempo() const { return m_tempo; }
    void SetTempo(int32_t tempo) { m_tempo = tempo; }

    // ---- Per-measure passes (SystemPasses.cpp)
    // Every measure that starts a key signature records it again with its count and kind and mode 1.
    void RefreshKeySignatures(COperationTransaction* transaction);
    // After a paste, in an empty column: a measure that changes to another clef than the measure before it
    // ended with gives the next measure of its row a copy of its end clef (ids from the counter), so the clef
    // in force after the column stays.
    void CarryClefChanges(ObjectIdCounter* counter);
    // Every measure runs its finishing pass after recognition (CMeasure::FinishRecognizedMeasure), joining
    // offset voices as joinOffsetVoices asks.
    void UpdateMeasureChunks(COperationTransaction* transaction, int32_t joinOffsetVoices = 1);
    // Appends the measure of the staff row, or every measure for -1 (empty slots skipped).
    void CollectMeasures(std::vector<CMeasure*>& list, int staffIndex) const;
    // The sum of the measures' vertical events with a selected voice chunk.
    int CountSelectedVerticals() const;
    // A marked measure is emptied and hidden; every other measure deletes its selected chunks. With undo.
    void DeleteSelectedInMeasures(COperationTransaction* transaction);
    // Appends the selection: a marked measure whole, otherwise its selected chunks; then the column's time
    // signature when it is selected.
    void CollectSelection(std::vector<CScoreObject*>& list) const;
    // The measures of regular (not ossia) staves / those of them that are marked delete their chunks, with
    // undo. ClearMarkedRegularMeasures answers whether any marked measure had chunks to delete.
    void ClearChunksOfRegularMeasures(COperationTransaction* transaction);
    bool ClearMarkedRegularMeasures(COperationTransaction* transaction);
    // Every measure drops its mark.
    void UpdateMeasureFlags();
    // The highlight of every chunk of the measures, of the barlines with their jump symbols (the left one
    // only in the first column, where no other column has it on its right) and of the time signature is
    // cleared.
    void ClearHighlights();
    // Every measure reorders its voices and those of the measures after it (only grace events when asked).
    void ReorderVoices(COperationTransaction* transaction, bool graceOnly);

    // ---- Pasting (SystemPaste.cpp)
    // In this (target) column, the measure of the staff that stands for the source staff: the (n + 1)-th
    // measure whose staff has the instrument index v, where v is the options' map of the source staff's
    // index and n its counter; the counter goes up. Without one, a new staff at the end of the part takes
    // the index v and the source staff's names and group flags, with undo, and answers its measure here.
    // Either way the options' used voices mark v. Null, with nothing recorded, for an index or map value
    // outside 0..255.
    CMeasure* MatchTargetStaff(const CStaff* source, COperationTransaction* transaction,
                               tagPasteOptions& options);
    // Pastes this column (of the clipboard) into the target grid at column k (k moves on by one): a new
    // column when the options insert new bars, else column k (inserted when missing), each resized to this
    // width. Every measure pastes into its matched target measure (hidden ones only when bytes 2 or 4 ask;
    // emptied first when the options replace); then the time signature, properties, barlines and the
    // multi-measure rest follow as the options say. Options may be null. The target column, or null.
    CSystem* PasteInto(CSystemManager* target, int& k, COperationTransaction* transaction,
                       CPasteAssociationsMap& idMap, tagPasteOptions* options);

    // ---- Merging and reordering (SystemMerge.cpp)
    // Asked of the column that receives measures: the staff of the first slot of the trailing run of hidden
    // measures (false). Without such a run, a one-staff part gets a new staff at the end (true) and a larger
    // part none (false, out null).
    bool GetOrCreateSpareStaff(COperationTransaction* transaction, CStaff*& out);
    // Moves every measure that still has a visible measure at or below it into a spare row of other, then
    // deletes this column. False when other has no spare row left (what was recorded stays; the caller rolls
    // the group back).
    bool MergeInto(CSystem* other, COperationTransaction* transaction);
    bool AcceptMerge(CSystem* other, COperationTransaction* transaction) {
        return other->MergeInto(this, transaction);
    }
    // The j-th visible regular staff's measure goes to the row of visible regular staff order[j] (ossia
    // measures along); with mode 8 the following columns too. Nothing unless count is the number of visible
    // regular measures and order a permutation of 0..count - 1.
    static constexpr int32_t kPermuteToEnd = 8;
    void PermuteStaves(const int32_t* order, int count, COperationTransaction* transaction, int32_t mode);
    // The column's share of relinking the parts: the measures of its visible regular staves go, top to
    // bottom, to the regular staves staffIndices[0..count - 1] (each cell exchange taking the ossia measures
    // along; the hidden measures of those staves take the rows left free). With mode 8 the following columns
    // do the same as long as each shows count regular staves. Nothing unless count is the number of visible
    // regular measures and the indices are distinct regular staves.
    void RelinkParts(const int32_t* staffIndices, int count, COperationTransaction* transaction,
                     int32_t mode);
    // The first visible measure's own key (none: no key) is given to every other measure of the column.
    void SpreadFirstKeySignature(COperationTransaction* transaction);

    // ---- Measures
    // -------------------------------------------------------------------------------------------
    int GetMeasureCount() const { return int(m_measures.size()); }
    // The measure of slot i, or null (empty slot or index out of range).
    CMeasure* GetMeasure(int i) const;
    // The staff of slot i's measure, or null.
    CStaff* GetStaffAt(int i) const;
    // Stores the measure in slot i (growing the vector when needed) and makes this system its system. The
    // system owns it from then on; a measure that stood in the slot is destroyed. A negative index stores
    // nothing.
    void SetMeasure(int i, std::unique_ptr<CMeasure> measure);
    // A measure of the system was marked for its pitch context (CMeasure::MarkPitchContextStale), or the
    // slots changed, which changes neighbours above and below: the score's settle visits only the systems so
    // noted (CScore::SettleDerivedState). TakePitchContextStale answers whether it was, and clears the note.
    void NotePitchContextStale() { m_pitchContextStale = true; }
    bool TakePitchContextStale() { return std::exchange(m_pitchContextStale, false); }
    bool IsPitchContextStaleNoted() const { return m_pitchContextStale; }
    // Returns slot i's measure and empties the slot; the caller owns the measure.
    std::unique_ptr<CMeasure> TakeMeasure(int i);
    // Slot index of the measure, or -1.
    int IndexOfMeasure(const CMeasure* measure) const;
    // The measure of the system with that persistent id (empty slots skipped), or null.
    CMeasure* FindMeasureById(int32_t id) const;
    // The measure in the slot before / after the given one; with shownOnly, measures whose staff is not
    // shown are skipped. Null past either end or when the measure is not in the system.
    CMeasure* GetMeasureAbove(const CMeasure* measure, bool shownOnly) const;
    CMeasure* GetMeasureBelow(const CMeasure* measure, bool shownOnly) const;
    // The n-th measure whose staff is a regular staff, or null.
    CMeasure* GetRegularMeasure(int n) const;
    int CountVisibleRegularMeasures() const;
    CMeasure* GetFirstVisibleMeasure() const;
    CMeasure* GetLastVisibleMeasure() const;
    bool HasVisibleMeasureFrom(int i) const;
    bool AllMeasuresHidden() const;
    // Any measure is selected as a whole.
    bool HasMarkedMeasure() const;
    // Any of the first n slots holds a measure with the duration-error flag.
    bool HasMeasureWithLengthError(int n) const;
    void MarkAllLengthErrors();
    // Every measure is empty and the time signature is not the system's own.
    bool IsEmpty() const;
    // This system and every following / preceding one are empty.
    bool IsEmptyToEnd() const;
    bool IsEmptyToStart() const;
    int CountVerticals() const;

    // ---- Widths and properties
    // ------------------------------------------------------------------------------ The width stored in the
    // file and edited by the user, and the width the layout gave the column (page units).
    int32_t GetStoredWidth() const { return m_storedWidth; }
    int32_t GetLaidOutWidth() const { return m_laidOutWidth; }
    // Space the layout reserves at the start and at the end of the column.
    int32_t GetLeadingWidth() const { return m_leadingWidth; }
    int32_t GetTrailingWidth() const { return m_trailingWidth; }
    void SetLeadingWidth(int32_t width) { m_leadingWidth = width; }
    void SetTrailingWidth(int32_t width) { m_trailingWidth = width; }
    void SetLaidOutWidth(int32_t width) { m_laidOutWidth = width; }
    // Sets both widths; a width below 1 is stored as 1.
    void SetWidthValue(int32_t width);
    // Laid-out width := stored width × factor, truncated.
    void ScaleLaidOutWidth(double factor);
    // Records the resize (successive resizes in one group fold into one), directly without a history.
    bool Resize(COperationTransaction* transaction, int32_t width);
    // Property 0..5 (5 as 0 or 1); 0 for another index.
    int32_t GetProperty(int index) const;
    // Stores property 0..4, and 5 as a flag; other indices are ignored.
    void SetPropertyValue(int index, int32_t value);
    // Records the change, directly without a history.
    bool SetProperty(COperationTransaction* transaction, int index, int32_t value);
    // Property 5, but false for every system while the document plays all measures as written.
    bool GetPlaybackFlag() const;
    // The MIDI partner takes the playback flag as its free flag; when that changed, the column's event times
    // are computed again (the partner retimes itself). Nothing without a partner.
    void PushPlaybackFlag();

    // ---- Texts and chunk passes (SystemPasses.cpp): every measure slot in order, empty slots skipped
    // Every text chunk / every selected text chunk takes the style, with undo.
    void ChangeTexts(COperationTransaction* transaction, int32_t style);
    void ChangeSelectedTexts(COperationTransaction* transaction, int32_t style);
    // The column's text chunks of the style (every style for -1) enter the map under their ids.
    void CollectTexts(int32_t style, std::map<int32_t, CTextChunk*>& texts) const;
    // Every chunk of every measure, in list order, runs the action; nothing without an action.
    void ApplyToMeasureChunks(const TMeasureChunkAction& action);
    // 2 × w when the system has its own time signature, else 0.
    int32_t TimeSignatureSpace(int32_t w) const;
    // The longest filled duration among the measures.
    int32_t GetActualLength() const { return m_actualLength; }
    void ComputeActualLength();
    // Computes the event times of every measure of the column (empty slots skipped); true when any measure
    // or the column was marked by the duration check.
    bool ComputeEventTimes(bool skipGrace);
    // Spaces the column's symbols again after an edit that changed its time slices: recomputes the event
    // times, then places the symbols of every staff by time, widening the column when they do not fit. Every
    // move and the resize go into the transaction, so they are undone with the edit. False when nothing was
    // placed (a column without duration, or one that does not fit even widened).
    bool Respace(COperationTransaction* transaction);
    // The column's time slices changed (events, voices, heads, accidentals, durations, clefs): it asks to be
    // respaced when the recorded edit that changed them ends (CScore::SettleDerivedState); a change outside a
    // recorded edit leaves a request that the next edit drops unanswered.
    void RequestRespace();
    bool IsRespacePending() const { return m_respacePending; }
    void DropRespaceRequest() { m_respacePending = false; }

    // ---- Multi-measure rest
    // ---------------------------------------------------------------------------------
    int32_t GetMultiRestCount() const { return m_multiRestCount; }
    // In the group "Insert multi-measure rest symbol": with a count, every measure first loses its vertical
    // events; then the count is recorded (0 removes the multi-measure rest).
    bool SetMultiRest(COperationTransaction* transaction, int32_t count);
    // Stores the count (negative counts as 0) and renumbers the part's measures.
    void SetMultiRestCount(int32_t count);

    // ---- Time signature
    // -------------------------------------------------------------------------------------
    CTimeSignatureChunk* GetTimeSignature() const { return m_timeSignature; }
    // True when this system is the first that uses its time signature.
    bool OwnsTimeSignature() const;
    // Gives the system the meter with undo: a system that shares a time signature first gets its own. Returns
    // the system's time signature; nothing is recorded when the meter is in force already.
    CTimeSignatureChunk* SetTimeSignature(COperationTransaction* transaction, int32_t numerator,
                                          int32_t denominator);
    // The direct setter: a different time signature the system had lets it go (dying without systems).
    void AttachTimeSignature(CTimeSignatureChunk* timeSignature);
    // Re-records the own time signature with its denominator written out and display style 1.
    void NormalizeTimeSignature(COperationTransaction* transaction);

    // ---- Barlines
    // -------------------------------------------------------------------------------------------
    CBarlineChunk* GetLeftBarline() const { return m_leftBarline; }
    CBarlineChunk* GetRightBarline() const { return m_rightBarline; }
    // Stores the barline on one side; the barline held there before is released (and dies when no other
    // system keeps it, its address going to removed). The barline's own links are set by the caller.
    void SetBarline(bool left, CBarlineChunk* barline, RemovedObjectList* removed);
    // Releases the barline of one side.
    void DetachBarline(bool left, RemovedObjectList* removed);
    // Empties every side that names the barline, without touching the barline (the barline calls it).
    void ForgetBarline(const CBarlineChunk* barline);

    // ---- Filling (used by the system manager)
    // --------------------------------------------------------------- Fills a new column: sets the manager,
    // both widths and the column index; then for every staff of the list, in order, creates a visible measure
    // with the next id of the manager's counter, appends it to the measure vector and inserts it into that
    // staff at the column index.
    void Populate(CSystemManager* manager, const std::vector<CStaff*>& staves, int columnIndex,
                  int32_t width);
    // The one-staff form: column 0, one visible measure with the given id at slot 0 of the first staff.
    void InitSingle(CSystemManager* manager, const std::vector<CStaff*>& staves, int32_t measureId,
                    int32_t width);
    // A new measure (next id of the manager's counter) in every empty slot, placed in this system and the
    // staff of that row.
    void FillMissingMeasures();
    // After the part's staff order changed: one slot per staff of the list, each measure in the slot of its
    // own staff, slots of staves without a measure here empty. Measures whose staff is not in the list any
    // more are destroyed.
    void ReorderMeasures(const std::vector<CStaff*>& staves);

    // ---- Passes
    // ---------------------------------------------------------------------------------------------
    void DeselectAll();
    // Adds delta to the page index of every recognised measure's rectangle.
    void ShiftRecognitionPages(int32_t delta);
    // Bit i stays or becomes set when measure i is visible.
    void MarkVisibleStaves(std::vector<bool>& bits) const;
    // Visible measures count their chunk tags; the own time signature counts one 'tmsg'.
    void CountChunkTags(std::map<uint32_t, int>& counts) const;
    // Measures not on an ossia staff become visible, with undo.
    void ShowRegularMeasures(COperationTransaction* transaction);
    // (SystemFormat.cpp) Gives the target column this column's format, with undo: in every slot where both
    // have a measure, the measure copies its format to the target's (CMeasure::CopyFormatTo with withFlags
    // and distancesOnly); then the target takes properties 0..3 and, unless keepTopOffset, property 4.
    // Returns the result of the last property set.
    bool CopyFormatTo(CSystem* target, COperationTransaction* transaction, bool keepTopOffset, bool withFlags,
                      bool distancesOnly) const;

    // ---- Record
    // --------------------------------------------------------------------------------------------- The
    // 'syst' record, then the records of its measures and of its own time signature. Barline records are
    // written by the system manager.
    void Save(CZudWriter& writer, bool selectionOnly);
    // Four rows: 0 measure ids, 1 the part id, 2 the left and right barline ids, 3 the time-signature id.
    void PrepareReferences();
    void SetPartIdRef(int32_t id);
    // Also appends an empty measure slot.
    void AddMeasureIdRef(int32_t id);
    void SetLeftBarlineRef(int32_t id);
    void SetRightBarlineRef(int32_t id);
    void SetTimeSignatureRef(int32_t id);
    // During loading: the time-signature row names an object.
    bool HasTimeSignatureRef() const;

    // ---- Score object behaviour
    // -----------------------------------------------------------------------------
    void SetInSelection(bool inSelection) override;
    bool UpdateInSelection() override;
    void Read(CZudReader& reader) override;
    void ResolveReference(CScoreObject* object) override;
    // Every measure collects its objects, then the own time signature, then the system itself.
    void CollectObjects(std::vector<CScoreObject*>& list) override;

private:
    // A measure of a slot and the measures of the slots above and below it (null where a slot is empty or
    // past an end), as GetMeasureAbove/GetMeasureBelow without shownOnly find them.
    struct SlotNeighbours {
        CMeasure* measure;
        const CMeasure* above;
        const CMeasure* below;
        bool operator==(const SlotNeighbours&) const = default;
    };
    std::vector<SlotNeighbours> NeighboursOfSlots() const;
    // Marks the measures of the slots next to the slot for their pitch context: their neighbour changed.
    void MarkMeasuresBesideSlot(size_t slot);

    int32_t m_multiRestCount = 0;
    int m_columnIndex;
    int32_t m_tempo = kDefaultTempo;
    CSystemManager* m_systemManager;
    std::vector<std::unique_ptr<CMeasure>> m_measures;
    int32_t m_storedWidth = kDefaultWidth;
    int32_t m_laidOutWidth = kDefaultWidth;
    int32_t m_leadingWidth = 0;
    int32_t m_trailingWidth = 0;
    int32_t m_spacing = 0;
    int32_t m_topOffset = 0;
    bool m_followsMeter = true;
    int32_t m_actualLength = 0;
    bool m_respacePending = false;
    int32_t m_leftIndent = 0;
    int32_t m_rightIndent = 0;
    int32_t m_namePosition = 0;
    CBarlineChunk* m_leftBarline = nullptr;
    CBarlineChunk* m_rightBarline = nullptr;
    CTimeSignatureChunk* m_timeSignature = nullptr;
    bool m_pitchContextStale = false;
};

// Records the exchange of the measure of staff A in system A with the measure of staff B in system B
// (COpSwapMeasures); the result of adding the operation (without a history the exchange is made at once).
bool SwapMeasureCells(COperationTransaction* transaction, CStaff* staffA, CSystem* systemA, CStaff* staffB,
                      CSystem* systemB);
// With every cell exchange of a reordering: the i-th ossia staves above (then below) of both staves, made
// where missing, exchange their measures in the two columns too.
void SwapOssiaMeasures(COperationTransaction* transaction, CStaff* staffA, CSystem* systemA, CStaff* staffB,
                       CSystem* systemB);
