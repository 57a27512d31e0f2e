#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "midi/model/MidiObject.h"

class CMidi;
class CMidiInstrumentList;
class CMidiTrack;
class COperationTransaction;
class CStaff;

// A sound assignment: output device and channel, General MIDI program, transposition, pan, volume, mute and
// the use of the built-in player. Every channel-voice event names one; the instrument counts the events and
// notes that use it. A staff's four voices have one instrument each; such an instrument is linked to its
// staff and voice. Instruments normally belong to the document's instrument list, which owns them; one
// without a list belongs to whoever created it.
//
// Program 255 and transposition 100 mean "take the value of the staff's instrument entry".
class CMidiInstrument : public CMidiObject {
public:
    static constexpr uint8_t kProgramFromEntry = 255;
    static constexpr int32_t kTranspositionFromEntry = 100;
    static constexpr int32_t kDefaultPan = 64;
    static constexpr int32_t kDefaultVolume = 100;

    CMidiInstrument() : CMidiObject(-1) {}
    CMidiInstrument(int32_t id, CMidiInstrumentList* list) : CMidiObject(id), m_list(list) {}
    // Unlinks the instrument from its staff voice when the staff still names it there.
    ~CMidiInstrument() override;

    CMidiInstrumentList* GetList() const { return m_list; }
    // The sequence of the list's document (or the list's own sequence), or null.
    CMidi* GetMidi() const;

    // The linked staff and voice (-1 without).
    CStaff* GetStaffLink(int32_t* voice = nullptr) const {
        if (voice)
            *voice = m_voice;
        return m_staff;
    }
    // Stores staff and voice; with a staff the instrument becomes that staff voice's instrument. Nothing
    // when both are unchanged.
    void LinkToStaff(CStaff* staff, int32_t voice);

    // Program: the own one unless 255, else the staff entry's, 0 without staff.
    uint8_t GetProgram() const;
    // The current program (from program changes at the play position) unless 255, else GetProgram.
    uint8_t GetEffectiveProgram() const;
    uint8_t GetOwnProgram() const { return m_program; }
    bool HasOwnProgram() const { return m_program != kProgramFromEntry; }
    // Stores the own program; the automatic program change of a linked staff's track follows it.
    void SetProgram(uint8_t program);
    uint8_t GetCurrentProgram() const { return m_currentProgram; }
    // Stores it (255 = none) and gives the effective program to the device manager's channel (or assignment).
    void SetCurrentProgram(uint8_t program);
    // Transposition: the own one unless 100, else the staff entry's, 0 without staff.
    int32_t GetTransposition() const;
    int32_t GetOwnTransposition() const { return m_transposition; }
    bool HasOwnTransposition() const { return m_transposition != kTranspositionFromEntry; }
    // A linked instrument given its entry's value stores 100 (follow the entry).
    void SetTransposition(int32_t semitones);
    // The staff entry's flag when linked, else the own one.
    bool IsPercussion() const;
    void SetPercussion(bool on) { m_percussion = on; }
    uint8_t GetChannel() const { return m_channel; }
    void SetChannel(uint8_t channel) { m_channel = channel; }
    int32_t GetDevice() const { return m_device; }
    void SetDevice(int32_t device) { m_device = device; }
    bool GetUseNativePlayer() const { return m_useNativePlayer; }
    // A locked instrument keeps its channel when the device manager assigns channels (instruments read from
    // a file or recorded per channel).
    bool IsChannelLocked() const { return m_channelLock; }
    void SetChannelLock(bool on) { m_channelLock = on; }
    void SetUseNativePlayer(bool on) { m_useNativePlayer = on; }
    // The staff's name when linked, else the own name.
    std::string GetName() const;
    // Stores it; a linked staff with another name takes it.
    void SetName(const std::string& name);
    // The voice when staff-linked, else the channel.
    int32_t GetVoiceOrChannel() const;
    // Display colour by program setting 160 for a linked instrument (1 voice colour, 2 the instrument table's
    // colour, else 0); otherwise the device manager's channel colour, 0 without a manager.
    uint32_t GetColor() const;

    // Pan and volume 0..127; setting one marks it as set by hand.
    int32_t GetPan() const { return m_pan; }
    int32_t GetVolume() const { return m_volume; }
    void SetPan(int32_t pan);
    void SetVolume(int32_t volume);
    bool IsPanSetByHand() const { return m_panSetByHand; }
    bool IsVolumeSetByHand() const { return m_volumeSetByHand; }

    // Same channel and device (true for a null other).
    bool IsSameOutput(const CMidiInstrument* other) const;
    // With a solo instrument in the list: muted unless the solo has this output; else the own mute flag.
    bool IsMuted() const;
    // The list's solo instrument has this output.
    bool IsSolo() const;
    // Sets the own flag and that of every instrument of the list with the same output.
    void SetMute(bool on);
    // On: the list's solo becomes this instrument. Off: the list's solo is cleared when it has this output.
    void SetSolo(bool on);
    bool GetOwnMute() const { return m_mute; }

    // Use counts, kept by the events' instrument setters; the changed flag is set on 0 <-> 1.
    int32_t GetEventUseCount() const { return m_eventUses; }
    int32_t GetNoteUseCount() const { return m_noteUses; }
    void AddEventUse();
    void RemoveEventUse();
    void AddNoteUse();
    void RemoveNoteUse();
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool on) { m_changed = on; }

    // What a staff's voice record stores of its instrument besides the program: output, built-in player,
    // transposition, volume and pan with whether they were set by hand, and the own mute flag.
    struct SVoiceSettings {
        int32_t device = 0;
        uint8_t channel = 0;
        bool useNativePlayer = false;
        int32_t transposition = kTranspositionFromEntry;
        int32_t volume = kDefaultVolume;
        bool volumeSetByHand = false;
        int32_t pan = kDefaultPan;
        bool panSetByHand = false;
        bool mute = false;
        bool operator==(const SVoiceSettings&) const = default;
    };
    SVoiceSettings GetVoiceSettings() const;
    // Stores every value as given: a transposition is not folded into the entry's, and the mute flag stays
    // this instrument's own (the other instruments of the output keep theirs).
    void SetVoiceSettings(const SVoiceSettings& settings);

    // Copies program, channel, device, transposition, native-player and percussion flags.
    void CopySettings(const CMidiInstrument& other);
    // A new unlinked instrument with the same id and no list, with the resolved values.
    std::unique_ptr<CMidiInstrument> Clone() const;

    // Pan, volume and current program from the last controller 10 / 7 or program change of this instrument
    // at or before tick in the track (64, 100 and none without one); the set-by-hand flags are cleared.
    void RefreshPan(const CMidiTrack* track, int32_t tick);
    void RefreshVolume(const CMidiTrack* track, int32_t tick);
    void RefreshProgram(const CMidiTrack* track, int32_t tick);

    // Device side (nothing without a device manager): read the channel record, send at once to the outputs.
    void ReadDeviceSettings();
    void SendAllNotesOff();
    void SendSustainOff();
    void SendMuteSolo();
    void SendSetup();

    // Undoable edits.
    // COpMidiInstrumentChg (a linked staff records its voice program through the score link, which comes
    // with it); nothing when the program is already in effect.
    bool ChangeProgram(COperationTransaction* transaction, uint8_t program);
    // COpMidiInstrumentDel in the group "Delete instrument".
    bool DeleteWithUndo(COperationTransaction* transaction);
    // The controller event of this instrument at tick in every track that uses it takes the value, or a new
    // one is inserted in the track's measure at tick (group "Change controller value").
    bool ChangeControllerWithUndo(COperationTransaction* transaction, int32_t tick, int32_t controller,
                                  int32_t value);

private:
    friend class CMidiInstrumentList;

    void SetList(CMidiInstrumentList* list) { m_list = list; }
    // The pan or volume controller value of the last event of this instrument at or before tick.
    int32_t FindControllerValue(const CMidiTrack* track, int32_t tick, int32_t controller,
                                int32_t fallback) const;

    CMidiInstrumentList* m_list = nullptr;
    int32_t m_eventUses = 0;
    int32_t m_noteUses = 0;
    bool m_changed = false;
    CStaff* m_staff = nullptr;
    int32_t m_voice = -1;
    uint8_t m_program = kProgramFromEntry;
    uint8_t m_currentProgram = kProgramFromEntry;
    uint8_t m_channel = 0;
    int32_t m_device = 0;
    bool m_useNativePlayer = false;
    bool m_channelLock = false;
    bool m_percussion = false;
    int32_t m_transposition = kTranspositionFromEntry;
    int32_t m_pan = kDefaultPan;
    int32_t m_volume = kDefaultVolume;
    bool m_mute = false;
    bool m_panSetByHand = false;
    bool m_volumeSetByHand = false;
    std::string m_name;
};

// Undoable creation of an instrument with these values in the sequence's list (group "Insert instrument");
// returns it.
CMidiInstrument* InsertInstrumentWithUndo(COperationTransaction* transaction, CMidi* midi, uint8_t program,
                                          int32_t device, uint8_t channel, bool percussion,
                                          bool useNativePlayer);
