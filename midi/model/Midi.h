#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/MidiRangeSelectionObject.h"
#include "score/model/DocumentContext.h"

class CMidiStyle;
class CMidiStylesGroup;

class CMidiInstrument;
class CMidiInstrumentList;
class CMidiPart;
class CMidiTempo;
class CMidiTrack;
class CMidiTransport;
class COperationTransaction;
class CScore;

// The MIDI sequence of one document: the root of the MIDI model that lives beside the score (or stands alone
// for a MIDI document). It owns the MIDI parts (part i stores i as its index) and the default tempo event,
// and keeps the sequence-wide settings: ticks per quarter, snap grid, play start and range, output levels and
// playback transposition. Without a document (clipboard sequences) new ids come out as 0 and the sequence
// uses its own instrument list.
class CMidi : public CMidiRangeSelectionObject {
public:
    static constexpr int32_t kDefaultResolution = 120;
    static constexpr int kLevelCount = 32;

    CMidi();
    // Parts, then the default tempo; finally the score link.
    ~CMidi() override;

    // Stops playback, stores the owning document, removes every part and resets the resolution to 120.
    void SetDocument(CDocumentContext* document);
    CDocumentContext* GetDocument() const { return m_document; }
    // The linked score, or null.
    CScore* GetScore() const;
    // The linked score lays out every part again; nothing without one.
    void RelayoutScore();
    // Links the sequence to the score, takes the score's document and builds the whole MIDI model from the
    // score; nothing when the score is already linked, and null only unlinks.
    void AttachToScore(CScore* score);
    // The document's object-id counter, or null.
    ObjectIdCounter* GetIdCounter() const;
    // The next id of the document's counter; 0 without a document.
    int32_t NewObjectId();
    // The document's transaction, or null.
    COperationTransaction* GetTransaction() const;
    bool HasPerTrackView() const;
    // Sends an update hint to the document's MIDI views (nothing without document).
    void UpdateViews(int32_t hint, class CMidiHint* data) const;

    // Instruments: the document's list, or the own list without document.
    CMidiInstrumentList* GetInstrumentList() const;
    void SetOwnInstrumentList(CMidiInstrumentList* list) { m_ownInstruments = list; }
    CMidiInstrument* CreateInstrument();
    // A new instrument for the channel: program 0, transposition 0, the native player, device index 0 while
    // no output device is active; percussion on channel 9.
    CMidiInstrument* CreateChannelInstrument(int32_t channel);

    // Parts and tracks.
    int GetPartCount() const { return int(m_parts.size()); }
    // Part i, null out of range.
    CMidiPart* GetPart(int i) const;
    // The part's index, -1 when the sequence does not list it.
    int IndexOfPart(const CMidiPart* part) const;
    // The part with that object id, or null.
    CMidiPart* FindPartById(int32_t id) const;
    CMidiPart* GetNextPart(const CMidiPart* part) const;
    CMidiPart* GetPrevPart(const CMidiPart* part) const;
    CMidiTrack* GetNextTrack(const CMidiTrack* track) const;
    CMidiTrack* GetPrevTrack(const CMidiTrack* track) const;
    // Inserts the part at index (0..count) and renumbers the parts from there; the part becomes this
    // sequence's and the views get hint 9. False (and the part is dropped) for null or an index out of range;
    // a part that another sequence lists is left there and false is returned.
    bool InsertPart(int index, std::unique_ptr<CMidiPart> part);
    // A new part (new id) at index, reset to a single conductor track; null when it cannot be inserted.
    CMidiPart* NewPart(int index);
    // Takes the part out (hints 7 before and 8 after), renumbers the parts behind it and hands it over
    // (dropping it destroys it); the part no longer names this sequence. Null for a part the sequence does
    // not list.
    std::unique_ptr<CMidiPart> RemovePart(CMidiPart* part);
    // Destroys every part, then makes sure of the default tempo.
    void RemoveAllParts();
    // The first track of the first part, or null.
    CMidiTrack* GetConductorTrack() const;
    // Every other part loses its automatic drum track; the part (when not null) gets one.
    void SetDrumPart(CMidiPart* part);

    // Time.
    int32_t GetResolution() const { return m_resolution; }
    // Stores the ticks per quarter (a value below 1 is refused) and lets every part re-place its events.
    void SetResolutionValue(int32_t ticksPerQuarter);
    // Undoable (COpMidiDivisionChg); a sequence without score first extends its parts so that they keep
    // covering their events.
    bool SetResolution(COperationTransaction* transaction, int32_t ticksPerQuarter);
    // The standard MIDI file format the sequence is written in: 0 after reading a format-0 file (one merged
    // track chunk), else 1.
    int32_t GetFileFormat() const { return m_fileFormat; }
    void SetFileFormat(int32_t format) { m_fileFormat = format; }
    // The greatest end tick over all parts.
    int32_t GetEndTick() const;
    int32_t GetMeasureCount() const;
    // Forwarded to the first part (0s and empty text without parts).
    void TickToMeasureBeat(int32_t tick, int32_t& measure, int32_t& beat, int32_t& tickInBeat) const;
    int32_t MeasureBeatToTick(int32_t measure, int32_t beat, int32_t tick) const;
    std::string FormatTime(int32_t tick) const;
    int32_t ParseTime(const std::string& text) const;
    // Ticks of a note value: 1 breve, 2 whole ... 9 128th; 0 for another code.
    int32_t NoteValueTicks(int32_t code) const;
    // Milliseconds of a tick count at the default tempo.
    int32_t TicksToMilliseconds(int32_t ticks) const;

    // Default tempo.
    CMidiTempo* GetDefaultTempo() const { return m_defaultTempo; }
    // Clears the pointer when the event is destroyed elsewhere.
    void ForgetDefaultTempo(const CMidiTempo* tempo);
    // Creates the default tempo from the score's default tempo (quarter = 100 without score); a linked
    // sequence files it at tick 0 of the conductor measure.
    void EnsureDefaultTempo();
    // The last tempo event strictly before tick in the conductor track; null without parts.
    CMidiTempo* FindTempoAt(int32_t tick) const;

    // Snap grid.
    void SetSnap(int32_t command);
    int32_t GetSnap() const { return m_snapGrid; }
    int32_t GetSnapCommand() const { return m_snapCommand; }
    // Play start and range.
    void SetPlayStartTime(int32_t tick) { m_playStart = tick; }
    int32_t GetPlayStartTime() const { return m_playStart; }
    void SetPlayRange(int32_t from, int32_t to, bool wholePiece, bool loop);
    int32_t GetRangeFrom() const { return m_rangeFrom; }
    int32_t GetRangeTo() const { return m_rangeTo; }
    bool IsWholePiece() const { return m_wholePiece; }
    bool IsLooping() const { return m_loop; }
    int32_t GetRangeStartTick() const;
    int32_t GetRangeEndTick() const;

    // Output levels per device index 0..31 (0 outside; setters ignore such an index).
    int32_t GetLeftLevel(int index) const;
    int32_t GetRightLevel(int index) const;
    void SetLeftLevel(int32_t value, int index);
    void SetRightLevel(int32_t value, int index);
    // Clamps to -24..24.
    void SetPlaybackTransposition(int32_t semitones);
    int32_t GetPlaybackTransposition() const { return m_transposition; }
    // Stores the flag and copies it into every instrument a track uses.
    void SetUseNativePlayer(bool on);
    bool GetUseNativePlayer() const { return m_useNativePlayer; }
    // The channel lock: while set, the automatic channel assignment keeps the device and channel of every
    // instrument. Setting it copies the flag into the lock flag of every instrument a track uses.
    void SetChannelLock(bool on);
    bool GetChannelLock() const { return m_channelLock; }
    // The instrument list re-sorts and re-assigns channels; false without a list.
    bool UpdateChannelAssignment();
    // Every part with changes queued from the score applies them (perform: the events are rebuilt as well);
    // a part with nothing queued is left alone, its last applied measures included.
    void ApplyAllChanges(bool perform);
    void SortAllEvents(int mode);
    // Once: every part splits its first track by channel.
    void PrepareParts(bool perChannel);
    bool IsPrepared() const { return m_prepared; }
    void SetPrepared(bool on) { m_prepared = on; }

    // Playback, through the process-wide playback controller. The transport (the play state) is made on
    // first use, with its event feeder and, when asked, its recorder.
    CMidiTransport* GetTransport(bool withRecorder);
    // The transport when there is one, without making it.
    CMidiTransport* FindTransport() const { return m_transport; }
    // Lets go of the transport, which detaches from this sequence.
    void ReleaseTransport();
    // Makes this sequence's transport the controller's (stopping another) and starts it; the shuttle form
    // starts armed.
    void Play();
    void PlayShuttle();
    // Records: 0 MIDI input in real time, 1 a drum kit from the computer keyboard, 2 step time.
    void Record(int32_t mode);
    // Stops the controller when this sequence plays.
    void StopPlayback();
    // StopPlayback, rewinds the transport, then sustain off for every instrument.
    void Stop();
    // When playing and not recording: StopPlayback and rewind.
    void StopIfPlaying();
    bool IsPlaying() const;
    bool IsRecording() const;
    // A transport exists, the sequence does not play and the transport is not rewound.
    bool IsPaused() const;
    bool IsShuttlePlaying() const;

    // Playback styles. The styles group, made on first use.
    CMidiStylesGroup& GetStylesGroup();
    // Lists the style in the sequence's group and in every part's (which give it to their tracks); the
    // affected measures are recomputed. Nothing for null.
    void AddStyle(CMidiStyle* style);
    // Takes the first style of the kind out of every part's group and the sequence's, the same way.
    void RemoveStyle(int32_t kind);
    // Every part recomputes its tracks with their styles.
    void RefreshStyles();

    // Recursive selection operations over the parts.
    void SelectAll(bool self);
    void DeselectAll(bool self);
    void MarkTimeRange(int32_t start, int32_t end, uint32_t mask);
    void MarkAll(bool self);
    void UnmarkAll(bool self);
    void SetFlaggedAll(bool value, bool self);
    void FlagMarkedAll(bool self);

private:
    // A part renumbers the global track numbers when its track count changes.
    friend class CMidiPart;

    // Part indices and first global track numbers from part from onwards.
    void RenumberParts(int from);

    CDocumentContext* m_document = nullptr;
    CMidiInstrumentList* m_ownInstruments = nullptr;
    bool m_useNativePlayer = false;
    bool m_channelLock = false;
    int32_t m_resolution = kDefaultResolution;
    int32_t m_fileFormat = 1;
    bool m_prepared = true;
    std::vector<std::unique_ptr<CMidiPart>> m_parts;
    // The default tempo; the sequence owns it while no measure files it (a linked sequence files it in the
    // conductor measure, which then owns it).
    CMidiTempo* m_defaultTempo = nullptr;
    std::unique_ptr<CMidiTempo> m_unfiledDefaultTempo;
    std::array<int32_t, kLevelCount> m_leftLevels;
    std::array<int32_t, kLevelCount> m_rightLevels;
    int32_t m_transposition = 0;
    int32_t m_snapGrid = 1;
    int32_t m_snapCommand = 22404;
    int32_t m_playStart = -1;
    int32_t m_rangeFrom = 0;
    int32_t m_rangeTo = 0;
    bool m_wholePiece = true;
    bool m_loop = false;
    std::unique_ptr<CMidiStylesGroup> m_styles;
    // The play state; it lives on while it is the controller's current transport after this sequence goes.
    CMidiTransport* m_transport = nullptr;
};

// ticks × microseconds per quarter / ticks per quarter / 1000, in 64 bits and clamped (0 for a resolution
// below 1).
int32_t MidiTicksToMs(int32_t ticksPerQuarter, int32_t ticks, int32_t microsecondsPerQuarter);
