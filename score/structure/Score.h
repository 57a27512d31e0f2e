#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "score/instruments/DrumTrackSettings.h"
#include "score/instruments/InstrumentTable.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/OverlayMark.h"
#include "score/layout/StaffRecordPool.h"
#include "score/model/DocumentContext.h"
#include "score/model/ScoreObject.h"

class CImgList;
class CMidi;
class CMonoBitmap;
class IDrawContext;
class ITextMeasurer;
class CScorePainter;
class CSystemManager;
class CScorePage;
class COperationTransaction;
class CPart;
class CProgressDlg;
class CScore;
class CZudReader;
struct TRecognitionFinish;
class CNewScoreSettings;
class CPageTemplate;
class CPageTemplateSet;
class CSystemTemplates;
struct TStaffLayout;
class ILayoutEditor;
class IPropertiesOwner;
struct tagLayoutRect;

// What a MusicXML import hands its progress dialog's worker: the score to fill, the file, and the importer's
// message when it fails.
struct SMusicXmlImportJob {
    CScore* score = nullptr;
    std::filesystem::path path;
    std::string message;
};

// The worker function of the MusicXML import's progress dialog; its argument is the SMusicXmlImportJob.
// Answers 1 when the score's import succeeded, 0 otherwise.
int32_t ImportMusicXmlCallback(CProgressDlg& progress, void* job);

// The root of the score model: one per score document, and one per page while recognition runs. It owns the
// parts, each of which owns its grid of staves, systems and measures, the score-wide values every part shares
// (default tempo, title, composer, output volumes, the instrument table, the text styles and the automatic
// drum track) and the record pools of the layout, and links to its
// document, through which new objects get their persistent ids and settings are read. Most operations of the
// score are loops over its parts.
class CScore : public CScoreObject {
public:
    // Output volumes: one left and one right value per output device, 0..0xFFFF.
    static constexpr int kVolumeCount = 32;
    static constexpr int32_t kFullVolume = 0xFFFF;
    // Undo labels of the score's own groups.
    static constexpr uint32_t kLabelSetDefaultTempo = 44098;
    static constexpr uint32_t kLabelInsertPart = 44121;
    static constexpr uint32_t kLabelDeletePart = 44124;
    static constexpr uint32_t kLabelDeleteSelection = 44043;

    CScore();
    // Deletes every part (with its grid), then the pools.
    ~CScore() override;

    // The document the score belongs to (not owned); null until a load, an import or the recognition run
    // binds the score.
    void SetDocument(CDocumentContext* document) { m_document = document; }
    CDocumentContext* GetDocument() const { return m_document; }
    // The MIDI sequence linked to the score, or null.
    CMidi* GetMidi() const;
    // Links the sequence to the score: nothing when it is linked already; otherwise the sequence attaches to
    // the score, which links both sides and builds its model. A null sequence unlinks the score when link is
    // set.
    void AttachMidi(CMidi* midi, bool link);
    // Hands the 32 left and right output volumes to the sequence.
    void CopyVolumesToMidi(CMidi* midi) const;
    // Every system gives its playback flag to its MIDI system.
    void SyncMidiSystemFlags();
    // The document's object-id counter and settings store; null without a document.
    ObjectIdCounter* GetIdCounter() const;
    IPropertiesOwner* GetSettings() const;

    // Every chord (with chords set) and every rest (with rests set) of every staff of every part takes the
    // duration parameter, with undo.
    void SetVoiceParam(COperationTransaction* transaction, int32_t index, int32_t value, bool chords,
                       bool rests);

    // Parts, in score order. Every part links back to this score and stores its index in the vector.
    int GetPartCount() const { return int(m_parts.size()); }
    // The part at the index, or null when the index is out of range.
    CPart* GetPart(int index) const;
    // Appends the part, renumbers the parts and sets the part's score link. The part's grid is left as it is
    // (a loaded part already has its system manager); its objects made without a document (id 0) take ids
    // from the document's counter.
    void AddPart(std::unique_ptr<CPart> part);
    // Creates a part with a one-staff, one-system grid under the six ids and places it at the index (clamped
    // to 0 .. part count): the parts from the index on move one place. The direct form of COpPartIns; returns
    // the new part.
    CPart* InsertPart(int index, int32_t partId, int32_t staffId, int32_t systemId, int32_t measureId,
                      int32_t leftBarlineId, int32_t rightBarlineId);
    // Removes the part at the index from the part list, clears the drum part when it was that part, destroys
    // the part and renumbers the rest. An index out of range changes nothing. The direct form of COpPartDel.
    void RemovePartAt(int index);
    // Inside the undo group "Insert part" takes six new ids and records the insertion; returns the new part
    // (null when the insertion failed).
    CPart* InsertPartWithUndo(COperationTransaction* transaction, int index);
    // Inside the undo group "Delete part" the part records its own deletion (CPart::Delete, which closes the
    // group); then the parts are renumbered and laid out. Without a transaction the part is removed directly.
    // False for a part of another score or when the deletion was refused.
    bool DeletePart(CPart* part, COperationTransaction* transaction);
    // The part with that persistent id, or null.
    CPart* FindPartById(int32_t id) const;
    // The index of the part in the part list, or -1.
    int GetPartIndex(const CPart* part) const;
    // The number of parts whose in-selection flag, recomputed, is set; the first such part, or null.
    int CountPartsInSelection();
    CPart* GetFirstPartInSelection();
    // Stores each part's index in the part list.
    void RenumberParts();

    // The part that carries the automatic drum track (one of the parts), or null.
    CPart* GetDrumPart() const { return m_drumPart; }
    void SetDrumPart(CPart* part);
    // The drum part's id as a file stored it, used while the parts are linked after loading.
    int32_t GetStoredDrumPartId() const { return m_storedDrumPartId; }
    void SetStoredDrumPartId(int32_t id) { m_storedDrumPartId = id; }

    // Default tempo: beat as a note-value code (4 = quarter), its dots, beats per minute.
    void GetDefaultTempo(int32_t& unit, int32_t& dots, int32_t& rate) const;
    // The default tempo in quarter notes per minute (integer arithmetic).
    int32_t GetDefaultTempoInQuarters() const;
    void SetDefaultTempoDirect(int32_t unit, int32_t dots, int32_t rate);
    // Inside the undo group "Set default tempo" records the change (directly without a history).
    bool SetDefaultTempo(COperationTransaction* transaction, int32_t unit, int32_t dots, int32_t rate);
    // Inside the undo group "Tempo properties" every tempo word of the kind, in every staff of every part,
    // takes the beats per minute.
    void SetTempoWordRate(COperationTransaction* transaction, int32_t rate, int32_t kind);
    // Inside the undo group "Trill properties" every trill, in every staff of every part, takes the
    // permutation level.
    void SetTrillValue(COperationTransaction* transaction, int32_t value);
    // Score-wide playback properties (ScoreApplyToAll.cpp), each inside its undo group on every staff of
    // every part. "Dynamics properties": every hairpin, or every written crescendo line, of the kind (1
    // louder, 2 softer; any other kind changes nothing) takes the velocity range.
    void SetHairpinVelocities(COperationTransaction* transaction, int32_t begin, int32_t end, int32_t kind);
    void SetCrescendoVelocities(COperationTransaction* transaction, int32_t begin, int32_t end, int32_t kind);
    // "Slur properties": every slur takes the playback extension, switched on or off.
    void SetSlurExtension(COperationTransaction* transaction, int32_t value, bool on);
    // "Accelerando/descelerando properties": every tempo-change line of the kind takes the begin and end
    // percentages.
    void SetAccelerandoRange(COperationTransaction* transaction, int32_t begin, int32_t end, int32_t kind);
    // "Dynamic symbol properties": every dynamics mark of the kind takes the volume.
    void SetDynamicVolume(COperationTransaction* transaction, int32_t volume, int32_t kind);
    // The arpeggio of every vertical event, in every staff of every part, takes the roll length (in the
    // caller's group).
    void SetArpeggioProperty(COperationTransaction* transaction, uint8_t value);

    const std::string& GetTitle() const { return m_title; }
    const std::string& GetComposer() const { return m_composer; }
    void SetTitleAndComposer(const std::string& title, const std::string& composer);

    // Score parameters by index. Parameter 0 is the recognised-layout flag (stored as 0 or 1); every other
    // index reads 0 and ignores writes.
    int32_t GetParam(int index) const;
    // Stores a parameter without undo.
    void SetParamDirect(int index, int32_t value);
    // The undoable setter: records the change on the transaction when it keeps a history, otherwise stores
    // the value directly. False when the transaction refused the change.
    bool SetParam(COperationTransaction* transaction, int index, int32_t value);

    // Output volume of device i (0..31); 0 for an index out of range. The setters ignore such an index.
    int32_t GetLeftVolume(int device) const;
    int32_t GetRightVolume(int device) const;
    void SetVolumes(int device, int32_t left, int32_t right);

    // The score's tables. A new score holds the user's instrument templates (or the built-in ones), the five
    // standard text styles and a drum track of one silence.
    const CInstrumentTable& GetInstrumentTable() const { return m_instrumentTable; }
    CInstrumentTable& GetInstrumentTable() { return m_instrumentTable; }
    const CETextStyleMgr& GetTextStyles() const { return m_textStyles; }
    CETextStyleMgr& GetTextStyles() { return m_textStyles; }
    const CDrumTrackSettings& GetDrumTrackSettings() const { return m_drumTrack; }
    CDrumTrackSettings& GetDrumTrackSettings() { return m_drumTrack; }
    // Copies a whole instrument table in.
    void SetInstrumentTable(const CInstrumentTable& table) { m_instrumentTable = table; }
    // Pasting from this score into the target: a copy of the target's instrument table receives every
    // template of this score it lacks, map[j] gets the index of this score's template j in the copy, and the
    // copy replaces the target's table through COpScoreVoicesChange. When the copy would need room it does
    // not have, nothing is recorded and the answer is false. Without a recording transaction the table is set
    // directly.
    bool MergeInstrumentTableInto(CScore& target, COperationTransaction* transaction, std::vector<int>& map);
    // The same for text styles: map takes this score's style indices to the indices in the target's new
    // table, recorded through COpScoreTextStylesChange.
    bool MergeTextStylesInto(CScore& target, COperationTransaction* transaction, std::map<int, int>& map);
    // Pan and volume of the document's percussion instrument as the score file stores them; kept as read
    // until the MIDI drum track takes them over.
    int32_t GetDrumPan() const { return m_drumPan; }
    int32_t GetDrumVolume() const { return m_drumVolume; }
    void SetDrumMix(int32_t pan, int32_t volume) {
        m_drumPan = pan;
        m_drumVolume = volume;
    }

    // 0 horizontal, 1 vertical, 2 facing pages, 3 long view.
    int32_t GetViewArrangement() const { return m_viewArrangement; }
    // Stores the arrangement and lays out every part.
    void SetViewArrangement(int32_t mode);
    // Layout generation: views compare it with the value at which they cached pointers into the layout. It
    // starts at 1, advances with every relayout and never becomes 0.
    int32_t GetLayoutGeneration() const { return m_layoutGeneration; }
    // Lays out one part, or every part when part is null: each paginates its grid (in the long view with
    // view arrangement 3), which rebuilds the page list and advances the layout generation. With no part
    // to lay out the generation still advances. Answers 1.
    int32_t Relayout(CPart* part);

    // Re-spaces the printed systems of every page, so that page, system and staff-line geometry and the staff
    // lines' items are current.
    void RelayoutPages();
    // UpdateTextExtents with the drawing context, then every part laid out twice (the second pass with the
    // line breaks the measured texts gave the first).
    void MeasureAndRelayout(IDrawContext& dc);

    // Every part renumbers its measures.
    void RenumberMeasures();
    // Every part recomputes the time offsets of the vertical events of every measure.
    void ComputeEventTimes();
    // Brings the state derived from edits up to date. Called when the outermost edit transaction ends (with
    // that transaction, while its group still takes operations) and, without one, when a rollback or an undo
    // or redo step ends, so that nothing reads the state half-derived. Its steps, in order:
    //   1. spacing: with automatic spacing on, the columns the edit asked to respace (see
    //      CSystem::RequestRespace) are respaced through the edit's transaction, so the moves and the
    //      widening are undone and redone with the edit; without a recording transaction, or when its group
    //      recorded nothing, the requests are only dropped;
    //   2. pitch context: visitors out of place leave their measures; every measure an edit marked (and
    //      every later one its changes reach) recomputes its pitch context;
    //   3. playback: the MIDI measures queued by the edit and by steps 1 and 2 are re-derived.
    void SettleDerivedState(COperationTransaction* edit = nullptr);
    // Automatic spacing: a recorded edit respaces the columns whose content it changed, while both the
    // score's own switch (on for a new score) and its document's (the editor's Auto-Spacing) are on. Off, the
    // positions the edits give stay as they are, as for a layout taken from a recognised page.
    void SetAutoSpacing(bool on) { m_autoSpacing = on; }
    bool IsAutoSpacing() const;
    // A column asked to be respaced (the request itself is kept on the column).
    void NoteRespaceRequest() { m_respaceRequested = true; }
    // Drops every column's respace request: a recorded group begins, and what was changed before it is not
    // its to space.
    void DropRespaceRequests();
    // Every measure of every part measures its text symbols and lyrics in the score's text styles, for
    // layout.
    void UpdateTextExtents(ITextMeasurer& measurer);
    // True when every part's source page images are loaded (also when there are none).
    bool PageImagesValid() const;
    // True when any part has at least one source page slot.
    bool HasPageImages() const;
    // Page images (ScorePageImages.cpp). Appends one record per laid-out page of every part, in part order:
    // a filled slot gives its path, its page counted from 1 and the file's page count; an empty slot, and
    // every laid-out page beyond the part's slots, gives an empty record.
    void ListPageImages(CImgList& list) const;
    // Links page pageIndex of the part to page imagePage (from 1) of the image file; an empty path removes
    // the link. False when the part index is out of range or the part's list refuses the slot or page.
    bool SetPageImage(int partIndex, int pageIndex, const std::string& path, int32_t imagePage);
    // A new score of the target document with copies of every part (only the given part when one is given),
    // the drum part among them staying the drum part, and this score's tables, default tempo, title, composer
    // and recognised-layout flag; its parts laid out. Null when a part could not be copied.
    std::unique_ptr<CScore> CloneForDocument(CDocumentContext* document, CPart* part);
    // Reads a MusicXML file (plain, or compressed as ".mxl") into a new part of this (empty) score, for the
    // document. The import is the worker of a progress dialog showing "Loading file" with the full path
    // (ImportMusicXmlCallback, RunMusicXmlImport), in one transaction without history, so it cannot be
    // undone; the worker touches only this score and the document's instrument list. Afterwards, on the
    // calling thread, the texts are measured with the measurer (left unmeasured without one) and, when the
    // import succeeded, every part is laid out twice. True when the importer succeeded; on false the
    // message (when given) receives the importer's text for the user. Nothing is shown here.
    bool ImportMusicXml(CDocumentContext* document, const std::filesystem::path& path,
                        ITextMeasurer* measurer = nullptr, std::string* message = nullptr);
    // The work of ImportMusicXml on the progress dialog's worker: the importer run on the job's file with a
    // transaction of the document without history. True when it succeeded; otherwise the job's message holds
    // the importer's text.
    bool RunMusicXmlImport(CProgressDlg& progress, SMusicXmlImportJob& job);
    // Reads a NIFF file into a new part of this (empty) score, for the document: the import runs in one
    // transaction without history, so it cannot be undone; then the texts are measured with the measurer
    // (left unmeasured without one) and, when the import succeeded, every part is laid out twice (the second
    // pass with the line breaks of the first). True when the importer succeeded; the importer shows its own
    // messages.
    bool ImportNiff(CDocumentContext* document, const std::filesystem::path& path, ITextMeasurer* measurer);
    // The drum-track settings become a copy of the given ones (the defaults for null) and the part the drum
    // part (null allowed); the MIDI model's answer (0 while the score has no MIDI partner).
    int32_t SetDrumTrack(const CDrumTrackSettings* settings, CPart* part);
    // Every part deletes its ossia staves that no ossia symbol uses any more; the others show only the
    // measures that hold ossia pieces.
    void RemoveEmptyOssiaStaves(COperationTransaction* transaction);
    // In the group "Delete selection" (nested in the caller's when one is open): every part deletes its
    // selected objects and deselects everything.
    void DeleteSelection(COperationTransaction* transaction);

    // ---- Recognised scores (ScoreRecognition.cpp)
    // Moves the first part of a recognised page's score into this score: its text styles are merged into
    // this score's; with asNewPart, or when this score has no part yet, the page part becomes a new part,
    // otherwise it continues the last part (its staves paired from the bottom with fromBottom). The page
    // score keeps no part afterwards. Nothing for a page score without parts.
    void AppendPageScore(CScore* pageScore, bool asNewPart, bool fromBottom);
    // Gives every object of every part a new id from the document's counter, in collection order.
    void RenumberAllObjectIds();
    // The finishing pass after the last page was appended, without undo history: every part's clean-up and
    // default instruments; event times and the layout; then the printed lines' widths stored, the clefs that
    // repeat the clef in force removed, the first marked measure's format extended to the measures before
    // it, the tempo of an alla-breve start and the guitar-chord symbols aligned to the lowest one.
    void FinishRecognition(const TRecognitionFinish& finish, CProgressDlg* progress);
    // Half note = 60 when the first part's first column is in 2/2; nothing otherwise.
    void SetTempoForAllaBreve(COperationTransaction* transaction);
    // Every part's grid revisits its columns: measure numbers and time signatures carried on.
    void UpdateSystems();

    // Velocity and tempo controllers of every part, each in one undo group; true when anything changed.
    // Every event's velocity drawn toward its measure's middle by the factor (0..1), within 0..127.
    bool CompressVelocities(COperationTransaction* transaction, double factor);
    // Every event's velocity back to 85.
    bool ResetVelocities(COperationTransaction* transaction);
    // Every tempo mark of the tempo graph (one not displayed) deleted.
    bool RemoveTempoMarks(COperationTransaction* transaction);
    // Every tempo mark's rate drawn toward its measure's middle by the factor (0..1), within 30..200.
    bool CompressTempoMarks(COperationTransaction* transaction, double factor);
    // Every staff of every part puts the tuplet over its beamed groups that read as the pattern; the number
    // of tuplets made.
    int ApplyStaffSetting(COperationTransaction* transaction, const std::string& pattern, int32_t actual,
                          int32_t normal, const std::string& text);
    // Every tuplet of the ratio actual:normal in every part takes the text, with undo.
    void SetTupletText(COperationTransaction* transaction, int32_t actual, int32_t normal,
                       const std::string& text);

    // The score-wide record pools of the layout.
    CChunkHitRectPool& GetHitRectPool() { return m_hitRectPool; }
    CChunkPlacementPool& GetPlacementPool() { return m_placementPool; }
    CStaffRecordPool& GetStaffRecordPool() { return m_staffRecordPool; }
    // The marks of the velocity and the tempo overlays of the staff lines.
    COverlayMarkPool& GetVelocityMarkPool() { return m_velocityMarkPool; }
    COverlayMarkPool& GetTempoMarkPool() { return m_tempoMarkPool; }

    // Appends every part's objects (not the score itself).
    void CollectObjects(std::vector<CScoreObject*>& list) override;

    // Loading: runs the passes that turn the records after the score record into the score's parts, their
    // grids and contents. partIds are the part ids the score record listed, in score order; the drum part is
    // found by the stored drum part id. The passes, in order:
    //   1. every record becomes an object (ReadScoreObjectList);
    //   2. every part record whose id is listed takes its listed place (its grid sized by its id rows);
    //   listed
    //      ids without a part record are dropped and unlisted part records freed;
    //   3. every object resolves the ids it read against the objects' id map; containers claim what they
    //   list;
    //   4. objects nothing claimed are freed, and the grids must be whole (GridIsComplete);
    //   5. every object takes a fresh id from the document's counter;
    //   6. every object updates itself (the staves without their clef and dynamics passes, which the file
    //   load runs when it settles the score: CStaff::UpdateBeforeSettle); 7. objects that became empty remove
    //   themselves.
    // On failure every object read is freed, the score keeps no part and errorId is set (162 "File
    // corrupted"); true otherwise.
    bool LoadObjects(CZudReader& reader, const std::vector<int32_t>& partIds, uint32_t& errorId);
    // Passes 2 to 7 of LoadObjects over objects made already (the reader of older files makes them itself,
    // with their references pending). With legacyChords every chord sorts and arranges its note heads once
    // the references are resolved (UpdateLegacyChords). On failure every object of the list is freed.
    bool LoadObjectList(std::vector<CScoreObject*>& list, const std::vector<int32_t>& partIds,
                        uint32_t& errorId, bool legacyChords);
    // The grid invariants a loaded score must hold: every part has a system manager whose grid is whole (see
    // CPart::GridIsComplete).
    bool GridIsComplete() const;

    // Advances the layout generation, skipping 0 (pagination calls it after every run).
    void AdvanceLayoutGeneration();
    // The pages of every part in part order, each numbered with its index in this list.
    void RebuildPageList();
    int GetPageCount() const { return int(m_pageList.size()); }
    CScorePage* GetPage(int i) const;
    // Index of the page in the list; -1 when absent.
    int GetPageIndex(const CScorePage* page) const;

    // Registers every page of the page list with the painter (layout mode of the painter's page arrangement)
    // and computes its reference spacing.
    void CollectPageLayouts(CScorePainter& painter, uint32_t mode) const;
    // Draws every page of the page list through the painter, which must have collected them.
    // The editor (null when printing) and the clip (null for none) go to every page.
    void DrawPages(CScorePainter& painter, bool onScreen, const ILayoutEditor* editor = nullptr,
                   const tagLayoutRect* clip = nullptr) const;
    // Part i (while there are both parts and caches) draws its pages that meet the clip over their source
    // page images through cache i.
    void DrawPageImages(CScorePainter& painter, const tagLayoutRect& clip,
                        std::vector<std::vector<std::unique_ptr<CMonoBitmap>>>& caches) const;
    // One cache per part, each with one empty entry per source slot of its part.
    void ResetPageImageCaches(std::vector<std::vector<std::unique_ptr<CMonoBitmap>>>& caches) const;

    // ---- Passes of the score editor's commands (SelectionCommands.cpp), with undo
    // Every part re-beams its measures that are selected whole / respaces its columns that hold such a
    // measure; false when no part has one.
    bool RebeamSelectedMeasures(COperationTransaction* transaction);
    bool RespaceMarkedSystems(COperationTransaction* transaction);
    // Every part gives the chunks of the tag (only the selected ones when asked) the lowest pitch word found
    // among them in that part; false when no part has such a chunk.
    bool AlignLowestPitch(COperationTransaction* transaction, uint32_t tag, bool selectedOnly);

    // ---- Score-wide passes over every part (ScorePasses.cpp)
    // Undo label of the clef clean-up that finishes a recognised score.
    static constexpr uint32_t kLabelRemoveUselessClefs = 44094;
    // On every staff the measures before the first marked (selected whole) measure take its format: its
    // distances, line spacing, lower level, line count and line base. With undo.
    void ExtendFirstMarkedFormat(COperationTransaction* transaction);
    // Every vertical event of every staff lays its voices out again against each other (no undo: the
    // column shifts and accidental columns are derived).
    void RebuildVerticalEvents();
    // Every column deletes, with undo, the chunks of its marked measures on regular staves; true when any
    // measure had chunks to delete.
    bool ClearMarkedMeasures(COperationTransaction* transaction);
    // The instrument table and the text styles become copies of the other score's (the tables a part copied
    // from that score refers to). No undo.
    void CopyTablesFrom(const CScore& other);

    // ---- Text styles over every part (ScoreTextStyles.cpp), with undo
    // Every text of the style falls back to style 0.
    void ResetTextStyle(COperationTransaction* transaction, int32_t style);
    // Every selected text whose style differs takes the style.
    void SetSelectedTextStyle(COperationTransaction* transaction, int32_t style);

    // ---- Format of the whole score (PartFormat.cpp)
    // Every part's RefreshPrintedSystems.
    void RefreshPrintedSystems(COperationTransaction* transaction);
    // The scale of the whole score: every text style from index 5 on takes its font height × percent / 100
    // (one recorded change of the styles), then every part scales its spacing by the same percentage.
    // Nothing for 100 % or for a percentage below 1.
    void ScaleTextStylesAndSpacing(COperationTransaction* transaction, int32_t percent);

    // ---- Unification passes (PartUnify.cpp)
    // The largest number of staves in one part; 0 without parts.
    int32_t GetLargestStaffCount() const;

    // ---- Page settings of every part (PartPageSettings.cpp)

    // ---- A new score from a system template (ScoreNew.cpp)
    // Fills this empty score from the New Score dialog's choices: the chosen template's score file from the
    // program's "Templates" folder, or for the custom type one new part built from the staff layout; then
    // title, composer, default tempo and (for a loaded template) the page templates. Every change runs
    // without undo history, so the new score's history is empty. False, with the reason in message when one
    // is given, when the template is not in the list or its file cannot be loaded.
    bool CreateFromSystemTemplate(CDocumentContext* document, const CPageTemplate& pageTemplate,
                                  CNewScoreSettings settings, TStaffLayout layout,
                                  const CPageTemplateSet& pages, const CSystemTemplates& templates,
                                  std::string* message = nullptr);
    // Inserts a new part at the index (in the group "Insert part") and shapes it from the settings; the new
    // part, or null when the insertion failed.
    CPart* CreatePart(int index, COperationTransaction* transaction, const CPageTemplate& pageTemplate,
                      const CNewScoreSettings& settings, const TStaffLayout& layout,
                      const CPageTemplateSet& pages);
    // Every part takes the set's page type, paper, orientation and four fixed templates, keeping its own
    // per-page templates. With a progress dialog one step per part.
    void ApplyPageTemplates(COperationTransaction* transaction, const CPageTemplateSet& pages, bool reflow,
                            CProgressDlg* progress);

private:
    // Step 1 of SettleDerivedState.
    void RespaceRequestedColumns(COperationTransaction* edit);
    // Step 2 of SettleDerivedState.
    void SettlePitchContexts();
    // When a column of the grid was noted for its pitch context, the grid's octave lines take their chords
    // again.
    void RefreshOctaveLines(const CSystemManager& grid);

    CDocumentContext* m_document = nullptr;
    // Declared before the parts so that they outlive every chunk that holds records of them.
    CChunkHitRectPool m_hitRectPool;
    CChunkPlacementPool m_placementPool;
    CStaffRecordPool m_staffRecordPool;
    COverlayMarkPool m_velocityMarkPool;
    COverlayMarkPool m_tempoMarkPool;
    CInstrumentTable m_instrumentTable;
    CETextStyleMgr m_textStyles;
    CDrumTrackSettings m_drumTrack;
    int32_t m_drumPan = 64;
    int32_t m_drumVolume = 100;
    std::array<int32_t, kVolumeCount> m_leftVolumes;
    std::array<int32_t, kVolumeCount> m_rightVolumes;
    CPart* m_drumPart = nullptr;
    int32_t m_storedDrumPartId = 0;
    std::vector<std::unique_ptr<CPart>> m_parts;
    int32_t m_layoutGeneration = 1;
    std::vector<CScorePage*> m_pageList;
    int32_t m_viewArrangement = 1;
    int32_t m_tempoUnit = 4;
    int32_t m_tempoDots = 0;
    int32_t m_tempoRate = 100;
    std::string m_title;
    std::string m_composer;
    bool m_recognisedLayout = false;
    // Whether some column asked to be respaced since the requests were last dropped.
    bool m_respaceRequested = false;
    bool m_autoSpacing = true;
};
