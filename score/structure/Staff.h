#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "score/model/DocumentContext.h"
#include "score/model/DrumKitTable.h"
#include "score/model/RemovedObjectList.h"
#include "score/model/ScoreObject.h"
#include "score/structure/SelectionActions.h"

class CTupletChunkData;
class CDocumentContext;
class CInstrumentTable;
class CMidiTrack;
class CProgressDlg;
class CNoteChunk;
class CStemChunk;
class CDurationChunk;
class CLongChunkData;
class CMeasure;
class CMeasureChunk;
class CMidiInstrument;
class CMidiInstrumentList;
class COperationTransaction;
class CPasteAssociationsMap;
class CPart;
class CSystemManager;
class CVerticalEventChunk;
class CZudWriter;
struct tagPasteOptions;

// One row of a part's grid: one staff of the printed score, running through every system of the part. The
// staff keeps, for every system, a link to its measure there (the systems own the measures), and carries what
// applies to the whole row: its name and abbreviation, the instrument entry it uses, the bracket, brace and
// barline grouping with its neighbours, whether it is an ossia staff, the instruments of its four voices and
// its drum kits.
class CStaff : public CScoreObject {
public:
    // Group flags: three groups (barline group, bracket, brace) of member, start and end bits.
    enum GroupFlags : uint32_t {
        GroupBarline = 0x001,
        GroupBarlineStart = 0x002,
        GroupBarlineEnd = 0x004,
        GroupBracket = 0x010,
        GroupBracketStart = 0x020,
        GroupBracketEnd = 0x040,
        GroupBrace = 0x100,
        GroupBraceStart = 0x200,
        GroupBraceEnd = 0x400,
        GroupDefault = 0x007
    };
    static constexpr int kVoiceCount = 4;
    // Record gates: the voice records, their volume/pan/mute/solo fields, their presence byte, the drum kits.
    static constexpr uint16_t kFirstVersionWithVoices = 521;
    static constexpr uint16_t kFirstVersionWithVoiceMix = 527;
    static constexpr uint16_t kFirstVersionWithPresenceByte = 530;
    static constexpr uint16_t kFirstVersionWithDrumKits = 576;
    // Entries an instrument table can hold: a stored instrument index is below it.
    static constexpr int32_t kMaxInstrumentEntries = 256;
    // Output devices a voice can name (seven bits of a device command word).
    static constexpr int32_t kMaxDevices = 128;
    // String-table ids of the ossia staves' names.
    static constexpr uint32_t kTextOssiaTop = 63038;
    static constexpr uint32_t kTextOssiaBottom = 63039;

    explicit CStaff(int32_t id);
    // Clears every measure's link to this staff (the measures live on with their systems), unlinks the voice
    // instruments and deletes those that belong to no instrument list.
    ~CStaff() override;

    // ---- Structure
    // ------------------------------------------------------------------------------------------ Places the
    // staff in a grid: stores the manager and the row index, sizes the measure vector to one empty slot per
    // system, and creates its four voice instruments.
    void Initialize(CSystemManager* manager, int row, int systemCount);
    CSystemManager* GetSystemManager() const { return m_systemManager; }
    void SetSystemManager(CSystemManager* manager) { m_systemManager = manager; }
    // The part that owns the staff (through the system manager), or null.
    CPart* GetPart() const;
    // The row index asked of the system manager; CSystemManager::NotFound when the staff is in no grid.
    int GetIndex() const;
    // -1 for an ossia staff, else the index among the regular staves.
    int GetRegularIndex() const;
    // The stored row index, kept equal to the real position by the system manager.
    int GetRowIndex() const { return m_rowIndex; }
    void SetRowIndex(int row) { m_rowIndex = row; }
    // The staff below / above in the part, or null.
    CStaff* GetNext() const;
    CStaff* GetPrev() const;
    // The document's object-id counter, or null outside a document.
    ObjectIdCounter* GetIdCounter() const;

    // 0 regular staff, 1 ossia staff above its regular staff, 2 ossia staff below it.
    int32_t GetOssiaKind() const { return m_ossiaKind; }
    void SetOssiaKind(int32_t kind) { m_ossiaKind = kind; }
    // -1 for an ossia staff; else the length of the run of kind-1 staves directly above / kind-2 staves
    // directly below.
    int CountOssiaAbove() const;
    int CountOssiaBelow() const;
    // Ossia staff i above (0 = the topmost) / below; null for an ossia staff or when there is none.
    CStaff* GetOssiaAbove(int i) const;
    CStaff* GetOssiaBelow(int i) const;

    // ---- Measures
    // ------------------------------------------------------------------------------------------- Slot i is
    // this staff's measure in system i (null while empty).
    int GetMeasureCount() const { return int(m_measures.size()); }
    CMeasure* GetMeasure(int i) const;
    // The slot that holds the measure (tried first at the column index of the measure's system), or -1.
    int IndexOfMeasure(const CMeasure* measure) const;
    // The measure of the staff with that persistent id, or null.
    CMeasure* FindMeasure(int32_t id) const;
    // The measure after the given one (the first when null); null after the last.
    CMeasure* GetNextMeasure(const CMeasure* measure) const;
    CMeasure* GetFirstVisibleMeasure() const;
    // Stores the measure in slot i (growing the vector when needed) and makes this staff the measure's staff.
    void SetMeasure(int i, CMeasure* measure);
    // Makes this staff the measure's staff and inserts it at slot i (clamped to 0 .. count); later slots move
    // one place towards the end.
    void InsertMeasureAt(int i, CMeasure* measure);
    // Returns the measure of slot i and empties the slot; unless keepSlot, the vector is then compacted by
    // dropping every empty slot. Null for an index out of range.
    CMeasure* RemoveMeasureAt(int i, bool keepSlot);
    // Drops slot i itself (a column leaving the grid): later slots move one place towards the front.
    CMeasure* RemoveMeasureSlot(int i);
    // Appends the other staff's measure slots to this staff's (they become this staff's measures) and empties
    // the other's.
    void AppendFrom(CStaff* other);
    // Sizes the vector to the grid's system count and places a new measure (next id of the document's
    // counter) in every empty slot.
    void FillMissingMeasures();

    // ---- Names
    // ---------------------------------------------------------------------------------------------- "Ossia
    // (top)" / "Ossia (bottom)" for ossia staves, else the own name (empty when it has none).
    std::string GetName() const;
    // Empty for an ossia staff, else the own abbreviation.
    std::string GetAbbreviation() const;
    const std::string& GetOwnName() const { return m_name; }
    const std::string& GetOwnAbbreviation() const { return m_abbreviation; }
    // Store the own texts directly (no undo).
    void SetNameText(const std::string& name) { m_name = name; }
    void SetAbbreviationText(const std::string& abbreviation) { m_abbreviation = abbreviation; }
    // The entry of the score's instrument table the staff uses.
    int32_t GetInstrumentIndex() const { return m_instrumentIndex; }
    // Stores the entry index directly; an index outside the range a table can hold is ignored.
    void SetInstrumentIndex(int32_t index);

    // ---- Voices
    // --------------------------------------------------------------------------------------------- Voice i's
    // instrument (0..3), created and linked on first use; null for another index.
    CMidiInstrument* GetVoiceInstrument(int i, CDocumentContext* document);
    // Voice i's instrument as it stands (no creation).
    CMidiInstrument* GetVoiceInstrumentSlot(int i) const;
    // A new instrument for voice i, linked to it: from the given document's instrument list, else from the
    // staff's own document's, else a free-standing one that the staff keeps.
    CMidiInstrument* CreateVoiceInstrument(CDocumentContext* document, int i);
    // Links the instrument and voice i both ways; the same instrument again changes nothing. Null empties the
    // slot.
    void SetVoiceInstrument(CMidiInstrument* instrument, int i);
    // Voice i's instrument has no program of its own (the instrument entry decides).
    bool VoiceFollowsEntry(int i);
    // Stores the program byte of voice i's instrument (no undo).
    void SetVoiceProgramValue(int i, uint8_t program);
    // Hands free-standing voice instruments to the document's instrument list (nothing outside a document).
    void RegisterVoiceInstruments();

    // ---- Grouping and kind
    // ----------------------------------------------------------------------------------
    uint32_t GetGroupFlags() const { return m_groupFlags; }
    void SetGroupFlags(uint32_t flags) { m_groupFlags = flags; }
    // The group flags with undo (StaffProperties.cpp).
    void SetBracketFlags(COperationTransaction* transaction, uint32_t flags);
    // Whether the other staff lies in the same brace as this one.
    bool IsInSameBrace(const CStaff* other) const;
    // The first measure's start clef is a percussion (10) / tablature (11) clef.
    bool IsPercussion() const;
    bool IsTablature() const;
    // Every measure holds nothing but clefs, MIDI meta events and spanning-symbol markers and pieces.
    bool IsEmpty() const;
    // Any measure holds a chunk of the tag (any chunk for 0).
    bool ContainsChunkTag(uint32_t tag) const;
    bool HasVisibleMeasure() const;
    bool HasLaidOutMeasure() const;

    // ---- Drum kits
    // ------------------------------------------------------------------------------------------
    CDrumKitTable& GetDrumKits() { return m_drumKits; }
    const CDrumKitTable& GetDrumKits() const { return m_drumKits; }
    // Replaces the drum kits, recorded in its own undo group "Change Drum Set" (StaffProperties.cpp).
    static constexpr uint32_t kTextChangeDrumSet = 44160;
    void SetDrumSet(COperationTransaction* transaction, const CDrumKitTable& table);

    // ---- Chunks across the staff's measures
    // ----------------------------------------------------------------- The next chunk of the tag after c
    // (from the first measure when c is null), continuing into the following measures; null at the end.
    CMeasureChunk* FindNextChunk(const CMeasureChunk* chunk, uint32_t tag) const;
    CMeasureChunk* FindNextVertical(const CMeasureChunk* chunk) const;
    // The previous vertical event before c, going back through the earlier measures.
    CMeasureChunk* FindPrevVertical(const CMeasureChunk* chunk) const;
    // The next / previous vertical event that is not a grace event, across the measures.
    CVerticalEventChunk* FindNextMainVertical(const CMeasureChunk* chunk) const;
    CVerticalEventChunk* FindPrevMainVertical(const CMeasureChunk* chunk) const;
    // The next chord or rest after the duration chunk (from the start when null), in any voice / in the
    // voice, continuing into the following measures.
    CDurationChunk* FindNextDurationChunk(const CDurationChunk* chunk) const;
    CDurationChunk* FindNextDurationChunkInVoice(const CDurationChunk* chunk, int voice) const;
    // The nearest chunk of the voice before the duration chunk, going back through the earlier measures.
    CDurationChunk* FindPrevVoiceChunk(const CDurationChunk* chunk, int voice) const;
    // Any measure has a vertical event with a chunk in the voice.
    bool UsesVoice(int voice) const;
    // The least common multiple of the measures' divisions (CMeasure::GetDivisions): the parts per quarter
    // note that every chunk of the staff needs to be written exactly. 1 for a staff without chunks.
    int64_t CommonTimeMultiple() const;
    // Marks every MIDI key that a note head of any measure plays.
    void MarkUsedKeys(uint8_t (&table)[128]) const;

    // ---- Links kept across the row
    // ------------------------------------------------------------------------- With the auto-relink flag:
    // every measure takes the clef carried from the measure before (or its own at its start) as start clef
    // and its last clef (or the carried one) as end clef.
    void RelinkClefs();
    // The two halves of RelinkClefs, which run whatever the flag: every measure drops its start and end
    // clefs; then, carrying the clef in force, every measure takes its start and end clefs.
    void ClearClefLinks();
    void ChainClefLinks();
    void EnableAutoRelink();
    void DisableAutoRelink() { m_autoRelink = false; }
    bool IsAutoRelink() const { return m_autoRelink; }
    // Chains the key signatures of the row and gives every measure the key in force; a measure before the
    // row's first key links none.
    void LinkKeySignatures();
    // LinkKeySignatures and then RelinkClefs, with every measure's pitch context computed once.
    void LinkKeysAndClefs();
    // The dynamics in force: every measure drops its start and end dynamics (ClearDynamicsLinks); then,
    // walking in order and carrying the mark in force, each measure takes the carried mark as start dynamics,
    // passes it to its vertical events and hands on its last mark, or the carried one (ChainDynamicsLinks).
    void RelinkDynamics();
    void ClearDynamicsLinks();
    void ChainDynamicsLinks();
    // Every dynamics mark of the kind takes the volume, with undo.
    void SetDynamicsVolume(COperationTransaction* transaction, int32_t volume, int32_t kind);
    // Every tempo word of the kind takes the beats per minute, with undo.
    void SetTempoSymbolTempo(COperationTransaction* transaction, int32_t tempo, int32_t kind);
    // Every pedal mark brings its visiting copies up to date.
    void UpdatePedals();

    // ---- Spanning symbols
    // The data objects of the spanning symbols that belong to the staff, in the order they were added; the
    // staff owns them.
    int GetLongChunkCount() const { return int(m_longChunks.size()); }
    CLongChunkData* GetLongChunk(int i) const;
    // Takes a data object that no staff holds into the list (the staff owns it from then on) and becomes its
    // staff. One that a staff holds already is left where it is (CLongChunkData::SetStaff moves it).
    void AddLongChunkData(CLongChunkData* data);
    // Takes the data object out of the list and hands it to the caller; null when the staff does not hold it.
    std::unique_ptr<CLongChunkData> RemoveLongChunkData(CLongChunkData* data);
    // The place of a data object in the list (the order in which the staff saves them); -1 when not held.
    int IndexOfLongChunkData(const CLongChunkData* data) const;
    // Moves a held data object to that place of the list (clamped to the list); others keep their order.
    void MoveLongChunkData(const CLongChunkData* data, int index);
    // The data object with that persistent id, or null.
    CLongChunkData* FindLongChunkData(int32_t id) const;
    // Every spanning symbol rebuilds its pieces (and with them what it collects between its markers); then
    // the staff's MIDI track applies its queued changes, note groups included.
    void RefreshLongChunks();
    // Every spanning symbol rebuilds its playback group's member notes.
    void UpdateLongChunkPlayback();
    // Every spanning symbol drops its transient highlight.
    void ClearLongChunkHighlights();
    // Every chord of the staff whose beam holds at most one chord is released from it, with undo.
    void ReleaseSingleChordBeams(COperationTransaction* transaction);
    // Every spanning symbol rebuilds its pieces; those no longer valid delete themselves, with undo.
    void RebuildSpanningSymbols(COperationTransaction* transaction);
    // Every trill takes the permutation level, with undo.
    void SetTrillValue(COperationTransaction* transaction, int32_t value);

    // ---- Batch edits of symbols (StaffBatchEdits.cpp)
    // Every tuplet of the ratio actual:normal takes that ratio again with the text, with undo.
    void SetTupletText(COperationTransaction* transaction, int32_t actual, int32_t normal,
                       const std::string& text);
    // Every hairpin ('dyn-') / written crescendo ('cre-') of the kind (1 louder, 2 softer; any other kind
    // changes nothing) takes the velocity range, with undo.
    void SetHairpinVelocities(COperationTransaction* transaction, int32_t begin, int32_t end, int32_t kind);
    void SetCrescendoVelocities(COperationTransaction* transaction, int32_t begin, int32_t end, int32_t kind);
    // Every slur takes the playback extension value and flag, with undo.
    void SetSlurExtension(COperationTransaction* transaction, int32_t value, bool on);
    // Every note of the staff like the model note (its position word, accidental flags and MIDI pitch, in a
    // chord of the same note value, dots and beamed state) takes the head shape, with undo.
    void SetSimilarNoteHeads(COperationTransaction* transaction, const CNoteChunk* note, int32_t shape);
    // Every tempo-change line of the kind takes the tempo range, with undo.
    void SetAccelerandoTempi(COperationTransaction* transaction, int32_t begin, int32_t end, int32_t kind);
    // Every spanning symbol, on a copy of the list, moves to the staff of its ends (after the staves of the
    // part were re-linked).
    void MoveLongChunksToEndsStaff(COperationTransaction* transaction);
    // The tuplets that follow the given one on the staff (in measure order, then in chunk order) take the
    // hidden state when they have its ratio, with undo; the given tuplet is left as it is. The walk stops at
    // the first following tuplet that lies neither in the measure of the last changed tuplet (at first the
    // given one's) nor in the measure after it.
    void SetTupletsHidden(COperationTransaction* transaction, const CTupletChunkData* from, bool hidden);
    // Puts a tuplet of actual:normal with the text over every beam of one measure whose symbols, with the
    // rests directly before and after it that the pattern asks for, read as the pattern (a symbol-group
    // code, score/model/SymbolGroupCode.h). Beams already in a tuplet are left alone. Then the staff's
    // spanning symbols are refreshed. Returns the number of tuplets made.
    int CreateTupletsForBeams(COperationTransaction* transaction, const std::string& pattern, int32_t actual,
                              int32_t normal, const std::string& text);
    // Every spanning symbol, on a copy of the list, that is no longer valid deletes itself with undo.
    void RemoveInvalidLongChunks(COperationTransaction* transaction);
    // Every arpeggio of a vertical event takes the property value (its roll length), with undo.
    void SetArpeggioProperty(COperationTransaction* transaction, uint8_t value);
    // In the group "Change controller value", one nested group of that label per voice: a pan controller
    // (10) of value (pan & 0x7F) << 7 for each voice 0..3 at the start of the first measure. Nothing without
    // a measure or a transaction.
    void SetPanAllVoices(COperationTransaction* transaction, int32_t pan);
    // The measures from first to last (null: the staff's first / last measure) run the action with the index.
    // Nothing when either measure is not on this staff or first comes after last.
    void ApplyToVerticalsInRange(const TMeasureAction& action, const CMeasure* first, const CMeasure* last,
                                 int32_t index);

    // ---- Selection edits (StaffSelection.cpp)
    // Every selected chord ('stem') resets its stem with undo; when any did, the voices are reordered from
    // the first measure on. True when any chord was reset.
    bool ResetSelectedStems(COperationTransaction* transaction);
    // Every selected chord ('stem'), measure by measure, event by event and slot by slot, runs the action.
    void UpdateSelectedChords(COperationTransaction* transaction, const TChordAction& action);
    // Every selected duration chunk lets go of its permanent voice, with undo.
    void ClearSelectedPermanentVoices(COperationTransaction* transaction);
    // Every selected vertical event runs the action / the selected chords of every selected vertical event
    // run it. Nothing without an action.
    void ProcessSelectedVerticals(COperationTransaction* transaction, const TVerticalAction& action);
    void ProcessSelectedChords(COperationTransaction* transaction, const TChordAction& action);
    // The same walk as ProcessSelectedChords, for the caller's parameter reset / change of the chords.
    void ResetSelectedChords(COperationTransaction* transaction, const TChordAction& action);
    void ChangeSelectedChords(COperationTransaction* transaction, const TChordAction& action);
    // Every selected chord, as UpdateSelectedChords walks them, runs the caller's chord pass.
    void ApplyToSelectedChords(COperationTransaction* transaction, const TChordAction& action);
    // Every vertical event of the staff, measure by measure in list order, runs the caller's position update
    // / layout update (no transaction).
    void UpdateVerticalPositions(const TVerticalAction& action);
    void UpdateVerticalLayout(const TVerticalAction& action);
    // A new beam over the selected chords ('stem', 'tstm') shorter than a quarter, in the voice and with that
    // grace state, fitted to them; nothing when no chord qualifies.
    void BeamSelection(COperationTransaction* transaction, int voice, bool grace);
    // Every selected beamed chord leaves its beam with undo. True when every selected chord was beamed, all
    // by one beam (false without a selected chord).
    bool UnbeamSelection(COperationTransaction* transaction);
    // Every selected chord whose beam holds at most one chord leaves it, with undo.
    void ReleaseLonelyBeams(COperationTransaction* transaction);
    // Every spanning symbol rebuilds its pieces; those left without both anchors delete themselves with
    // undo; then the MIDI track applies its changes.
    void RemoveIncompleteLongChunks(COperationTransaction* transaction);

    // ---- Structure edits (StaffEdits.cpp)
    static constexpr uint32_t kTextDeleteStaff = 44004;
    // In the group "Delete staff": a regular staff first deletes its ossia staves; then its spanning symbols
    // and measures are deleted, the emptied row leaves the grid (RemoveEmptiedRow) and the part renormalises
    // its grouping. False, with nothing recorded, for the part's last regular staff.
    bool Delete(COperationTransaction* transaction);
    // Records, each with its current value, what a staff re-created under its id does not get by itself:
    // group flags, drum kits, names, instrument entry and every voice's program and settings. An edit that
    // records this before it removes the row gets the row back whole from undo. Nothing unless the
    // transaction records history.
    void RecordRowValues(COperationTransaction* transaction);
    // The row, whose measures are gone, leaves the grid: with a recording transaction RecordRowValues and
    // then COpStaffDel, else directly. False when the operation failed.
    bool RemoveEmptiedRow(COperationTransaction* transaction);
    // Pastes this staff (of the clipboard) into the target staff from column systemIndex on: a missing
    // column there is inserted first. Unless contentOnly, the left barline's settings and every measure
    // follow, column by column (a missing or zero-width column is inserted with the source column's width and
    // properties), each with its column's time signature, property 0 and right barline. Then the spanning
    // symbols are pasted and the voice instruments take this staff's settings; unless contentOnly the target
    // takes the group flags, instrument index and names. The paste map learns the target staff. Options and
    // progress may be null.
    void PasteStaff(CStaff* target, COperationTransaction* transaction, CPasteAssociationsMap& idMap,
                    const tagPasteOptions* options, CProgressDlg* progress, int systemIndex, int32_t offset,
                    bool contentOnly);
    // Every spanning symbol of the staff deletes itself with undo; then the part lays out again.
    void DeleteLongChunks(COperationTransaction* transaction);
    // Every measure deletes itself with undo, the last first.
    void ClearMeasures(COperationTransaction* transaction);

    // ---- Names, entry and voices with undo (StaffNames.cpp)
    // The score's instrument table, or null without a system manager or a score.
    CInstrumentTable* GetInstrumentTable() const;
    // Stores the entry index directly when the score's table has that entry; nothing without a table.
    void SetTemplateValue(int32_t index);
    // Records the own name and abbreviation; a text equal to the instrument entry's is stored empty, so that
    // the staff goes on following its entry. Then the track-name event follows the name.
    void SetNames(COperationTransaction* transaction, const std::string& name,
                  const std::string& abbreviation);
    // Records the instrument entry (stored directly without a history), then the track-name event follows.
    void SetTemplate(COperationTransaction* transaction, int32_t index);
    // Records voice's program; the entry's own program is recorded as 255 (follow the entry).
    void ChangeVoiceProgram(COperationTransaction* transaction, int voice, uint8_t program);
    // The General MIDI program voice (0..3) plays: its instrument's, else the instrument entry's; 0 for
    // another voice (SystemManagerStaves.cpp).
    uint8_t GetVoiceProgram(int voice) const;
    // The name of the program voice (0..3) plays (GetVoiceProgram) in the score's instrument-name set; empty
    // when the voice follows the entry and the staff has no instrument table to ask.
    std::string GetVoiceInstrumentName(int voice) const;
    // The MIDI track that plays the staff, or null.
    CMidiTrack* GetMidiTrack() const;
    // The first MIDI meta event of type 3 (the track name) in the staff's measures, or null.
    CMeasureChunk* FindTrackNameEvent() const;
    // Keeps the track-name event equal to the staff's name (an ossia staff keeps none).
    void SyncTrackNameEvent(COperationTransaction* transaction);

    // ---- Notation kind, clefs and keys (StaffConversions.cpp)
    // Undo label of the conversions.
    static constexpr uint32_t kTextInsertClef = 44070;
    // Instrument entries of a converted tablature staff: six strings, any other count.
    static constexpr int32_t kEntrySixStringTab = 9;
    static constexpr int32_t kEntryOtherTab = 13;
    // In the group "Insert clef": five lines of the old staff's height, one treble clef (a bass clef for a
    // tablature staff of fewer than 6 lines) and the chords converted to standard notation.
    void ConvertTabToStandard(COperationTransaction* transaction, CProgressDlg* progress);
    // In the group "Insert clef": count lines of the old staff's height, a tablature clef tuned to the
    // pitches (the first for the highest string; none: the clef's default tuning), the chords converted, the
    // names and voice programs following the new tablature entry. Nothing (false) for fewer than 2 or more
    // than 32 strings.
    bool ConvertToTablature(COperationTransaction* transaction, int32_t count, const int32_t* pitches,
                            bool convertExisting, CProgressDlg* progress);
    // In the group "Insert clef": a percussion clef instead of every clef and key signature; nothing for a
    // percussion staff.
    void MakePercussion(COperationTransaction* transaction, CProgressDlg* progress);
    // Every measure deletes its clefs over its whole width, with undo (Including: also spanning-symbol
    // markers and free pieces there); every key signature a measure starts deletes itself with undo.
    void DeleteClefs(COperationTransaction* transaction);
    void DeleteClefsIncluding(COperationTransaction* transaction);
    void DeleteKeySignatures(COperationTransaction* transaction);
    // One key signature (the first visible measure's key, none when it has none) / one clef (of the first
    // visible measure's start kind, treble without one) at the start instead of all of them.
    void ResetKeySignatures(COperationTransaction* transaction);
    void ResetClefs(COperationTransaction* transaction, bool includeFlag);
    // A key signature that repeats the key in force before it deletes itself with undo; the keys are linked
    // again.
    void RemoveRedundantKeySignatures(COperationTransaction* transaction);
    // Inside an unlabelled group, a visible first measure without a start clef takes the start clef of the
    // first following measure that has one (unless hidden), and one without a key signature takes the key of
    // the first following measure that starts one, whose own key signature goes. Each search ends at an
    // empty slot or a visible measure. Nothing without a transaction.
    void MoveStartSymbolsToFirstMeasure(COperationTransaction* transaction);
    // When the first measure is hidden, it takes a copy of the clef and key signature in force at the first
    // shown measure, in an unlabelled group of its own; then the clefs and keys are linked again. Nothing
    // when the first measure is shown or no measure is (SystemManagerStaves.cpp).
    void CarryStartSymbols(COperationTransaction* transaction);
    // Clefs that repeat the clef in force deletes themselves with undo; the clefs are linked again.
    void RemoveRedundantClefs(COperationTransaction* transaction);
    // Every voice chunk refreshes the MIDI pitches of its notes.
    void RefreshVoiceChunks();
    // Every spanning symbol updates the extents of its pieces.
    void UpdateLongChunkExtents();
    // Every measure computes its event times.
    void ComputeEventTimes();

    // ---- Batch passes over the staff (StaffPasses.cpp)
    // Every chord ('stem') of every vertical event, measure by measure in list order, runs the action with
    // the transaction (the caller's recompute of a chord after recognition); nothing without an action.
    void RecomputeChords(COperationTransaction* transaction,
                         const std::function<void(CStemChunk&, COperationTransaction*)>& action = {});
    // The same walk for the caller's chord pass.
    void ApplyToChords(COperationTransaction* transaction, const TChordAction& action);
    // Every trill and tuplet collects its chords again.
    void UpdateTrillsAndTuplets();
    // After recognition: every tuplet keeps to the voice of the chords on its bracket's side and fits itself
    // to the beams it covers (CTupletChunkData::FitToBeams).
    void FitTupletsToVoicesAndBeams();
    // The spanning symbols move to the other staff, and slot by slot this staff's measures hand their chunks
    // to the other's.
    void MoveContentsTo(CStaff* other);
    // An ossia staff shows the measures that hold an ossia piece and empties (clefs stay) and hides the
    // others; true when any measure holds one. True at once for a regular staff.
    bool UpdateOssiaVisibility(COperationTransaction* transaction);
    // A regular staff first clears the ossia staves directly above and below it; then the spanning symbols
    // go and every measure is emptied and hidden, with undo.
    void Clear(COperationTransaction* transaction);
    // Ossia staff i above / below (a new one after the existing ones when i equals the count, taking the
    // model's distances); null for an ossia staff or past the count.
    CStaff* EnsureOssiaAbove(COperationTransaction* transaction, int i, const CStaff* model);
    CStaff* EnsureOssiaBelow(COperationTransaction* transaction, int i, const CStaff* model);
    // The system manager creates the missing measures of this staff's row in every system / the measure of
    // this row in one system, with undo (ids from the counter). Null when the system index is out of range.
    void FillRowFromSystem(COperationTransaction* transaction, ObjectIdCounter* counter);
    CMeasure* CreateCellAt(int systemIndex, COperationTransaction* transaction, ObjectIdCounter* counter);
    // Parameters 0, 1 and 2 of every measure, with undo.
    void SetDistances(COperationTransaction* transaction, int32_t above, int32_t below, int32_t lineSpacing);

    // ---- The per-measure family (StaffMeasures.cpp): one measure operation on every measure in order
    void HideAllMeasures(COperationTransaction* transaction);
    // Every measure with a selected vertical event splits (joins) its selected events, then reorders the
    // voices of its own events.
    void SplitSelectedVerticals(COperationTransaction* transaction);
    void JoinSelectedVerticals(COperationTransaction* transaction);
    void ShowAllMeasures(COperationTransaction* transaction);
    // Slots first..last: a hidden measure is shown and, with alsoFormat, takes a new measure's distances,
    // line spacing and lower level.
    void ShowMeasuresInRange(COperationTransaction* transaction, int first, int last, bool alsoFormat);
    // Slots first..last: a shown measure is hidden (its contents stay).
    void HideMeasuresInRange(COperationTransaction* transaction, int first, int last);
    // The measures from first to last (null: the staff's first / last measure) delete the chunks of the voice
    // (0..3) with undo, and the vertical events it leaves empty. Nothing when either measure is not on this
    // staff, when first comes after last or for another voice.
    void DeleteVoiceInRange(COperationTransaction* transaction, const CMeasure* first, const CMeasure* last,
                            int voice);
    // Format parameter 0 / 1 / 2 of every measure, stored directly (no undo).
    void SetTopDistanceAll(int32_t value);
    void SetBottomDistanceAll(int32_t value);
    void SetLineSpacingAll(int32_t value);
    // Slots first..last (within the staff): the line spacing / line count, base and hidden-line mask.
    void SetLineSpacingInRange(COperationTransaction* transaction, int32_t value, int first, int last);
    void SetLineFormatInRange(COperationTransaction* transaction, int first, int last, int32_t lineCount,
                              int32_t lineBase, int32_t hiddenLines);
    // The hidden measures before the first visible one take its distances and line spacing; nothing without
    // a visible measure or when its spacing is -1.
    void CopyLeadingFormat(COperationTransaction* transaction);
    void UpdatePitchContext();
    // With 0 < factor < 1; true when any measure changed.
    bool SpreadVelocities(COperationTransaction* transaction, double factor);
    bool ResetVelocities(COperationTransaction* transaction);
    bool SpreadTempoMarks(COperationTransaction* transaction, double factor);
    // The tempo marks that are not shown are deleted; true when any was.
    bool DeleteTempoMarks(COperationTransaction* transaction);
    void SetRestAndChordParam(COperationTransaction* transaction, int32_t index, int32_t value, bool chords,
                              bool rests);
    // The smallest pitch word among the chunks of the tag over the measures (0x7fffffff without any), and
    // setting them all to one pitch word.
    int32_t MinOverMeasures(uint32_t tag, bool selectedOnly) const;
    void ForEachMeasureHit(COperationTransaction* transaction, uint32_t tag, bool selectedOnly,
                           int32_t pitch);

    // ---- Removal without undo
    // ------------------------------------------------------------------------------- Every measure drops its
    // contents into the list and leaves the grid; the staff goes to the list and the system manager removes
    // and destroys it.
    void RemoveDirect(RemovedObjectList* removed);
    // RemoveDirect when the staff is empty; true when it was removed. The undoable form stays visible.
    using CScoreObject::RemoveIfEmpty;
    bool RemoveIfEmpty(RemovedObjectList* removed);

    // ---- Record
    // --------------------------------------------------------------------------------------------- The
    // 'staf' record. With columns, its measure list names only the measures of those columns.
    void Save(CZudWriter& writer, bool selectionOnly, const std::vector<int32_t>* columns = nullptr);
    // Three rows: 0 the part id, 1 the measure ids, 2 the spanning-symbol ids.
    void PrepareReferences();
    void SetPartIdRef(int32_t id);
    // Also appends an empty measure slot.
    void AddMeasureIdRef(int32_t id);
    void AddLongChunkIdRef(int32_t id);

    // ---- Score object behaviour
    // -----------------------------------------------------------------------------
    void SetInSelection(bool inSelection) override;
    bool UpdateInSelection() override;
    // Reads the 'staf' record body; indices, counts and voice values out of range read as their defaults.
    void Read(CZudReader& reader) override;
    // Takes its part's grid and its measures after loading.
    void ResolveReference(CScoreObject* object) override;
    // Repairs empty measure slots, registers the voice instruments, updates the pedal marks, relinks keys,
    // clefs and dynamics, and last brings the track-name event in line with the name: through the document's
    // edit when one is open on the staff's score (its undo takes the change back too), else directly.
    void Update() override;
    // Update without the passes over every measure's chunks that a settle runs again: the clefs with the
    // measures' pitch contexts, and the dynamics. A score load updates its staves with this before its
    // measures sort their chunks, and relinks every staff in its last step.
    void UpdateBeforeSettle();

private:
    CMidiInstrumentList* GetInstrumentList(CDocumentContext* document) const;
    // Forgets voice slot i: unlinks the instrument and deletes it when the staff owns it.
    void ReleaseVoice(int i);
    // Every chord (every selected one when asked) whose beam holds at most one chord leaves it, with undo.
    void ReleaseBeamsOfOneChord(COperationTransaction* transaction, bool selectedOnly);
    // The halves of LinkKeySignatures around the measures' pitch contexts: the key signatures chained along
    // the row, and the MIDI measures told to play the new pitches.
    void ChainKeySignatures();
    void ApplyPitchChangesToMidi();
    // Empty measure slots take this row's measure of their system, or a new one; a slot without a system is
    // dropped.
    void RepairMeasureSlots();

    bool m_autoRelink = true;
    CSystemManager* m_systemManager = nullptr;
    int m_rowIndex = 0;
    std::vector<CMeasure*> m_measures;
    // While references resolve: the slot after the measure taken last (ResolveReference).
    size_t m_nextMeasureSlot = 0;
    int32_t m_ossiaKind = 0;
    int32_t m_instrumentIndex = 0;
    std::string m_name;
    std::string m_abbreviation;
    uint32_t m_groupFlags = GroupDefault;
    std::array<CMidiInstrument*, kVoiceCount> m_voiceInstruments{};
    // Free-standing voice instruments of a staff outside any document, owned here.
    std::array<std::unique_ptr<CMidiInstrument>, kVoiceCount> m_ownInstruments;
    CDrumKitTable m_drumKits;
    std::vector<std::unique_ptr<CLongChunkData>> m_longChunks;
};
