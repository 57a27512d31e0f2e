#pragma once

// Turning a quantized MIDI sequence into a new score: one score part per MIDI part, one bar column per MIDI
// system and one staff per MIDI track (a conductor track only when it holds notes), with the tracks'
// instruments and names, percussion staves, clefs following the notes' pitch, key and time signatures, the
// default tempo and tempo marks, and every measure written with chords, rests and ties.
//
// The order of one conversion, run by the MIDI document's "Convert MIDI to ZUD..." command:
//   1. the sequence is quantized in place and split into tracks by channel (the command does this);
//   2. a converter is constructed on the command's stack: it becomes the current converter, which the new
//      score document finds, and holds the process-wide working state;
//   3. the new score document's initialisation calls BuildScore, which runs ConvertAllParts on the worker of
//      a progress dialog: per part its systems, then per track its staff (instrument, clefs, voices,
//      notation, ties), then the tempo marks;
//   4. the converter is destroyed; the state is free for the next conversion.
// Only one conversion runs at a time: a converter constructed while another is current stays inactive and
// builds nothing.

#include <atomic>
#include <cstdint>
#include <memory>

class CDocumentContext;
class CMeasure;
class CMidi;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class COperationTransaction;
class CPart;
class CProgressDlg;
class CScore;
class CStaff;
class CSystem;
class OnsetGroupList;

class CMidiScoreConverter {
public:
    // Status text of the progress dialog: "MIDI to Score converting.\nPlease wait...".
    static constexpr uint32_t kStatusConverting = 259;
    // Layout values of every system of a converted part: property 1 (6705 for the first system, 2133 for
    // the others), property 3 and property 0.
    static constexpr int32_t kFirstSystemProperty1 = 6705;
    static constexpr int32_t kOtherSystemProperty1 = 2133;
    static constexpr int32_t kSystemProperty3 = -1524;
    static constexpr int32_t kSystemProperty0 = 304;
    // Mean written pitch at or above which a track starts in the treble clef; while in the treble clef a
    // measure below kBassThreshold turns to the bass clef, while in the bass clef one at kTrebleThreshold or
    // above turns back.
    static constexpr int32_t kStartTrebleThreshold = 60;
    static constexpr int32_t kBassThreshold = 50;
    static constexpr int32_t kTrebleThreshold = 70;
    // The channel that plays percussion.
    static constexpr int32_t kPercussionChannel = 9;
    // The defaults of the conversion options kept process-wide: one voice, three measures per system.
    static constexpr int32_t kDefaultMaxVoiceIndex = 0;
    static constexpr int32_t kDefaultMeasuresPerSystem = 3;

    // Becomes the current converter unless one is current already (then it stays inactive); fills the
    // notation tables.
    CMidiScoreConverter();
    // An active converter lets go of the process-wide state.
    ~CMidiScoreConverter();
    CMidiScoreConverter(const CMidiScoreConverter&) = delete;
    CMidiScoreConverter& operator=(const CMidiScoreConverter&) = delete;

    // The current converter, null while no conversion runs.
    static CMidiScoreConverter* GetCurrent();
    // The onset-group list of the current converter (the voice assignment's working list); null without one.
    static OnsetGroupList* GetOnsetGroups();
    // Conversion options, process-wide: the highest voice index the voice assignment may give (0..3, the
    // "Maximum voices" entry) and the measures per printed system (the "Measures per System" entry; 0 leaves
    // the layout alone).
    static int32_t GetMaxVoiceIndex();
    static void SetMaxVoiceIndex(int32_t index);
    static int32_t GetMeasuresPerSystem();
    static void SetMeasuresPerSystem(int32_t count);
    // Both options back to their defaults; nothing while a conversion runs.
    static void ResetOptions();

    // False for a converter made while another was current.
    bool IsActive() const { return m_active; }
    CMidi* GetMidi() const { return m_midi; }
    void SetMidi(CMidi* midi) { m_midi = midi; }
    // Notes of the sequence that got no voice and were not written, counted over the last build.
    int32_t GetDroppedNoteCount() const { return m_dropped; }
    // The progress dialog of the build in progress, null outside one.
    CProgressDlg* GetProgress() const { return m_progress.load(); }

    // Fills the document's score from the sequence (ConvertMidiToScore). 1 when done; 0 when it failed, was
    // cancelled, or this converter is not the current one or has no sequence.
    int32_t BuildScore(CDocumentContext& document);
    // Empties the score's title and composer, then runs ConvertAllParts on the worker of a progress dialog;
    // the worker's result.
    int32_t ConvertMidiToScore(CMidi& sequence, CScore& score);
    // The worker: one new score part per MIDI part in one group of a transaction without history, then the
    // measures per system. 1 when done, 0 when a part failed or the user cancelled (the group is closed).
    int32_t ConvertAllParts(CProgressDlg& progress);
    // The systems, staves and tempo marks of one part; the score part, or null when a staff failed.
    CPart* ConvertPart(CMidiPart& midiPart, CPart& part, COperationTransaction& transaction,
                       CProgressDlg& progress);
    // Instrument, clefs, voices, notation and ties of one track; the staff, or null when cancelled.
    CStaff* ConvertTrackToStaff(CMidiTrack& track, CStaff& staff, COperationTransaction& transaction,
                                CProgressDlg& progress);

private:
    // What the worker works on while it runs.
    struct SBuild {
        CMidi* sequence = nullptr;
        CScore* score = nullptr;
    };

    bool m_active = false;
    CMidi* m_midi = nullptr;
    std::unique_ptr<OnsetGroupList> m_onsetGroups;
    SBuild m_build;
    int32_t m_dropped = 0;
    std::atomic<CProgressDlg*> m_progress{nullptr};
};

// Time signature of the MIDI system on the score system; for the first system also the score's default
// tempo (quarter notes per minute of the tempo in force at the system's start, to the nearest whole number).
void ApplyMidiSystemToSystem(CMidiSystem& midiSystem, CSystem& system, COperationTransaction* transaction);
// The key signature in force for the MIDI measure's track (else the conductor's) written into the score
// measure (MidiKeyToScoreKey). The measures of a track are written in order: a measure after the first one
// whose track and conductor track hold no key event goes on in the key before it and is left alone. Nothing
// when no key is in force, for a measure on a percussion staff, and for a MIDI measure that is a score
// measure's partner (its key follows the score).
void ApplyMidiKeySignature(CMidiMeasure* midiMeasure, CMeasure* measure, COperationTransaction* transaction);
// A MIDI key value (positive sharps, negative flats) as a score key: the number of accidentals and the kind
// (0x80 sharps, 0x20 flats, 0 none). A value beyond 7 accidentals keeps its sign and takes the rest of a
// division by 8.
void MidiKeyToScoreKey(int32_t sharps, int32_t& count, uint8_t& kind);
