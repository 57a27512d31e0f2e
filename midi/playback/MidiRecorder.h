#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "midi/playback/TimerLibrary.h"

class CDocumentContext;
class CMidi;
class CMidiControlEvent;
class CMidiInstrument;
class CMidiMeasure;
class CMidiNote;
class CMidiSystem;
class CMidiTrack;
class CMidiTransport;
class COperationHistory;
class COperationTransaction;

// The step-time commands of the step window: 310-322 choose the step length, 323 takes back the last step,
// 324/325 move one beat back/forward, 326/327 one measure back/forward.
constexpr uint32_t kStepCommandFirstLength = 310;
constexpr uint32_t kStepCommandLastLength = 322;
constexpr uint32_t kStepCommandBack = 323;
constexpr uint32_t kStepCommandPreviousBeat = 324;
constexpr uint32_t kStepCommandNextBeat = 325;
constexpr uint32_t kStepCommandPreviousMeasure = 326;
constexpr uint32_t kStepCommandNextMeasure = 327;

// The step length of a length command as quarters / divisor (length = quarters × ticks per quarter /
// divisor); false for another command.
bool StepLengthOfCommand(uint32_t command, int32_t& quarters, int32_t& divisor);
// Where a move command (324-327) takes the entry position from position, in the system that holds it,
// repeat whole system lengths past its start (the part's last system repeats for positions past its end).
// Other commands, or no system, leave the position.
int32_t StepCommandTarget(uint32_t command, const CMidiSystem* system, int32_t repeat, int32_t position);

// The step window while step time runs. The user-interface side makes it (shown, without parent) and hands
// it the function that takes its commands; destroying it saves its data, closes and deletes the window.
class IStepRecWindow {
public:
    virtual ~IStepRecWindow() = default;
};
using StepRecWindowOpener =
    std::function<std::unique_ptr<IStepRecWindow>(std::function<void(uint32_t)> onCommand)>;
// Installed by the application at start-up; without one step time runs without a window (tests drive
// OnStepCommand directly).
void SetStepRecWindowOpener(StepRecWindowOpener opener);

// How a document brings a finished recording in (stops its sequence, folds the recorded events into the
// document): installed by the application at start-up; without one the recorded events simply stay.
using RecordingFinisher = std::function<void(CDocumentContext* document)>;
void SetRecordingFinisher(RecordingFinisher finisher);

// Turns MIDI input into events of the sequence while its transport records: real time (type 0, "Record
// midi"), a drum kit struck on the computer keyboard (1, "Record virtual drum kit") or step time (2). The
// engine timestamps incoming messages into the recorder's record buffer; on each input message the recorder
// drains it and writes notes, controllers, program changes, pressure and pitch bend into the record tracks
// through the MIDI model's undoable insertions. One recorder belongs to each transport, which creates it on
// demand.
class CMidiRecorder {
public:
    static constexpr int32_t kTypeRealTime = 0;
    static constexpr int32_t kTypeDrumKit = 1;
    static constexpr int32_t kTypeStep = 2;
    static constexpr uint32_t kRecordBufferRecords = 4096;
    static constexpr uint32_t kLabelRecordMidi = 44167;
    static constexpr uint32_t kLabelRecordDrumKit = 44168;
    static constexpr uint32_t kLabelRecordStep = 44169;
    // The key bound of a record track that takes every key.
    static constexpr int32_t kAllKeys = 128;

    // Type 0, step length a quarter; allocates the record buffer.
    explicit CMidiRecorder(CMidiTransport* transport);
    // Frees the record buffer and closes the step window.
    ~CMidiRecorder();
    CMidiRecorder(const CMidiRecorder&) = delete;
    CMidiRecorder& operator=(const CMidiRecorder&) = delete;

    CMidiTransport* GetTransport() const { return m_transport; }
    int32_t GetType() const { return m_type; }
    // The engine's record buffer (0 = none).
    TimerBuffer GetBuffer() const { return m_buffer; }

    // Record tracks. One track taking every key, on its first free voice (channel).
    void SetRecordTrack(CMidiTrack* track);
    // Tracks with the highest key each takes (128: all); the shorter list decides how many.
    void SetRecordTracks(const std::vector<CMidiTrack*>& tracks, const std::vector<int32_t>& bounds);
    void SetTrackVoice(CMidiTrack* track, int32_t voice);
    const std::vector<CMidiTrack*>& GetRecordTracks() const { return m_recordTracks; }
    const std::vector<int32_t>& GetTrackVoices() const { return m_trackVoices; }
    // The notes this recording put in (first pieces of their ties), kept after End until the next Begin so
    // that the document can quantize only what was played. A note the user deleted meanwhile stays listed:
    // callers look each one up in its track before touching it.
    const std::vector<CMidiNote*>& GetRecordedNotes() const { return m_recordedNotes; }
    // For a score-linked track the first of its staff's voices 0-3 whose instrument is not in use, else 0.
    static int32_t FirstFreeVoice(CMidiTrack* track);
    // For a stand-alone sequence the first channel 0-15 but 9 that none of its instruments uses, else 0.
    static int32_t FirstFreeChannel(CMidiTrack* track);

    // The (negative) tick offset of the count-in for the record type: the count-in measures (none for step
    // time or with synchro start) times the measure length of the first record track's first system.
    int32_t CountInOffset(int32_t type) const;
    // For a drum kit the list index of the first active output device, else 255.
    int32_t EchoDevice() const;
    // For a drum kit that device's first percussion channel (9 when none), else 255.
    int32_t EchoChannel() const;

    // Starts a recording of the type (the transport's PrepareRecording).
    void Begin(int32_t type);
    // Ends the recording (the transport's stop handling while recording).
    void End();
    // Drains the record buffer (the engine's input message).
    void OnInput();
    // Writes one incoming message at tick t: status in bits 0-7, data bytes in bits 8-15 and 16-23, the
    // input-device index in bits 24-31.
    void Record(int32_t t, uint32_t message);
    // Forgets a record track that goes away; without record tracks a running recording stops.
    void OnTrackRemoved(CMidiTrack* track);
    // Empties the record buffer (allocates it when missing).
    void ResetBuffer();

    // Step time: a command of the step window (310-327) while step time records on this transport.
    void OnStepCommand(uint32_t command);
    int32_t GetStepLength() const;
    int32_t GetStepCount() const { return m_stepCount; }
    bool IsStepWindowOpen() const { return m_stepWindow != nullptr; }

private:
    using HeldNote = std::pair<int32_t, int32_t>; // tick, velocity

    CMidi* GetSequence() const;
    bool IsStepTime() const { return m_type == kTypeStep; }
    // The instrument input of the channel and input device goes to in record track i; null when none can be
    // found or made.
    CMidiInstrument* InputInstrument(int32_t channel, uint32_t inputDevice, size_t trackIndex, int32_t tick);
    void RecordController(CMidiMeasure* measure, CMidiInstrument* instrument, int32_t tick, int32_t time,
                          int32_t channel, int32_t controller, int32_t value);
    void RecordNoteEnd(CMidiTrack* track, CMidiInstrument* instrument, size_t trackIndex, int32_t tick,
                       int32_t channel, int32_t key);
    int32_t CountHeldNoteOns() const;
    void OpenStepGroup();
    void CloseStepGroup();
    void ClearTables();
    // Moves the transport's position (step time).
    void LocateTo(int32_t tick);
    // The controller stops the recording.
    void StopRecording();

    CMidiTransport* m_transport = nullptr;
    TimerBuffer m_buffer = 0;
    int32_t m_type = kTypeRealTime;
    std::unique_ptr<IStepRecWindow> m_stepWindow;
    int32_t m_stepQuarters = 1;
    int32_t m_stepDivisor = 1;
    bool m_chordOpen = false;
    bool m_stepGroupOpen = false;
    // Whether a "Record midi" / "Record virtual drum kit" group is open.
    bool m_recordGroupOpen = false;
    int32_t m_stepCount = 0;
    std::vector<CMidiTrack*> m_recordTracks;
    std::vector<int32_t> m_keyBounds;
    std::vector<int32_t> m_trackVoices;
    std::vector<CMidiNote*> m_recordedNotes;
    // Per channel, one slot per MIDI input device.
    std::array<std::vector<CMidiInstrument*>, 16> m_inputInstruments;
    // Per channel × 128 + key.
    std::array<std::vector<HeldNote>, 2048> m_heldNoteOns;
    // Per channel × 128 + controller index: the last controller event made, for pairing coarse and fine.
    std::array<CMidiControlEvent*, 2048> m_controllerSlots{};
    std::array<int32_t, 2048> m_controllerSlotTicks{};
    COperationTransaction* m_transaction = nullptr;
    std::unique_ptr<COperationTransaction> m_ownTransaction;
    std::unique_ptr<COperationHistory> m_history;
    bool m_ending = false;
};
