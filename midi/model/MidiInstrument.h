#pragma once

#include <cstdint>
#include <string>

class CMidiInstrumentList;
class CStaff;

// A sound assignment: output device and channel, General MIDI program, transposition, pan, volume, mute and
// the use of the built-in player. A staff's four voices have one instrument each; such an instrument is
// linked to its staff and voice. Instruments normally belong to the document's instrument list, which owns
// them; one without a list belongs to whoever created it.
//
// Program 255 and transposition 100 mean "take the value of the staff's instrument entry".
class CMidiInstrument {
public:
    static constexpr uint8_t kProgramFromEntry = 255;
    static constexpr int32_t kTranspositionFromEntry = 100;
    static constexpr int32_t kDefaultPan = 64;
    static constexpr int32_t kDefaultVolume = 100;

    CMidiInstrument() = default;
    CMidiInstrument(int32_t id, CMidiInstrumentList* list) : m_id(id), m_list(list) {}
    CMidiInstrument(const CMidiInstrument&) = delete;
    CMidiInstrument& operator=(const CMidiInstrument&) = delete;
    // Unlinks the instrument from its staff voice when the staff still names it there.
    ~CMidiInstrument();

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    CMidiInstrumentList* GetList() const { return m_list; }

    // The linked staff and voice (-1 without).
    CStaff* GetStaffLink(int32_t* voice = nullptr) const {
        if (voice)
            *voice = m_voice;
        return m_staff;
    }
    // Stores staff and voice; with a staff the instrument becomes that staff voice's instrument. Nothing
    // when both are unchanged.
    void LinkToStaff(CStaff* staff, int32_t voice);

    uint8_t GetOwnProgram() const { return m_program; }
    bool HasOwnProgram() const { return m_program != kProgramFromEntry; }
    void SetProgram(uint8_t program) { m_program = program; }
    int32_t GetOwnTransposition() const { return m_transposition; }
    // The program and transposition that sound: the own value, or the staff's instrument-table entry when the
    // assignment defers to it (program 255, transposition 100). The score keeps no instrument table yet, so
    // a deferring assignment answers program 0 and no transposition.
    uint8_t GetProgram() const { return HasOwnProgram() ? m_program : 0; }
    int32_t GetTransposition() const { return HasOwnTransposition() ? m_transposition : 0; }
    bool HasOwnTransposition() const { return m_transposition != kTranspositionFromEntry; }
    void SetTransposition(int32_t semitones) { m_transposition = semitones; }
    uint8_t GetChannel() const { return m_channel; }
    void SetChannel(uint8_t channel) { m_channel = channel; }
    int32_t GetDevice() const { return m_device; }
    void SetDevice(int32_t device) { m_device = device; }
    bool GetUseNativePlayer() const { return m_useNativePlayer; }
    void SetUseNativePlayer(bool on) { m_useNativePlayer = on; }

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

private:
    friend class CMidiInstrumentList;

    int32_t m_id = -1;
    CMidiInstrumentList* m_list = nullptr;
    CStaff* m_staff = nullptr;
    int32_t m_voice = -1;
    uint8_t m_program = kProgramFromEntry;
    uint8_t m_channel = 0;
    int32_t m_device = 0;
    bool m_useNativePlayer = false;
    int32_t m_transposition = kTranspositionFromEntry;
    int32_t m_pan = kDefaultPan;
    int32_t m_volume = kDefaultVolume;
    bool m_mute = false;
    bool m_panSetByHand = false;
    bool m_volumeSetByHand = false;
};
