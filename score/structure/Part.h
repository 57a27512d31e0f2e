#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "score/layout/PageTemplateSet.h"
#include "score/model/DocumentContext.h"
#include "score/model/ScoreObject.h"
#include "score/structure/SelectionActions.h"
#include "score/structure/SourcePageList.h"

class CScoreObject;
class CBarlineChunk;
class CImgList;
class CChunkHitRect;
class CLongChunkData;
class CMeasure;
class CMidiPart;
class CPasteAssociationsMap;
class IPropertiesOwner;
class COperationTransaction;
class CProgressDlg;
class CPlayOrder;
class CScore;
class CScorePage;
class CScorePainter;
struct tagLayoutRect;
class CSystemLine;
class CStaff;
class CStaffLine;
class CSystem;
class CSystemManager;
class CZudReader;
class CZudWriter;
struct TRecognitionFinish;
struct tagPasteOptions;
class CNewScoreSettings;
struct TStaffLayout;

// One independent score inside a CScore: its own grid of staves (rows) and systems (bar columns), owned
// through its system manager, its name and the four part parameters. The part is the unit that the score
// record lists and that a document can be copied from.
//
// Part record body: name (string), show title (u8), show composer (u8), title offset (u32, from version 523),
// composer offset (u32, from version 523), the page-template set (CPageTemplateSet's record), the staff ids
// (u16 count + u32 each, row order) and the system ids (the same, column order). While a part is read, the
// pending-reference table holds the staff ids in row 0 and the system ids in row 1.
// The body ends with the block of the source page images (CSourcePageList).
class CPart : public CScoreObject {
public:
    // Part parameters by index.
    enum Param {
        ParamShowTitle = 0,     // the first page reserves a title block (0 or 1)
        ParamShowComposer = 1,  // the first page reserves a composer block (0 or 1)
        ParamTitleOffset = 2,   // vertical place of the title text in its block, page units
        ParamComposerOffset = 3 // vertical place of the composer text, page units
    };
    // Stored width of a column that takes a printed line alone.
    static constexpr int32_t kLineAloneWidth = 429496729;
    // Undo label of adding a staff.
    static constexpr uint32_t kLabelCreateStaff = 44112;
    // From this version on the part record carries the two offsets.
    static constexpr uint16_t kFirstVersionWithOffsets = 523;

    explicit CPart(int32_t id);
    // Deletes the system manager (with its staves, systems and measures).
    ~CPart() override;

    // The score that holds the part; null while the part is being built or copied.
    CScore* GetScore() const { return m_score; }
    // Stores the score. The first call also creates the system manager, with the score document's id counter,
    // and sizes it from the pending-reference rows of a part being read (row 0 staff ids, row 1 system ids;
    // the table is made at least two rows long). Later calls only change the score link.
    void SetScore(CScore* score);
    // Store the score and build a grid of one staff and one system: with fresh ids, or under the given ids.
    void InitDefault(CScore* score);
    void InitWithIds(CScore* score, int32_t staffId, int32_t systemId, int32_t measureId,
                     int32_t leftBarlineId, int32_t rightBarlineId);
    // Clears the score link and creates the system manager with the given counter, sized from the two
    // reference rows (a part being cloned). Nothing when the part has a grid already.
    void CreateGrid(ObjectIdCounter* counter);
    // Append an id to the staff row (0) or the system row (1) of the reference table.
    void AddPendingStaffId(int32_t id);
    void AddPendingSystemId(int32_t id);

    // The part's grid; null until SetScore, CreateGrid or an Init creates it.
    CSystemManager* GetSystemManager() const { return m_systemManager.get(); }

    // Position in the score's part list.
    int GetPartIndex() const { return m_partIndex; }
    void SetPartIndex(int index) { m_partIndex = index; }

    // The system (bar column) or staff (row) of the grid with that persistent id, or null (also without a
    // grid).
    CSystem* FindSystemById(int32_t id) const;
    CStaff* FindStaffById(int32_t id) const;
    // The barline with the id, looking at every column's left, then right barline in column order; the
    // spanning-symbol data object with the id, asking the staves in row order. Null when none.
    CBarlineChunk* FindBarlineById(int32_t id) const;
    CLongChunkData* FindLongChunkData(int32_t id) const;
    // The MIDI part that plays this part, or null.
    CMidiPart* GetMidiPart() const;
    // Slot i of the source page images; false when i is out of range or the slot is empty.
    bool GetPageImage(int i, std::string& path, int32_t& page) const;
    // Creates a staff (row) with the id and ossia kind at the row, without undo.
    CStaff* InsertStaff(int row, int32_t staffId, int32_t ossiaKind);

    // ---- Part-wide passes (PartPasses.cpp)
    // Every staff removes the clefs / key signatures that repeat the one in force, one progress step each.
    void RemoveRedundantClefs(COperationTransaction* transaction, CProgressDlg* progress);
    void RemoveRedundantKeySignatures(COperationTransaction* transaction, CProgressDlg* progress);
    // Every column spreads its first key signature over its measures.
    void SpreadFirstKeySignatures(COperationTransaction* transaction);
    // Every staff gets one key signature / one clef at its start.
    void ResetKeySignatures(COperationTransaction* transaction);
    void ResetClefs(COperationTransaction* transaction, bool includeFlag);
    void ApplySystemFormat(COperationTransaction* transaction, const CSystem* model);
    // Everything in the part is deselected.
    void DeselectAll();
    // Every system and staff clears the transient highlights of its contents: chunks, barlines, time
    // signatures, measures and spanning symbols.
    void ClearHighlights();
    // The measures of the staff rows first..last (-1: the first row, the last row), row by row in column
    // order. The option names the voices to take; every caller takes all of them (-1), so the measures are
    // taken whole.
    void CollectStaves(std::vector<CMeasure*>& measures, int first, int last, int option) const;
    // Over every laid-out page (corners: layout x, device y; the painter knows the pages' staff lines): the
    // hit records that accept the filter and meet the rectangle, and the measures whose staff it meets.
    void CollectItemsInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                            CScorePainter& painter, uint32_t mode, uint32_t command, uint32_t extra,
                            std::vector<CChunkHitRect*>& records) const;
    void CollectMeasuresInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                               CScorePainter& painter, std::vector<CMeasure*>& measures) const;
    // The measures of the staff row (every row for -1) in the columns first..last, column by column; first -1
    // is the first column and last -1 the last one.
    void CollectMeasures(std::vector<CMeasure*>& list, int first, int last, int staffIndex) const;
    // Every staff brings the piece extents of its spanning symbols up to date.
    void UpdateAllLongChunkExtents();
    // The grid's ResetTimeSignatures: one time signature at the start of the part.
    void ResetTimeSignatures(COperationTransaction* transaction);
    // The grid's SplitOrJoinSelectedVerticals, then everything is deselected.
    void SplitOrJoinSelectedVerticals(COperationTransaction* transaction);
    // The grid's selection edits of the same names, each followed by deselecting everything
    // (ResetSelectedStems only when a stem was reset, so that a selection nothing was done to stays).
    void DeleteSelection(COperationTransaction* transaction);
    void ToggleBeamSelection(COperationTransaction* transaction);
    bool ResetSelectedStems(COperationTransaction* transaction);
    void UpdateSelectedChords(COperationTransaction* transaction, const TChordAction& action);
    void ProcessSelectedVerticals(COperationTransaction* transaction, const TVerticalAction& action);
    void ProcessSelectedChords(COperationTransaction* transaction, const TChordAction& action);
    void ClearSelectedPermanentVoices(COperationTransaction* transaction);
    // Every staff's walk of the same name with the caller's action (no deselection afterwards).
    void ResetSelectedChords(COperationTransaction* transaction, const TChordAction& action);
    void ChangeSelectedChords(COperationTransaction* transaction, const TChordAction& action);
    void UpdateVerticalPositions(const TVerticalAction& action);
    // Every column appends its selection: marked measures whole, else their selected chunks, and the
    // selected time signatures.
    void CollectSelection(std::vector<CScoreObject*>& list) const;
    // For every staff with a row in the mask (four entries each) and every voice whose entry is 0, the
    // staff's measures run the action with the voice; then the part is laid out again.
    void ApplyToUnmaskedVoices(const TMeasureAction& action,
                               const std::vector<std::array<uint32_t, 4>>& mask);
    // Every column is respaced.
    void RespaceAllSystems(COperationTransaction* transaction);

    // ---- Recognised parts (ScoreRecognition.cpp)
    // Appends the other part (a recognised page's) to this one: its recognition rectangles are moved past
    // this part's source pages, its source pages and page templates follow this part's, and its grid is
    // appended to this grid. The other part keeps an empty grid.
    void AppendPart(CPart* other, bool fromBottom);
    // The part's finishing step after recognition: the grid's clean-up, then instrument templates from the
    // program settings by the number of regular staves (names "Part n" / "Prtn" beyond four staves).
    void AssignDefaultInstruments(const TRecognitionFinish& finish, CProgressDlg* progress);
    // Every two consecutive regular staves with instrument entries 0 and 1 (a piano's hands) are panned 114
    // and 14; a part of exactly two regular staves is also braced.
    void SetupPianoPairs(COperationTransaction* transaction);

    // Pastes this part's columns (a clipboard copy) into the target grid from column index k on
    // (CSystemManager::PasteSystems); the first pasted column, or null.
    CSystem* PasteSystems(CSystemManager* target, int k, COperationTransaction* transaction,
                          CPasteAssociationsMap& pasteMap, tagPasteOptions* options);

    // Lays the part out again (through the score).
    int32_t Relayout();
    // Advances the score's layout generation (never to 0), so that views drop what they keep of the layout.
    void BumpLayoutGeneration();
    // The score's document settings, or null outside a score or document.
    IPropertiesOwner* GetDocumentSettings() const;
    // Re-derives the first and last bits of the staves' barline groups, brackets and braces and writes the
    // changed words with undo.
    void NormaliseBracketing(COperationTransaction* transaction);

    // Fills the play order with the part's columns in the order they sound through repeats, endings and
    // jumps.
    void BuildPlayOrder(CPlayOrder& playOrder);

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    // Records the new name when the transaction keeps a history, else stores it.
    bool SetNameWithUndo(COperationTransaction* transaction, const std::string& name);
    // Parameters 0..3 (see Param); 0 for any other index. Flags are stored as 0 or 1.
    int32_t GetParam(int index) const;
    void SetParamDirect(int index, int32_t value);
    // Records the change when the transaction keeps a history, else stores the value.
    bool SetParam(COperationTransaction* transaction, int index, int32_t value);

    // The part's page set-up.
    CPageTemplateSet& GetPageTemplates() { return m_pageTemplates; }
    const CPageTemplateSet& GetPageTemplates() const { return m_pageTemplates; }

    // The laid-out pages, rebuilt by Paginate.
    const std::vector<std::unique_ptr<CScorePage>>& GetPages() const { return m_pages; }
    int GetPageCount() const { return int(m_pages.size()); }
    CScorePage* GetPage(int i) const;
    // Lays the part out on pages again (all columns on one page-wide line in the long view).
    void Paginate(bool longView);
    // The printed system that holds the column, or null.
    CSystemLine* FindPrintedSystemOf(const CSystem* system) const;

    // ---- Pages, printed systems and source page images (PartPages.cpp)
    // The first and the last laid-out page; null without pages.
    CScorePage* GetFirstPage() const;
    CScorePage* GetLastPage() const;
    // Index of the page among the part's pages; -1 for a page of no part or of another part.
    int GetPageIndexInPart(const CScorePage* page) const;
    // Appends the part's pages, in order, to the list.
    void AppendPagesTo(std::vector<CScorePage*>& pages) const;
    // The first printed system on any page whose first-to-last columns enclose the measure number (the
    // numbers on the columns' left barlines) or the column index, both ends included; null when none does.
    CSystemLine* FindPrintedSystemByMeasureNumber(int32_t number) const;
    CSystemLine* FindPrintedSystemBySystemIndex(int32_t index) const;
    // Every staff line of every printed system of every page, in page, line and row order, runs the action.
    // The staff lines are listed before the first action runs, so an action may record edits freely; it must
    // not lay the part out again.
    using TStaffLineAction = std::function<void(CStaffLine&)>;
    void ForEachStaffLine(const TStaffLineAction& action) const;
    // Inside the undo group "Delete staff": every printed system whose first column index is firstColumn or
    // more lets go of its staff line of the staff (CStaffLine::DeleteStaff: its texts move, its measures
    // there are emptied and hidden), except a line where it is the only regular staff, which keeps it. The
    // caller lays the part out again.
    void DeleteStaffLines(COperationTransaction* transaction, CStaff* staff, int firstColumn);
    // Makes the cache one empty entry per source page slot.
    void ResetPageImageCache(CPageImageCache& cache) const;
    // Links laid-out page slot to page pageNumber (counted from 1) of the image file; an empty path removes
    // the link. False when the list refuses the slot or the page.
    bool SetPageImage(int slot, const std::string& path, int32_t pageNumber);
    // Appends one record per laid-out page: a filled slot gives its path, its page counted from 1 and the
    // file's page count; an empty slot, and every laid-out page beyond the slots, an empty record.
    void ListPageImages(CImgList& list) const;

    // The source page images of the laid-out pages, one slot per page.
    CSourcePageList& GetSourcePages() { return m_sourcePages; }
    // Draws every laid-out page that meets the clip (device) over its source page image; a page without a
    // picture in the cache (one entry per source slot) gets one made at the painter's zoom first.
    void DrawPageImages(CScorePainter& painter, const tagLayoutRect& clip, CPageImageCache& cache) const;
    const CSourcePageList& GetSourcePages() const { return m_sourcePages; }
    // Whether the part lists source page images: at least one slot, filled or not.
    bool HasPageImages() const { return m_sourcePages.GetSlotCount() > 0; }

    // ---- Grid edits (undoable through the transaction; directly when it keeps no history or is null)
    // Inside the undo group "Create staff" inserts a staff of the ossia kind at the row (clamped to 0 ..
    // staff count) under a new id, gives it one measure per column (copying the model staff's measure formats
    // and its first clef's kind when a model is given) and hides every new measure. Returns the staff, or
    // null.
    CStaff* AddStaff(COperationTransaction* transaction, int row, int32_t ossiaKind,
                     const CStaff* modelStaff);
    // Appends count printed lines of columns empty columns each (columns below 1 count as 1). Each line
    // starts with one column so wide that it takes a line alone, its regular staves' measures shown and the
    // format of the column before it; once the part is laid out, the laid-out width of that column divided
    // by columns becomes its width, and columns - 1 more columns of that width and format follow it. The
    // part is laid out again at the end.
    void AppendSystems(COperationTransaction* transaction, int count, int columns);
    // Every column takes system property 0 = property; every measure takes the two distances and keeps its
    // line spacing.
    void SetSystemFormat(COperationTransaction* transaction, int32_t property, int32_t distance0,
                         int32_t distance1);
    // Every measure keeps its two distances and takes the line spacing.
    void SetLineSpacing(COperationTransaction* transaction, int32_t spacing);
    // The first column takes the left indent (system property 1) value, every other column 0; every column
    // takes the right indent (property 2) 0.
    void SetFirstSystemIndent(COperationTransaction* transaction, int32_t value);

    // A deep copy that belongs to no score, made through the record stream: the part and its grid are
    // written into memory and read back, their references resolved, the measures renumbered and every object
    // updated with the score as the copy's score; then the score link is cleared again and every copied
    // object takes a new id from the score's document counter. Null when the copy could not be read back
    // whole.
    std::unique_ptr<CPart> Clone(CScore* score);
    // Reads a part written to the record stream back: the part record (the first after sorting by tag order)
    // claimed with its grid created on the counter, the references resolved on the stream's ids and what
    // nothing claims freed. objects receives every object kept, for the caller's update and renumbering.
    // Null (objects then empty) when the stream cannot be read, holds no part or the grid is incomplete. A
    // system that lacks its left barline (its left neighbour was not written, see SaveColumns) shares the
    // right barline of the system before it when that barline has no system on its right.
    static std::unique_ptr<CPart> ReadCopy(CZudReader& reader, ObjectIdCounter* counter,
                                           std::vector<CScoreObject*>& objects);

    // The part's own deletion, inside the group its score opened (CScore::DeletePart), which it closes: the
    // grid is emptied down to one staff and one column (CSystemManager::ClearAll); with a history the values
    // of the remaining cell, column and barlines are recorded, the name, flags and offsets cleared with undo,
    // and then the removal of the part is recorded with the ids of the remaining skeleton, so that undo
    // rebuilds the part under the same ids and puts its contents back. Without a history the part is removed
    // from its score at once (the object is destroyed). False when the part is in no score or a step was
    // refused; with a history everything recorded is then rolled back.
    bool Delete(COperationTransaction* transaction);

    // Whether the grid a file gave the part is whole: a system manager; no empty staff or system slot; every
    // staff with one measure slot per system and every system with one per staff, each cell holding a measure
    // that both sides agree on; every system with a left and a right barline, the right barline of each
    // column being the left barline of the next.
    bool GridIsComplete() const;
    // The least common multiple of the staves' CommonTimeMultiple, in 64 bits: the parts per quarter note
    // that every chunk of the part needs. The walk stops once the value passes 2^31 - 1, which no exchange
    // format can hold anyway.
    int64_t GetDurationGcd() const;

    // Overrides of CScoreObject.
    // Stores the flag and passes it to every system and staff.
    void SetInSelection(bool inSelection) override;
    // In the selection exactly when some system or staff is.
    bool UpdateInSelection() override;
    // Reads the part record body (the record header is consumed).
    void Read(CZudReader& reader) override;
    // Places a loaded staff or system at the first slot whose id row names it, once: an object another
    // container has claimed, or one of another class, is ignored.
    void ResolveReference(CScoreObject* object) override;
    // Renumbers the grid's measures and gives every system without a time signature the one in force before
    // it.
    void Update() override;
    // The grid's objects, then the part itself.
    void CollectObjects(std::vector<CScoreObject*>& list) override;
    // Writes the part record (listing every staff and system) and then the records of the grid. With
    // selectionOnly the grid writes only what lies in the selection.
    void Save(CZudWriter& writer, bool selectionOnly);
    // Writes the records of the selection as Save does, for the given columns alone (ascending indices;
    // those out of range are passed over): the part record lists those systems, every staff lists their
    // measures, and every written column's time signature in force goes along when it is selected. A column
    // whose left neighbour is left out has no left barline in the stream; ReadCopy gives it the right
    // barline of the column before it in the copy.
    void SaveColumns(CZudWriter& writer, const std::vector<int32_t>& columns);

    // ---- Commands of the score editor on the selection (SelectionCommands.cpp), each with undo and without
    // deselecting
    // Every selected vertical event exchanges the layout voices of its two selected voice chunks, so that
    // their stems change sides.
    void SwapSelectedStems(COperationTransaction* transaction);
    // Every selected chord sends its partial beams to the other side.
    void ToggleSelectedHalfBeams(COperationTransaction* transaction);
    // Every selected chord of a selected vertical event takes a new articulation record (no markings, the
    // default percentages) and loses its slurs.
    void DeleteSelectedArticulations(COperationTransaction* transaction);
    // Every measure selected whole drops its broken beams and is beamed again by beats; false when the part
    // has no such measure.
    bool RebeamSelectedMeasures(COperationTransaction* transaction);
    // Every column with a measure selected whole is respaced; false when the part has no such measure.
    bool RespaceMarkedSystems(COperationTransaction* transaction);

    // ---- The part's halves of the score-wide passes (PartScorePasses.cpp)
    // On every staff the measures before the first marked measure take its format, with undo.
    void ExtendFirstMarkedFormat(COperationTransaction* transaction);
    // Every vertical event of every staff lays its voices out again.
    void RebuildVerticalEvents();
    // Every column deletes the chunks of its marked measures on regular staves; true when any had some.
    bool ClearMarkedMeasures(COperationTransaction* transaction);

    // ---- Format, empty pages and page lengths (PartFormat.cpp)
    // Columns first..last (first below 0 counts as 0, last is limited to the last column) are set count to a
    // printed line (count below 1 counts as 1): from column first on, in steps of count, the printed line
    // that holds the column gives its width (the sum of its columns' laid-out widths) in equal shares to
    // count columns starting with its own first one, and the part is laid out again before the next step. The
    // walk ends at a column no printed line holds.
    void SetMeasuresPerLine(COperationTransaction* transaction, int first, int last, int count);
    // Every printed line of every page stores its columns' laid-out widths as their widths.
    void RefreshPrintedSystems(COperationTransaction* transaction);
    // Removes the staff from every printed line of the part whose first column is firstColumn or later
    // (DeleteStaffLines); measures of the staff from firstColumn on that stand on no printed line showing the
    // staff are hidden. (PartStaffVisibility.cpp)
    void HideStaffFrom(COperationTransaction* transaction, CStaff* staff, int firstColumn);
    // Every column scales its format (properties, width and the measures' distances) and the page templates
    // scale every length, by percent / 100.
    void ScaleSpacing(COperationTransaction* transaction, int32_t percent);

    // ---- Unification passes and staff shifts (PartUnify.cpp)
    // The key signature basis of UnifyKeySignatures.
    static constexpr int32_t kKeyBasisTopmostStaff = 0, kKeyBasisFirstMeasure = 1;
    // Makes the keys of the part's staves uniform, with undo. Topmost staff: in every column each staff takes
    // the key in force on the topmost staff (its key changes spread to every staff). First measure: each
    // staff keeps the key of its own first measure through all its measures (transposing staves keep their
    // own key). Percussion and tablature staves carry no key and are left alone. Repeated key signatures
    // are removed afterwards.
    void UnifyKeySignatures(COperationTransaction* transaction, int32_t basis);
    // Every time signature after the part's first takes the first one's display style, with undo.
    void UnifyTimeSignatures(COperationTransaction* transaction);
    // Every clef at the start of a measure (the clefs that open the printed lines) takes the clef kind in
    // force, with undo: the kind of the staff's first clef, or, when parsing for changes, the kind that the
    // last clef change inside a measure brought in. Repeated clefs are removed afterwards.
    void UnifyClefs(COperationTransaction* transaction, bool parseForChanges);
    // Every column takes the system, staff and line spacing of the model column (ApplySystemFormat); nothing
    // for a column index outside the part.
    void UnifySpacing(COperationTransaction* transaction, int modelColumn);
    // Every note head and rest of every staff moves by the staff steps (positive: up), each on its own so
    // that tied heads move once, with undo.
    void ShiftAllStaves(COperationTransaction* transaction, int32_t steps);

    // ---- Page settings (PartPageSettings.cpp)
    // Takes the whole set as the part's page set-up: recorded as one operation when the transaction keeps a
    // history, else stored directly. With keepLineBreaks the printed lines are captured before and their
    // column widths re-applied after, so the same bars stand together on the new pages; the re-applying
    // reports to progress (when given) as one phase with a step per printed line. False, with nothing
    // changed, when the set equals the part's.
    bool SetPageTemplates(COperationTransaction* transaction, const CPageTemplateSet& set,
                          bool keepLineBreaks, CProgressDlg* progress);

    // ---- A new score's part (ScoreNew.cpp)
    // Shapes a freshly inserted one-staff, one-system part from the New Score settings: show flags and name,
    // systems x measures columns, staves per system with their brackets and instrument templates, the first
    // time signature, the staff starts (ApplyStaffStart), the page templates and the measures per line.
    void ApplyNewScoreSettings(CScore& score, COperationTransaction* transaction,
                               const CPageTemplate& pageTemplate, const CNewScoreSettings& settings,
                               const TStaffLayout& layout, const CPageTemplateSet& pages);
    // Every staff's distances and line spacing from the settings, and (with clefs inserted) its first clef
    // and, except for the custom type, its key signature.
    void ApplyStaffStart(CScore& score, const CNewScoreSettings& settings,
                         COperationTransaction* transaction);

private:
    // The score sets the link when it takes the part in, without creating a grid.
    friend class CScore;

    // The part record and the grid's records; with columns, those columns alone (see SaveColumns).
    void SaveRecords(CZudWriter& writer, bool selectionOnly, const std::vector<int32_t>* columns);
    // Creates the system manager with the counter, sized by the reference rows.
    void MakeGridFromReferences(ObjectIdCounter* counter);
    // Visits every column of the grid in order (onSystem may be empty), then each measure of that column.
    void ForEachColumnAndMeasure(const std::function<void(CSystem&)>& onSystem,
                                 const std::function<void(CMeasure&)>& onMeasure) const;

    CScore* m_score = nullptr;
    std::unique_ptr<CSystemManager> m_systemManager;
    int m_partIndex = 0;
    std::string m_name;
    bool m_showTitle = false;
    bool m_showComposer = false;
    int32_t m_titleOffset = 0;
    int32_t m_composerOffset = 0;
    CSourcePageList m_sourcePages;
    CPageTemplateSet m_pageTemplates;
    std::vector<std::unique_ptr<CScorePage>> m_pages;
};
