#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "score/model/DocumentContext.h"
#include "score/model/RemovedObjectList.h"
#include "score/structure/SelectionActions.h"

class CBarlineChunk;
class CMeasure;
class COperationTransaction;
class CPasteAssociationsMap;
struct tagPasteOptions;
struct TRecognitionFinish;
class CProgressDlg;
class CPageTemplateSet;
class CPart;
class CScorePage;
class CScoreObject;
class CStaff;
class CSystem;
class CTextChunk;
class CZudWriter;

// The grid of one part: the staves are its rows (top to bottom), the systems its columns (bar columns in
// playing order), and every cell is a measure, owned by its system and linked to its staff. Neighbouring
// systems share the barline between them, and the measure numbers are kept on the barlines. The manager owns
// the staves and the systems and keeps, after every insertion or removal:
//   - one measure slot per system in every staff and one per staff in every system (a slot may be empty
//     while a grid is being built);
//   - row and column indices equal to the positions in its vectors;
//   - a left and a right barline for every system, the right barline of column i being the left barline of
//     column i + 1;
//   - the first measure number on the first column's left barline and, on every right barline, the number of
//     the column that follows.
class CSystemManager {
public:
    // Not found, for the index lookups.
    static constexpr int NotFound = 0x7fffffff;
    // Document preference 8242 "Starting number": the number of the first measure.
    static constexpr int32_t kPreferenceStartingNumber = 8242;

    // An empty grid whose new objects take their ids from the given counter (the document's, or null).
    explicit CSystemManager(ObjectIdCounter* idCounter);
    CSystemManager(const CSystemManager&) = delete;
    CSystemManager& operator=(const CSystemManager&) = delete;
    // Destroys the staves, then the systems (with their measures and barlines).
    virtual ~CSystemManager();

    CPart* GetPart() const { return m_part; }
    ObjectIdCounter* GetIdCounter() const { return m_idCounter; }

    // ---- Construction and loading
    // --------------------------------------------------------------------------- Stores the part and sizes
    // the staff and system vectors to the given numbers of empty slots (the lengths of the id lists of a part
    // record being read). Objects already in the grid are kept.
    void SetPart(CPart* part, int staffCount, int systemCount);
    // Put a loaded object into slot i, growing the vector to i + 1 first when needed; the object's grid
    // becomes this one, and SetSystemAt also stores i as the system's column index. An object already in the
    // slot is destroyed; a negative index stores nothing. Both return the stored object.
    CStaff* SetStaffAt(int i, std::unique_ptr<CStaff> staff);
    CSystem* SetSystemAt(int i, std::unique_ptr<CSystem> system);
    // The empty part of a page being recognised: one regular staff and one column of width 100 with single
    // barlines, fresh ids.
    void InitDefault(CPart* part);
    // One staff, one column (width 10668) with one measure and two single barlines, all with the given ids.
    void InitWithIds(CPart* part, int32_t staffId, int32_t systemId, int32_t measureId, int32_t leftBarlineId,
                     int32_t rightBarlineId);

    // ---- Rows
    // ----------------------------------------------------------------------------------------------- Creates
    // a staff (row) with the id (0: a new id from the counter) and the ossia kind (0 regular, 1 above, 2
    // below) at the row index (appended when the index is past the end). The staff gets one empty measure
    // slot per system and every system a slot for it; the cells stay empty.
    CStaff* CreateStaff(int32_t id, int32_t ossiaKind, int index);
    // Destroys a staff of this grid and drops its row from every system. Measures still in that row are
    // destroyed with it; the caller takes out beforehand whatever it wants to keep. A staff of another grid
    // is left alone.
    void RemoveStaff(CStaff* staff);
    // The undoable insertion of a row with its cells (index clamped to the row count).
    CStaff* InsertStaff(COperationTransaction* transaction, int32_t ossiaKind, int index);
    // Gives the staff with the id one new measure per system, with undo; with a model staff every new
    // measure copies the format of the model's measure in its column, and the first one gets a clef of the
    // kind of the model's first clef.
    CStaff* AddStaffMeasures(COperationTransaction* transaction, int32_t staffId, const CStaff* modelStaff);
    // Creates the missing cells of a row, with undo (ids from the counter).
    void FillStaffRow(int row, COperationTransaction* transaction, ObjectIdCounter* counter);
    // Stores every staff's position as its row index.
    void RenumberStaves();

    // ---- Columns
    // -------------------------------------------------------------------------------------------- Inserts an
    // empty column with the given ids at the index (appended past the end). A new single barline goes on the
    // new column's left side when newBarlineOnLeft is set or the index is 0, else on its right side; the
    // barline that stood at the insertion point takes the other side. Returns the system.
    CSystem* CreateSystem(int32_t systemId, int32_t barlineId, int index, bool newBarlineOnLeft);
    // Puts back an empty column that RemoveSystem took out: the barline with the id is created again exactly
    // on the side the flag names, also at column 0, so that the barline that stayed in the grid takes its old
    // side again (with the flag clear at column 0 that is the first barline of the part, which stays first).
    // In an empty grid the other side's barline takes otherBarlineId (0: a new id from the counter).
    CSystem* RestoreSystem(int32_t systemId, int32_t barlineId, int index, bool barlineOnLeft,
                           int32_t otherBarlineId = 0);
    // Inserts a column with fresh ids and one measure per staff at the index, with barlines of the kind.
    CSystem* InsertSystemAt(int index, int32_t width, int32_t barlineKind);
    // The undoable insertion of a column with its cells (the measures stay hidden until shown).
    CSystem* InsertSystem(COperationTransaction* transaction, int index, bool newBarlineOnLeft);
    // Takes the column out of the grid: with dropLeftBarline its left barline dies (into removed) and its
    // right barline becomes the previous column's right barline; without, the right barline dies and the left
    // one becomes the next column's left barline. The system keeps its measures and is handed to the caller.
    std::unique_ptr<CSystem> RemoveSystem(CSystem* system, bool dropLeftBarline, RemovedObjectList* removed);
    // Records the creation of the cell at (system, staff) and returns its measure.
    CMeasure* CreateCell(int systemIndex, int staffIndex, COperationTransaction* transaction,
                         ObjectIdCounter* counter);
    // Writes the measure numbers on the barlines (see the class comment); multi-measure rests of 2 or more
    // bars count their bars.
    void RenumberMeasures();

    // ---- Pasting (SystemPaste.cpp)
    // Pastes every column of this grid (a clipboard copy) into the target grid from column index k on, each
    // through CSystem::PasteInto with the options. With "insert new bars" the clefs at the seams of the
    // pasted range keep the music before and after it in its clef. Then every staff of this grid that
    // received measures pastes its spanning symbols into its target staff, and the target part normalises
    // its bracketing. The first pasted column, or null when nothing was pasted.
    CSystem* PasteSystems(CSystemManager* target, int k, COperationTransaction* transaction,
                          CPasteAssociationsMap& pasteMap, tagPasteOptions* options);

    // ---- Recognised grids (ScoreRecognition.cpp)
    // Appends the other grid (a recognised page's) after this one: staves paired by ossia kind, percussion
    // and tablature from the top (from the bottom with fromBottom), missing rows created on either side,
    // the other grid's columns moved over; at the seam this grid's last barline stays and takes the page's
    // first barline's endings. Measure numbers run on. The other grid keeps empty staves only.
    void AppendPart(CSystemManager* other, bool fromBottom);
    // The clean-up of a recognised grid: endings without numbers numbered in turn (1, 2, 4, ...), time
    // signatures carried on and clefs relinked.
    void FinishRecognizedPart(COperationTransaction* transaction, const TRecognitionFinish& finish,
                              CProgressDlg* progress);
    // Renumbers the voices down the first column: from the first shown measure, every shown measure below it
    // reorders its voices and those of the measures after it, so that each voice continues the voice of the
    // same number before it.
    void RenumberRecognizedVoices(COperationTransaction* transaction);
    // Gives every tablature staff whose staff above is a notation staff (neither tablature nor percussion)
    // the rhythm of that staff where both hold the same music (CTabStaffSync).
    void MatchTablatureStaves();
    // Joins the columns that recognition cut off at a barline standing in front of a clef, key or time
    // signature without notes: a clef-only column before a start repeat takes the next column in (its left
    // barline taking the repeat); a column of signatures joins the column before it, its right barline
    // taking the style of the barline that goes. Columns next to a repeat-last-measure sign stay.
    void MergeSignatureColumns(COperationTransaction* transaction);
    // What a recognised staff becomes by the line counts of its measures: percussion when its measures have
    // at most 4 lines (or a row without a start clef holds a percussion clef); tablature when fewer shown
    // measures have 5 lines than 4 or 6, with 4 strings when fewer have 6 than 4. A row that could be both
    // follows fourLinesToPercussion.
    enum class RecognizedStaffKind { Regular, Percussion, Tablature4, Tablature6 };
    static RecognizedStaffKind ChooseRecognizedStaffKind(const CStaff* staff, bool fourLinesToPercussion);
    // Refreshes the staff and converts it to the kind chosen above.
    static void SetRecognizedStaffKind(CStaff* staff, COperationTransaction* transaction,
                                       bool fourLinesToPercussion, CProgressDlg* progress);
    // Numbers the endings of the grid's barlines: a chain of unnumbered endings gets masks 1, 2, 4, ...
    void NumberEndings();

    // ---- Lookups
    // --------------------------------------------------------------------------------------------
    int GetSystemCount() const { return int(m_systems.size()); }
    // ---- Part-wide edits (SystemManagerEdits.cpp)
    bool HasAtMostOneStaff() const { return GetStaffCount() <= 1; }
    bool HasSeveralStaves() const { return GetStaffCount() >= 2; }
    // Exchanges the measure of staff A in column A with the measure of staff B in column B: the cells swap
    // their measures and both rows relink their clefs and key
    // signatures. False when a staff or column is not in this grid.
    bool SwapMeasures(CStaff* staffA, int columnA, CStaff* staffB, int columnB);
    // With exactly two regular staves: a brace from the first to the second (ossia staves between them join
    // it), every other bracket and brace bit cleared; the barline groups stay. Nothing otherwise.
    void SetTwoStaffBrace(COperationTransaction* transaction);
    // One row per staff of the grid: whether each of its four voices is used.
    void GetVoiceUsage(std::vector<std::array<uint32_t, 4>>& table) const;
    // Every column's stored width scaled by percent / 100, without undo.
    void ScaleSystemWidths(int32_t percent);

    int GetStaffCount() const { return int(m_staves.size()); }
    // The number of staves whose ossia kind is 0.
    int GetRegularStaffCount() const;
    // System i or staff i; null when i is out of range.
    CSystem* GetSystem(int i) const;
    CStaff* GetStaff(int i) const;
    // The n-th staff (from 0) among the regular (non-ossia) staves; null when there are fewer.
    CStaff* GetRegularStaff(int n) const;
    CSystem* GetFirstSystem() const;
    CSystem* GetLastSystem() const;
    // The staves in row order.
    std::vector<CStaff*> GetStaves() const;
    // Position of the object in the grid; NotFound when absent. RegularIndexOfStaff counts regular staves
    // only and answers NotFound for an ossia staff.
    int IndexOfSystem(const CSystem* system) const;
    int IndexOfStaff(const CStaff* staff) const;
    int RegularIndexOfStaff(const CStaff* staff) const;
    // The object with that persistent id, or null. FindMeasureById asks the systems in column order;
    // FindBarlineById compares each system's left, then right barline.
    CSystem* FindSystemById(int32_t id) const;
    CStaff* FindStaffById(int32_t id) const;
    CMeasure* FindMeasureById(int32_t id) const;
    CBarlineChunk* FindBarlineById(int32_t id) const;
    // The column whose number is n, or whose multi-measure rest covers n; null when none.
    CSystem* FindSystemByMeasureNumber(int32_t n) const;
    // The first staff's first measure; with shownOnly the first measure down the first column whose staff is
    // shown.
    CMeasure* GetFirstMeasure(bool shownOnly) const;
    int32_t GetFirstMeasureNumber() const;
    int32_t GetLastMeasureNumber() const;
    // The stored widths of all columns plus the first column's left and right indents.
    int64_t GetTotalWidth() const;

    // ---- Saving
    // --------------------------------------------------------------------------------------------- u16
    // count, then the persistent ids (u32) in row / column order.
    // With columns, only the systems of those columns (ascending indices) are written, here and below.
    void WriteStaffIds(CZudWriter& writer) const;
    void WriteSystemIds(CZudWriter& writer, const std::vector<int32_t>* columns = nullptr) const;
    // The 'staf' record of every staff in row order.
    void SaveStaves(CZudWriter& writer, bool selectionOnly,
                    const std::vector<int32_t>* columns = nullptr) const;
    // The first column's left barline, then every system followed by its right barline. With columns, the
    // first written column's left barline, then every written system and its right barline; a time
    // signature in force that an unwritten column owns goes with the first written column it governs, when
    // selected.
    void SaveSystems(CZudWriter& writer, bool selectionOnly,
                     const std::vector<int32_t>* columns = nullptr) const;
    // After a read of some columns only: a system without left barline takes the right barline of the system
    // before it, when that barline has no system on its right.
    void JoinColumnsWithoutLeftBarline();

    // ---- Part-wide passes
    // ----------------------------------------------------------------------------------- The in-selection
    // flag down to every system, then every staff.
    virtual void SetSubtreeFlag(bool value);
    // Every system and every staff recomputes its flag; true when any is in the selection.
    virtual bool UpdateSubtreeFlag();
    // Every system followed by its right barline, then every staff, then the first column's left barline.
    virtual void CollectObjects(std::vector<CScoreObject*>& list);

    // ---- Part-wide forwarders (SystemManagerPasses.cpp)
    // Every row rebuilds its spanning symbols / relinks its clefs / keys and clefs / brings its pedal marks
    // up to date (the answer is the row count).
    void RefreshAllLongChunks();
    // Every row brings the piece extents of its spanning symbols up to date.
    void UpdateAllLongChunkExtents();
    void RelinkAllClefs();
    void LinkAllKeySignaturesAndClefs();
    int UpdateAllPedals();
    // Every row removes the key signatures that repeat the one in force before them, with undo.
    void RemoveAllRedundantKeySignatures(COperationTransaction* transaction);
    // Every column computes the event times of its measures.
    void ComputeAllEventTimes();
    // Every column deselects its chunks and measures; the answer is the column count.
    int DeselectAll();
    // Every column adds the offset to the page of each recognised measure's rectangle (page -1 stays).
    void OffsetRecognitionPages(int32_t offset);
    // Every column runs the finishing pass of each measure (children updated, offset voices joined as the
    // document setting asks, event times computed).
    void UpdateAllMeasureChunks(COperationTransaction* transaction, int32_t joinOffsetVoices = 1);
    // The voices are renumbered from the first column down: from the first measure there whose staff is
    // shown, that measure and every shown measure below it reorder their voices.
    void ReorderAllVoices(COperationTransaction* transaction);
    // Going through the columns in order, a column without a time signature joins the last one seen.
    void PropagateTimeSignatures();
    // Every ossia staff shows the measures that hold ossia pieces and empties and hides the others; an ossia
    // staff left without any ossia piece is deleted.
    void RemoveEmptyOssiaStaves(COperationTransaction* transaction);
    // Every row resets its key signatures / clefs to one at the start.
    void ResetAllKeySignatures(COperationTransaction* transaction);
    // One time signature for the whole part: the first column gets the default one (4 over 0, shown as
    // numbers) when it has none of its own, and every later column's own time signature is deleted. With
    // undo.
    void ResetTimeSignatures(COperationTransaction* transaction);
    void ResetAllClefs(COperationTransaction* transaction, bool includeFlag);
    // Every row's velocities or tempo marks; true when any row changed.
    bool SpreadVelocities(COperationTransaction* transaction, double factor);
    bool ResetVelocities(COperationTransaction* transaction);
    bool SpreadTempoMarks(COperationTransaction* transaction, double factor);
    // Every row: hidden leading measures take the first visible measure's distances.
    void CopyLeadingFormats(COperationTransaction* transaction);
    void SetRestAndChordParams(COperationTransaction* transaction, int32_t index, int32_t value, bool chords,
                               bool rests);
    // Of two neighbouring ossia rows the upper hands its contents to the lower.
    void MoveOssiaContents();
    // Every other column takes the model's property 0 and, in rows where the model's staff is shown, the
    // model measure's parameters 0..3.
    void ApplySystemFormat(COperationTransaction* transaction, const CSystem* model);
    // Each column's last tempo mark or word sets the next column's tempo (the column's own tempo without
    // one); the column count.
    int PropagateTempo();
    // Every staff whose entry t differs from table[t] takes table[t]; entries outside the table stay.
    void RemapInstrumentTemplates(COperationTransaction* transaction, const std::vector<int32_t>& table);
    // The chunks of the tag (selected ones only when asked) take the lowest pitch word among them; false
    // when there is none.
    bool AlignChunksToLowestPitch(COperationTransaction* transaction, uint32_t tag, bool selectedOnly);
    void SetAllSystemProperty0(COperationTransaction* transaction, int32_t value);
    // ---- After a relink, and the System Manager's spacing (SystemManagerStaves.cpp)
    // Every staff brings itself up to date.
    void RelinkUpdateStaves();
    // Every ossia staff no longer next to a regular staff on its side (kind 1 above it, kind 2 below it,
    // with only ossia staves of its kind between) is deleted with undo.
    void RemoveDetachedOssias(COperationTransaction* transaction);
    // System property 0 (the system spacing) of every column, with undo.
    void SetSystemSpacingAll(COperationTransaction* transaction, int32_t value);
    // Any staff is a percussion staff.
    bool HasPercussionStaff() const;
    // The sum of the columns' vertical events with a selected voice chunk.
    int CountSelectedVerticals() const;
    // Every staff gives its tuplets of the ratio the text / its arpeggios the property value, with undo.
    void SetTupletTexts(COperationTransaction* transaction, int32_t actual, int32_t normal,
                        const std::string& text);
    void SetArpeggioProperties(COperationTransaction* transaction, uint8_t value);
    // Every staff puts a tuplet over its beamed groups that read as the pattern; the number made.
    int CreateTupletsForBeams(COperationTransaction* transaction, const std::string& pattern, int32_t actual,
                              int32_t normal, const std::string& text);
    // Every column changes the style of its texts / of its selected texts, with undo.
    void ChangeTexts(COperationTransaction* transaction, int32_t style);
    void ChangeSelectedTexts(COperationTransaction* transaction, int32_t style);
    // The texts of the style (every style for -1) of every column, under their ids.
    void CollectTexts(int32_t style, std::map<int32_t, CTextChunk*>& texts) const;
    // Every column is respaced; true.
    bool RespaceAllSystems(COperationTransaction* transaction);
    // The columns with a marked measure are respaced; true when any was.
    bool RespaceMarkedSystems(COperationTransaction* transaction);
    // Every column passes its playback flag to its MIDI partner.
    void PushAllPlaybackFlags();
    // Every column runs the action on the chunks of its measures, then every staff deletes the spanning
    // symbols that are no longer valid, with undo.
    void ApplyToChunksAndRemoveInvalid(COperationTransaction* transaction, const TMeasureChunkAction& action);
    // The upper staff's voices are panned to 114, the lower staff's to 14 (null staves are skipped).
    void PanTwoStaves(COperationTransaction* transaction, CStaff* upper, CStaff* lower);
    // For every staff with a row in the table and every voice whose entry is 0, the staff's measures run the
    // action with the voice.
    void ApplyToFreeVoices(const TMeasureAction& action, const std::vector<std::array<uint32_t, 4>>& table);
    // Every staff splits / joins its selected vertical events.
    void SplitSelectedVerticals(COperationTransaction* transaction);
    void JoinSelectedVerticals(COperationTransaction* transaction);
    // Nothing without a selected vertical event; one is split, two or more are joined.
    void SplitOrJoinSelectedVerticals(COperationTransaction* transaction);
    // Every selected note of every staff of the part takes the head shape, with undo.
    void SetSelectedNoteHeads(COperationTransaction* transaction, int32_t shape);

    // ---- Selection edits (SystemManagerSelection.cpp): every row, top to bottom
    // True when any staff reset a stem.
    bool ResetSelectedStems(COperationTransaction* transaction);
    void UpdateSelectedChords(COperationTransaction* transaction, const TChordAction& action);
    void ProcessSelectedVerticals(COperationTransaction* transaction, const TVerticalAction& action);
    void ProcessSelectedChords(COperationTransaction* transaction, const TChordAction& action);
    void ApplyToSelectedChords(COperationTransaction* transaction, const TChordAction& action);
    void ClearSelectedPermanentVoices(COperationTransaction* transaction);
    // Every staff's vertical events run the caller's layout update.
    void UpdateAllVerticalLayouts(const TVerticalAction& action);
    // Every staff's spanning symbols move to the staff of their ends (after the staves were re-linked).
    void MoveAllLongChunksToEndsStaff(COperationTransaction* transaction);
    // Every column, left to right, appends its selection / clears its marked measures on regular staves
    // (true when any column cleared chunks).
    void CollectSelection(std::vector<CScoreObject*>& list) const;
    bool ClearMarkedRegularMeasures(COperationTransaction* transaction);
    // On every staff with chords: the selected chords leave their beams; unless they all were the chords of
    // one beam, the selected chords shorter than a quarter are beamed per voice (ordinary, then grace
    // chords). Then beams of one chord are released and incomplete symbols deleted. So the chords of one
    // beam selected and beamed again lose their beam.
    void ToggleBeamSelection(COperationTransaction* transaction);
    // Column by column: marked measures are emptied and hidden, the others lose their selected chunks; a
    // column left without a visible measure is deleted, or, when it is the last column left, the whole grid
    // is cleared (ClearAll) and the walk ends. Otherwise the first column reorders its voices.
    void DeleteSelection(COperationTransaction* transaction);

    // ---- Pagination (score/layout/Pagination.cpp)
    // Replaces the pages with the part's columns laid out on pages from the template set: lines are filled
    // column by column while they fit the page's usable width (barlines that keep a line together join their
    // columns; a page-break barline ends the line), and pages take lines while they fit below each other.
    // The long view puts every column on one line of one page as wide and tall as it needs. Ends by advancing
    // the score's layout generation and rebuilding its page list.
    void Paginate(std::vector<std::unique_ptr<CScorePage>>& pages, CPageTemplateSet& templates,
                  bool longView);

    // ---- Clearing (SystemManagerClear.cpp)
    // Empties the part down to one staff and one column, with undo: every column records its width and
    // barline values, deletes its own time signature and the chunks of its measures; then the staves below
    // the first and the columns after the first are deleted, last first, each measure recording its values
    // before it goes; the remaining measures lose their marks. Without a history the same happens directly.
    // False when a step was refused (what was recorded so far stays in the transaction).
    bool ClearAll(COperationTransaction* transaction);

private:
    // The systems to write: all of them without columns, else those of the columns in range, ascending.
    std::vector<CSystem*> SystemsToWrite(const std::vector<int32_t>* columns) const;
    // Inserts the empty column with a new single barline on the left side (freshOnLeft) or the right side;
    // the barline at the insertion point takes the other side, or in an empty grid a new barline with
    // otherBarlineId (0: from the counter).
    CSystem* InsertEmptyColumn(int32_t systemId, int32_t barlineId, int index, bool freshOnLeft,
                               int32_t otherBarlineId);
    // Gives every system one measure slot per staff, in the current row order.
    void ReorderSystemMeasures();
    // The document setting that numbers the first measure (1 without settings, 0 without a score).
    int32_t GetStartingNumber() const;
    // Creates and places the measure with the id in the cell, with undo when the transaction keeps history.
    CMeasure* RecordCell(CStaff* staff, CSystem* system, int32_t id, COperationTransaction* transaction);

    CPart* m_part = nullptr;
    std::vector<std::unique_ptr<CSystem>> m_systems;
    std::vector<std::unique_ptr<CStaff>> m_staves;
    ObjectIdCounter* m_idCounter;
};
