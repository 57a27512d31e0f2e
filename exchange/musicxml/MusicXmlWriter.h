#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange/musicxml/SpanNumberTable.h"

class CBarlineChunk;
class CBeamChunkData;
class CDurationChunk;
class CLongChunkData;
class CLongPedalStepChunk;
class CMeasure;
class CMeasureChunk;
class CMidiInstrument;
class CNoteChunk;
class CPart;
class CProgressDlg;
class CRestChunk;
class CScore;
class CStaff;
class CStemChunk;
class CSystem;
class CTabulatureNoteChunk;
class CTabulatureStemChunk;
class CVerticalEventChunk;
class CXmlTextWriter;

// One MusicXML score part: a group of staves of the score's part that the file shows as one instrument.
struct tagXmlScorePart {
    std::vector<CStaff*> staves; // at least one, not owned
    std::string id;              // "P1", "P2", ... by position
    // Voice slots 0..3 that the first staff uses in any measure.
    std::vector<int> voicesUsed;
    // The score-instrument id declared for each voice slot of each staff (staff position × 4 + slot); a
    // voice whose sound assignment another voice declared first names that id.
    std::map<int, std::string> voiceInstrumentIds;
    // Percussion parts: the MIDI keys declared as instruments.
    std::array<bool, 128> declaredKeys{};
    bool percussion = false;
};

// Where the walk over one staff's measure stands when it meets a chunk that is not a vertical event: what a
// direction needs to find the time it belongs to.
struct tagXmlWalkPlace {
    const CMeasure* measure = nullptr;
    int chunkIndex = 0;           // the chunk being written, in the measure's list
    int64_t cursor = 0;           // the file's time position, in divisions
    int64_t measureDuration = 0;  // in divisions
    bool hasPrevious = false;     // a vertical event of the measure was written before the chunk
    int32_t previousPosition = 0; // its position fraction
    int64_t previousStart = 0;    // and the time the file gave it, in divisions
};

// Writes one part of a score as a MusicXML 2.0 score-partwise document. The writer walks the part's staves
// and systems directly, builds the whole document in memory and saves it in one piece (through a temporary
// file renamed over the target). It never changes the score; the constructor only refreshes the derived
// page layout that the print elements read.
//
// Values MusicXML cannot hold (an octave outside 0..9, divisions past 2^31 - 1, a text character XML
// excludes, ...) fail the part with a message naming the part and the measure, and no file is written.
//
// The methods live in four sources:
//   MusicXmlWriter.cpp            driver, header, divisions, score parts, part list, part element
//   MusicXmlWriterMeasures.cpp    measures, print, attributes, barlines, backup and forward
//   MusicXmlWriterNotes.cpp       notes, rests, durations, beams and lyrics
//   MusicXmlWriterNotations.cpp   notations of a note and the direction elements
class CMusicXmlWriter {
public:
    // The local date as year, month (1..12) and day; tests install their own.
    using DateSource = std::function<void(int& year, int& month, int& day)>;

    CMusicXmlWriter(CScore* score, std::filesystem::path path);
    ~CMusicXmlWriter();
    CMusicXmlWriter(const CMusicXmlWriter&) = delete;
    CMusicXmlWriter& operator=(const CMusicXmlWriter&) = delete;

    // Writes the file of the part with that index: to the chosen path for a score of one part, else to the
    // part's file name (GetPartPath). True when the file was saved; otherwise GetMessage says why.
    bool Write(CProgressDlg* progress, int partIndex);

    // The failure message of the last Write, empty after a success.
    const std::string& GetMessage() const { return m_message; }
    // The divisions per quarter note of the last Write.
    int64_t GetDivisions() const { return m_divisions; }
    // The document text of the last Write (also when it failed before saving).
    const std::string& GetDocumentText() const { return m_documentText; }

    void SetDateSource(DateSource source) { m_dateSource = std::move(source); }

    // The file of part index i in a score of several parts: "_part" and i + 1 go before the last "." of the
    // file name, or after the name when it has none. The folder is not touched.
    static std::filesystem::path GetPartPath(const std::filesystem::path& path, int partIndex);

    // Driver and part list (MusicXmlWriter.cpp).
    // Groups the part's staves into score parts: a staff joins the previous group when its bracket-group
    // flags have bit 0x100 and not bit 0x200; ossia staves never reach the file but their flags count.
    static std::vector<std::unique_ptr<tagXmlScorePart>> CollectScoreParts(const CPart& part);

    // Notes (MusicXmlWriterNotes.cpp).
    // The type name of a note-value code 1..9 ("breve" .. "128th"), null for other codes.
    static const char* NoteTypeName(int code);
    // The name of an accidental byte (bit 0x04, the parentheses, ignored), null when it names none.
    static const char* AccidentalName(uint8_t code);

private:
    // ---- MusicXmlWriter.cpp
    void WriteHeader(CXmlTextWriter& xml, const CPart& part);
    void WriteIdentification(CXmlTextWriter& xml);
    void WriteDefaults(CXmlTextWriter& xml, const CPart& part);
    void WritePartList(CXmlTextWriter& xml);
    void WriteVoiceInstruments(CXmlTextWriter& xml, tagXmlScorePart& scorePart);
    void WritePercussionInstruments(CXmlTextWriter& xml, tagXmlScorePart& scorePart);
    void WritePart(CXmlTextWriter& xml, tagXmlScorePart& scorePart);
    // Records the first failure: the message names the part and the measure number (none when 0).
    void Fail(const std::string& text, int32_t measureNumber = 0);
    bool CheckText(const std::string& text);

    // ---- MusicXmlWriterMeasures.cpp
    void WriteMeasure(CXmlTextWriter& xml, tagXmlScorePart& scorePart, int i);
    void WritePrint(CXmlTextWriter& xml, const CSystem& system, const tagXmlScorePart& scorePart);
    void WriteInitialAttributes(CXmlTextWriter& xml, tagXmlScorePart& scorePart);
    void WriteAttributeChanges(CXmlTextWriter& xml, tagXmlScorePart& scorePart, int i);
    void WriteKeys(CXmlTextWriter& xml, tagXmlScorePart& scorePart, int i);
    void WriteTime(CXmlTextWriter& xml, const CSystem& system);
    void WriteClef(CXmlTextWriter& xml, int32_t kind, bool hasClef, int number);
    void WriteStaffDetails(CXmlTextWriter& xml, const CMeasure& measure, int number);
    void WriteTranspose(CXmlTextWriter& xml, tagXmlScorePart& scorePart);
    void WriteMeasureStyleStart(CXmlTextWriter& xml, const CMeasure& measure, int number);
    void WriteMeasureRepeatEnds(CXmlTextWriter& xml, tagXmlScorePart& scorePart, int i);
    // One staff of one bar of a multi-measure rest column (the first and/or the last of its bars): a
    // whole-measure rest, and the column's other symbols once; the cursor ends at the bar's end.
    void WriteMultiRestStaff(CXmlTextWriter& xml, const CMeasure& measure, int staffIndex, int i,
                             int staffCount, bool first, bool last, int64_t measureDuration, int64_t& cursor);
    void WriteBarline(CXmlTextWriter& xml, const CBarlineChunk* barline, bool left);
    void WriteBackupForward(CXmlTextWriter& xml, int64_t amount);
    // Answers the time the event starts at, in divisions (the cursor for a grace event, which takes none).
    int64_t WriteVerticalEvent(CXmlTextWriter& xml, const CVerticalEventChunk& event, int64_t& cursor,
                               std::array<int64_t, 4>& voiceEnds, int staffIndex, int staffCount,
                               tagXmlScorePart& scorePart);
    // Writes a chord, tablature chord or rest of a voice slot; the number of notes written (-1 for a chunk of
    // another kind, which is passed over).
    int32_t WriteVoiceChunk(CXmlTextWriter& xml, const CDurationChunk& chunk, int staffIndex, int staffCount,
                            bool firstChunk, tagXmlScorePart& scorePart);
    void DispatchChunk(CXmlTextWriter& xml, const CMeasureChunk& chunk, int staffIndex, int i, int staffCount,
                       const tagXmlWalkPlace& place);
    // The time, in divisions, of a pedal mark or pedal-line step at the position: that of the vertical event
    // nearest to it, or the measure's end when that is nearer and no event follows.
    static int64_t GetPedalTime(const tagXmlWalkPlace& place, int32_t position);

    // ---- MusicXmlWriterNotes.cpp
    void WriteChord(CXmlTextWriter& xml, const CStemChunk& chord, int staffIndex, int staffCount,
                    bool firstChunk, tagXmlScorePart& scorePart);
    void WriteTabChord(CXmlTextWriter& xml, const CTabulatureStemChunk& chord, int staffIndex,
                       bool firstChunk);
    void WriteRest(CXmlTextWriter& xml, const CRestChunk& rest, int staffIndex, bool firstChunk);
    // Opens a <note> holding a whole-measure rest (rest, duration, voice, type, staff); the caller adds what
    // else the note carries and ends it.
    void StartWholeMeasureRest(CXmlTextWriter& xml, int64_t voice, int staffNumber, int staffCount,
                               int64_t measureDuration);
    // The measure's lone whole rest as a whole rest over measureDuration; the cursor ends there.
    void WriteMeasureRest(CXmlTextWriter& xml, const CVerticalEventChunk& event, int64_t& cursor,
                          int staffIndex, int staffCount, int64_t measureDuration);
    void WriteNoteTail(CXmlTextWriter& xml, const CDurationChunk& chunk, bool tieStop, bool tieStart,
                       uint8_t accidental, int staffNumber, bool grace, const std::string& instrumentId);
    void WriteBeams(CXmlTextWriter& xml, const CDurationChunk& chord);
    void WriteLyrics(CXmlTextWriter& xml, const CVerticalEventChunk& event);
    // The chunk's duration in divisions, tuplets and two-chord tremolos included.
    int64_t GetDurationInDivisions(const CDurationChunk& chunk) const;

    // ---- MusicXmlWriterNotations.cpp
    // The notations of a note head of a chord (head set), of a fret number of a tablature chord (tabNote
    // set) or of a rest (neither).
    void WriteNotations(CXmlTextWriter& xml, const CDurationChunk& chunk, const CNoteChunk* head,
                        bool firstHead, const CTabulatureNoteChunk* tabNote = nullptr);
    void WriteGlissandi(CXmlTextWriter& xml, const CNoteChunk& head);
    void WriteTechnical(CXmlTextWriter& xml, const CStemChunk* chord, const CTabulatureNoteChunk* tabNote);
    void WriteTuplets(CXmlTextWriter& xml, const CDurationChunk& chunk);
    void WriteOrnaments(CXmlTextWriter& xml, const CStemChunk& chord);
    void WriteArticulations(CXmlTextWriter& xml, const CStemChunk& chord);
    void WriteDynamicsDirection(CXmlTextWriter& xml, int placement, int32_t kind, int32_t velocity,
                                int staffIndex);
    void WriteSimpleDirection(CXmlTextWriter& xml, const CMeasureChunk& chunk, int staffIndex);
    // A pedal mark ("Ped." presses, its release mark lifts) and a step of a pedal line (the bracket's start,
    // a change at each notch, and its stop), each at its pedal time.
    void WritePedalDirection(CXmlTextWriter& xml, const CMeasureChunk& chunk, int staffIndex,
                             const tagXmlWalkPlace& place);
    void WritePedalStepDirection(CXmlTextWriter& xml, const CLongPedalStepChunk& step, int staffIndex,
                                 const tagXmlWalkPlace& place);
    void WriteWedgeStart(CXmlTextWriter& xml, const CLongChunkData& data, int staffIndex);
    void WriteWedgeStop(CXmlTextWriter& xml, const CLongChunkData& data, int staffIndex);
    void WriteOctaveShiftStart(CXmlTextWriter& xml, const CLongChunkData& data, int staffIndex);
    void WriteOctaveShiftStop(CXmlTextWriter& xml, const CLongChunkData& data, int staffIndex);
    void WriteTempoChangeWords(CXmlTextWriter& xml, const CLongChunkData& data, int staffIndex);
    void WriteTextDirection(CXmlTextWriter& xml, const CMeasureChunk& chunk, int staffIndex, int64_t cursor,
                            int64_t measureDuration);
    void WriteMetronomeDirection(CXmlTextWriter& xml, const CMeasureChunk& chunk, int staffIndex);
    void WriteRightJumps(CXmlTextWriter& xml, const CBarlineChunk& barline);
    void WriteLeftJumps(CXmlTextWriter& xml, const CBarlineChunk& barline);
    void StartDirection(CXmlTextWriter& xml, int placement);
    void EndDirection(CXmlTextWriter& xml, int staffIndex);
    // Ends a pedal's direction-type, then its offset from the cursor (when not 0, in divisions), its staff
    // and the direction.
    void EndPedalDirection(CXmlTextWriter& xml, int staffIndex, int64_t offset);

    CScore* m_score;
    std::filesystem::path m_path;
    int64_t m_divisions = 10;
    std::vector<std::unique_ptr<tagXmlScorePart>> m_scoreParts;
    const CPart* m_part = nullptr;
    // Lyric line → the previous syllable on the line continues the word.
    std::map<int, bool> m_lyricState;
    // Beam → the staff number under which its first chord was written.
    std::map<const CBeamChunkData*, int> m_beamStaves;
    CSpanNumberTable m_tuplets;
    CSpanNumberTable m_slurs;
    CSpanNumberTable m_ties;
    CSpanNumberTable m_glissandi;
    CSpanNumberTable m_wavyLines;
    CSpanNumberTable m_octaveShifts;
    CSpanNumberTable m_wedges;
    // The measure number being written, for failure messages.
    int32_t m_measureNumber = 0;
    DateSource m_dateSource;
    std::string m_message;
    std::string m_documentText;
};
