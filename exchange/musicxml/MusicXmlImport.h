#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange/musicxml/XmlDocument.h"

class CBeamChunkData;
class CDurationChunk;
class CMeasure;
class CNoteChunk;
class COperationTransaction;
class CPart;
class CProgressDlg;
class CScore;
class CSlurChunkData;
class CStaff;
class CStemChunk;
class CSystem;
class CTupletChunkData;
class CVerticalEventChunk;

// What the importer knows of one MusicXML "score-part": its id and name, the sound of its score
// instruments, and the staves of the score part that it became (its staff slots).
class CMusicXmlPartInfo {
public:
    // A score instrument's sound, from its "score-instrument" and "midi-instrument" elements.
    struct SMidiRecord {
        std::string name;
        int32_t channel = 0;  // 0..15
        int32_t program = 0;  // 0..127
        int32_t volume = 100; // 0..127
        int32_t pan = 64;     // 0..127
    };

    std::string id;
    std::string name;
    // Score-instrument id to its "midi-unpitched" number (1-based, as the file gives it).
    std::map<std::string, int32_t> unpitched;
    // Score-instrument id to its sound, in id order.
    std::map<std::string, SMidiRecord> midi;
    // The staves of the slots, slot 0 first; not owned.
    std::vector<CStaff*> slots;
    // Per slot, the voices (0..3) that a note has given an instrument of its own.
    std::vector<std::array<bool, 4>> voiceHasInstrument;
};

// Reads a MusicXML score-partwise file (plain, or compressed as ".mxl") into a new part of the score of a
// document being opened. The file is parsed into an XML document tree first; then every MusicXML part
// becomes one or more staves of the one new score part, and every measure index one column shared by all
// staves. All changes go through the one transaction, in one group without history.
//
// Defined in MusicXmlImport.cpp (the driver: part list, staff slots, columns, measures, positions, MIDI
// instruments, finishing), MusicXmlImportNotes.cpp ("note", "backup", "forward") and
// MusicXmlImportAttributes.cpp ("attributes", "direction", "barline", "print").
class CMusicXmlImport {
public:
    // The progress dialog may be null (tests, tools).
    CMusicXmlImport(CScore* score, CProgressDlg* progress);
    ~CMusicXmlImport();
    CMusicXmlImport(const CMusicXmlImport&) = delete;
    CMusicXmlImport& operator=(const CMusicXmlImport&) = delete;

    // True when the file was a score-partwise document and its parts were read. On false, GetMessage holds
    // the user's text (a parse failure with its line, a root that is not "score-partwise", a damaged
    // archive); the importer shows nothing itself.
    bool Import(COperationTransaction* transaction, const std::filesystem::path& path);
    const std::string& GetMessage() const { return m_message; }

    // The new score part, null before it is made.
    CPart* GetPart() const { return m_part; }

    // The position step of a measure: 32768 / (beats × divisions × 4 / beatType) in integer arithmetic,
    // 8 while the beat type is 0, and previous when the measure length in divisions would be 0. It is 0
    // when the measure is longer than 32768 divisions; positions are then scaled by the measure length.
    static int32_t ComputeStep(int32_t beats, int32_t beatType, int32_t divisions, int32_t previous);

    // Staff slots are capped at this many.
    static constexpr int32_t kMaxStaffSlots = 100;

private:
    // The importer's tests reach its state and its topic functions through it.
    friend class CMusicXmlImportTestAccess;

    // ---- Driver (MusicXmlImport.cpp) ---------------------------------------------------------------------
    // Import's work inside the open group: parse, check the root, build the part, finish the score.
    bool ReadFile(const std::filesystem::path& path);
    void CreatePart();
    void ImportScore(const CQLXmlElement* root);
    void ImportPartList(const CQLXmlElement* partList);
    void ImportScorePart(const CQLXmlElement* scorePart);
    // A "score-instrument" gives its id a sound record; a "midi-instrument" fills in the record of its id.
    void ImportScoreInstrument(CMusicXmlPartInfo& info, const CQLXmlElement* instrument);
    void ImportMidiInstrument(CMusicXmlPartInfo& info, const CQLXmlElement* instrument);
    // Empties the document's MIDI instrument list: the imported staves' voices get new instruments.
    void ClearInstrumentList();
    // The staff of slot i of the part info, creating the slots up to i first; null past kMaxStaffSlots.
    CStaff* GetStaffSlot(CMusicXmlPartInfo& info, int32_t i);
    void ImportPart(const CQLXmlElement* part);
    // The column of the measure index, appended (with its missing measures) when it does not exist yet.
    CSystem* GetColumn(int32_t measureIndex);
    void ImportMeasure(const CQLXmlElement* measure, int32_t measureIndex);
    // The current staff-line count goes to the current part's measures of the current column.
    void ApplyLineCount();
    void ApplyMidiInstrument(CStaff* staff, int32_t voice, const CMusicXmlPartInfo::SMidiRecord& record);
    void FinishScore();

    // The part info being read (null outside a "part").
    CMusicXmlPartInfo* CurrentPartInfo();
    // The measure of the staff in the current column.
    CMeasure* MeasureOf(CStaff* staff) const;
    // Recomputes the position step (and the measure length) from divisions, beats and beat type.
    void RecomputeStep();
    // The position p (in divisions) scaled to the measure's 0..32768 range: p × step, or, when the step is
    // 0, p × 32768 / measure length in 64 bits.
    int64_t ScaledPosition(int64_t p) const;
    // ScaledPosition(p + 1) + offset, clamped to 0..32767: with offset −1 the fraction of a note at p.
    int32_t PositionFraction(int64_t p, int32_t offset = -1) const;

    // ---- Notes (MusicXmlImportNotes.cpp) -----------------------------------------------------------------
    struct SNoteRecord;
    void ImportNote(const CQLXmlElement* note);
    void ImportBackup(const CQLXmlElement* backup);
    void ImportForward(const CQLXmlElement* forward);
    // Declarations the note import adds go here.
    // Reads the children of a "note" into the record; beams wait until the note's staff is known.
    void ReadNoteChildren(const CQLXmlElement* note, SNoteRecord& record);
    // A "beam" element: hook sides for numbers other than 1, the beam table for number 1.
    void ReadBeam(const CQLXmlElement* beam, SNoteRecord& record, CStaff* staff);
    // A "notations" element: tuplet, slurs, dynamics, string and fret, articulations.
    static void ReadNotations(const CQLXmlElement* notations, SNoteRecord& record);
    // The non-grace event of the measure at the fraction, inserted when there is none.
    CVerticalEventChunk* FindOrInsertMainEvent(CMeasure* measure, int32_t fraction);
    // A new chord (tablature chord on a tablature staff) in the slot, with its stem, articulations, dots,
    // hook side and beam; null when the event refused it.
    CDurationChunk* CreateChord(const SNoteRecord& record, CVerticalEventChunk* event, int32_t slot,
                                bool tablature);
    // The head of a chord on a staff with notes (not tablature): position word, drum kit, instrument and
    // accidentals.
    CNoteChunk* AddNoteHead(const SNoteRecord& record, CStemChunk* chord, int32_t selector);
    void ApplyTies(const SNoteRecord& record, CNoteChunk* note);
    void ApplySlurs(const SNoteRecord& record, CDurationChunk* chord);
    void ApplyTuplet(const SNoteRecord& record, CVerticalEventChunk* event, int32_t voice);
    // The slot index of the staff in the part info, -1 when it is none of its slots.
    static int32_t SlotOf(const CMusicXmlPartInfo& info, const CStaff* staff);
    // (end of note import declarations)

    // ---- Attributes, directions, barlines (MusicXmlImportAttributes.cpp) ---------------------------------
    void ImportAttributes(const CQLXmlElement* attributes);
    void ImportDirection(const CQLXmlElement* direction);
    void ImportBarline(const CQLXmlElement* barline);
    void ImportPrint(const CQLXmlElement* print);
    // The dynamics symbols of a "dynamics" element at a fraction of the measure (directions and notations).
    void InsertDynamics(CMeasure* measure, const CQLXmlElement* dynamics, int32_t fraction);
    // Declarations the attributes import adds go here.
    // Children of "attributes".
    void ImportKey(const CQLXmlElement* key);
    void ImportTime(const CQLXmlElement* time);
    void ImportStaves(const CQLXmlElement* staves);
    void ImportClef(const CQLXmlElement* clef);
    void ImportStaffDetails(const CQLXmlElement* details);
    void ImportTranspose(const CQLXmlElement* transpose);
    // Gives the measure a key signature that starts there (changing one that starts there already).
    void SetMeasureKey(CMeasure* measure, int32_t count, uint8_t kind);
    // Direction types in the staff's measure of the column; voice is a voice slot, or -1 for none.
    void ImportWedge(const CQLXmlElement* wedge, CMeasure* measure, int32_t voice);
    void ImportPedal(const CQLXmlElement* pedal, CMeasure* measure);
    // (end of attributes import declarations)

    // An open slur of numbers 1..6 (notes) or an open wedge (directions).
    struct SOpenSlur {
        CMeasure* measure = nullptr; // null: not open
        int32_t fraction = 0;
        int32_t voice = 0;
        int32_t placement = 0; // 0 none, 1 above, 2 below
    };
    struct SOpenWedge {
        CMeasure* measure = nullptr; // null: not open
        int32_t fraction = 0;
        int32_t kind = 0; // 1 crescendo, 2 diminuendo
    };

    CScore* m_score;
    CProgressDlg* m_progress;
    COperationTransaction* m_transaction = nullptr;
    CPart* m_part = nullptr;
    CQLXmlDocument m_document;
    std::string m_message;

    std::vector<CSlurChunkData*> m_slurs; // created so far, for the finishing pass
    std::vector<CNoteChunk*> m_tieStarts; // notes waiting for the end of their tie
    int32_t m_graceCount = 0;             // grace notes since the last main note
    std::array<SOpenSlur, 6> m_openSlurs{};
    std::array<SOpenWedge, 6> m_openWedges{};

    std::vector<std::unique_ptr<CMusicXmlPartInfo>> m_partInfos;
    int32_t m_currentPart = -1;

    // The current measure attributes.
    int32_t m_divisions = 4;
    int32_t m_step = 8;
    int32_t m_beats = 0;
    int32_t m_beatType = 0;
    int64_t m_measureLength = 0; // beats × divisions × 4 / beat type, 0 while unknown
    bool m_staffVisible = true;
    int32_t m_lineCount = 5;

    std::map<int32_t, CBeamChunkData*> m_beams;     // open beam per grace × 100 + voice number
    std::map<int32_t, CTupletChunkData*> m_tuplets; // open tuplet per tuplet number
    bool m_firstStaffFree = false;                  // the part's first staff is not yet a slot

    // The measure being read.
    CSystem* m_column = nullptr;
    int32_t m_columnIndex = -1;
    int64_t m_position = 0;                    // p, in divisions
    CDurationChunk* m_previousChord = nullptr; // the last chord (or tablature chord) made in the measure
};
