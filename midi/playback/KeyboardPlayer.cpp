/*
 * Turns key messages into percussion notes for the MIDI engine. HandleMessage filters the messages
 * and passes them to KeyDown or KeyUp; Send then looks up the note in the key map and sends a
 * keyboard word to the device chosen by Enable. The first player constructed registers itself as
 * the process-wide one, and GetKeyboardPlayer creates an owned player only when none is
 * registered.
 */
#include "midi/playback/KeyboardPlayer.h"

#include <memory>

#include "midi/model/MidiParams.h"
#include "midi/playback/TimerLibrary.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/PropertySet.h"

namespace {

CKeyboardPlayer* g_registered = nullptr;

std::unique_ptr<CKeyboardPlayer>& OwnedPlayer() {
    static std::unique_ptr<CKeyboardPlayer> player;
    return player;
}

// The setting of a note's key: the running program's, else the registered default.
uint32_t NoteKeySetting(const IPropertiesOwner* settings, int note) {
    const int32_t id = CKeyboardPlayer::kFirstKeySetting + note;
    // A stored 0 counts as found and leaves the note without a key; only a missing setting falls
    // back to the default.
    const CPropertySet* set = settings ? settings->GetSettingSet() : nullptr;
    if (set && set->FindItem(id))
        return settings->GetSettingDword(id);
    return GetDefaultNoteKey(note);
}

// The record of the device manager's first active output device.
std::optional<CMidiOutDevice> FirstActiveDevice() {
    const CMidiDeviceManager* manager = GetMidiDeviceManager();
    for (const CMidiOutDevice& device : manager->GetOutputDevices())
        if (device.IsActive(manager->GetOutputMask()))
            return device;
    return std::nullopt;
}

} // namespace

CKeyboardPlayer::CKeyboardPlayer() {
    if (!g_registered)
        g_registered = this;
    LoadKeyMap();
}

CKeyboardPlayer::~CKeyboardPlayer() {
    if (g_registered == this)
        g_registered = nullptr;
    m_enabled = false;
    m_keyMap.clear();
}

void CKeyboardPlayer::LoadKeyMap() {
    m_keyMap.clear();
    const IPropertiesOwner* settings = GetMidiProgramSettings();
    // Ascending notes: a later (higher) note sharing a code replaces the earlier one.
    for (int note = 0; note < 128; ++note) {
        const uint32_t code = NoteKeySetting(settings, note);
        // The range is tested before the cast, which would otherwise cut 0x10041 down to the valid
        // code 0x0041.
        if (code != 0 && code <= 0xFFFF)
            m_keyMap[uint16_t(code)] = uint8_t(note);
    }
}

void CKeyboardPlayer::Enable(int32_t mode) {
    m_enabled = true;
    m_mode = mode;
    // Keeps a copy of the device record, so a change of the active outputs takes effect here only
    // at the next Enable.
    m_device = FirstActiveDevice();
}

void CKeyboardPlayer::Disable() {
    m_enabled = false;
}

bool CKeyboardPlayer::HandleMessage(const SKeyMessage& message) {
    if (!m_enabled || m_mode == 0)
        return false;
    if (message.message != WM_KEYDOWN && message.message != WM_KEYUP)
        return false;
    if (message.virtualKey == VK_SPACE)
        return false;
    if (message.message == WM_KEYDOWN)
        KeyDown(message.virtualKey, message.repeatCount, message.keyFlags, message.modifiers);
    else
        KeyUp(message.virtualKey, message.repeatCount, message.keyFlags, message.modifiers);
    return true;
}

void CKeyboardPlayer::KeyDown(uint32_t virtualKey, uint32_t /*repeatCount*/, uint32_t keyFlags,
                              uint32_t modifiers) {
    // kRepeatFlag has the same value as kShiftBit but belongs to keyFlags, not to modifiers.
    // Without this test a held key would strike its note again and again.
    if (!m_enabled || (keyFlags & kRepeatFlag) != 0)
        return;
    Send(virtualKey, modifiers, 0x90);
}

void CKeyboardPlayer::KeyUp(uint32_t virtualKey, uint32_t /*repeatCount*/, uint32_t /*keyFlags*/,
                            uint32_t modifiers) {
    if (!m_enabled)
        return;
    Send(virtualKey, modifiers, 0x80);
}

std::optional<uint8_t> CKeyboardPlayer::FindNote(uint16_t keyCode) const {
    const auto found = m_keyMap.find(keyCode);
    if (found == m_keyMap.end())
        return std::nullopt;
    return found->second;
}

uint32_t CKeyboardPlayer::KeyboardWord(uint32_t message) {
    // Whatever channel the status had, its low four bits become 9. Note 36 at velocity 85 arrives
    // as 0x552490 and leaves as 0x9E552499; its note-off status 0x80 becomes 0x89.
    const uint32_t status = ((message & 0xFF) & ~0x06u) | 0x09u;
    return 0x9Eu << 24 | (message & 0xFFFF00) | status;
}

uint16_t CKeyboardPlayer::KeyCode(uint32_t virtualKey, uint32_t modifiers) {
    // The mask frees bits 14 and 15 for the modifiers: key 0x41 gives 0x4041 with Shift and 0xC041
    // with Shift and Ctrl.
    uint32_t code = virtualKey & 0x3FFF;
    if (modifiers & kShiftBit)
        code |= kShiftBit;
    if (modifiers & kCtrlBit)
        code |= kCtrlBit;
    return uint16_t(code);
}

void CKeyboardPlayer::Send(uint32_t virtualKey, uint32_t modifiers, uint32_t status) {
    const std::optional<uint8_t> note = FindNote(KeyCode(virtualKey, modifiers));
    if (!note || !m_device)
        return;
    // The note's short message on MIDI channel 1: status, key, velocity (release velocity for the note-off).
    const uint32_t message = status | uint32_t(*note) << 8 | uint32_t(kVelocity) << 16;
    MidiMessage(KeyboardWord(message), m_device->GetMaskBit());
}

CKeyboardPlayer* GetKeyboardPlayer() {
    if (g_registered)
        return g_registered;
    // The constructor sets g_registered, so the next call returns this player without creating
    // another.
    OwnedPlayer() = std::make_unique<CKeyboardPlayer>();
    return OwnedPlayer().get();
}

void DeleteKeyboardPlayer() {
    // Ends only the owned player, whose destructor clears the registration; a player constructed
    // elsewhere stays registered.
    OwnedPlayer().reset();
}
