#pragma once

// The engine the program loads at start-up in the application tests: on a virtual clock with one capture
// output (an ALSA-like port, on which the MIDI Mapper plays) and the MIDI inputs a test asks for (none by
// default). Every short message reaching the output and every command word is kept.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "midi/playback/engine/CaptureDevices.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/engine/TimerEngine.h"

class CCaptureEngine {
public:
    void SetInputs(std::vector<std::string> inputs) { m_inputs = std::move(inputs); }
    // A message from the first input, as the keyboard would send it.
    bool Inject(uint32_t message) { return m_log->Inject(0, message); }
    void Install() {
        m_clock = std::make_shared<CVirtualEngineClock>();
        m_log = std::make_shared<CCaptureLog>(m_clock);
        SetTimerEngineClock(m_clock);
        SetTimerEngineDeviceProvider([log = m_log, inputs = m_inputs] {
            return std::make_unique<CCaptureDeviceProvider>(
                log, std::vector<CCaptureDeviceProvider::SOutputSpec>{{"Port A", 1}}, inputs);
        });
        SetTimerEngineWordObserver([this](uint32_t word, uint32_t) { m_words.push_back(word); });
    }
    void Remove() {
        SetTimerEngineClock(nullptr);
        SetTimerEngineDeviceProvider(nullptr);
        SetTimerEngineWordObserver(nullptr);
    }
    void Advance(int64_t milliseconds) { m_clock->AdvanceBy(milliseconds * 1000); }
    int64_t NowMs() const { return m_clock->Now() / 1000; }

    // The keys of the note-ons (velocity above 0) and note-offs sent, in order.
    std::vector<int> NoteOns() const { return Keys(true); }
    std::vector<int> NoteOffs() const { return Keys(false); }
    // The clock time of the first note-on or note-off of the key sent at or after a time; -1 when none was.
    int64_t FirstSentUs(int key, bool on, int64_t fromUs = 0) const {
        for (const CCaptureLog::SSent& sent : m_log->GetSent())
            if (sent.timeUs >= fromUs && int((sent.message >> 8) & 0x7F) == key &&
                (on ? IsNoteOn(sent.message) : IsNoteOff(sent.message)))
                return sent.timeUs;
        return -1;
    }
    // The same in milliseconds, for note-ons.
    int64_t FirstNoteOnMs(int key, int64_t fromMs = 0) const {
        const int64_t us = FirstSentUs(key, true, fromMs * 1000);
        return us < 0 ? -1 : us / 1000;
    }
    // An all-notes-off controller or a reset reached the output.
    bool AllNotesOffSent() const {
        for (const CCaptureLog::SSent& sent : m_log->GetSent())
            if ((sent.message & 0xF0) == 0xB0 && ((sent.message >> 8) & 0x7F) == 123)
                return true;
        return m_log->GetResetCount(0) > 0;
    }
    // The last command word with the code in its top byte; 0 when none was sent.
    uint32_t LastWord(uint32_t code) const {
        for (auto word = m_words.rbegin(); word != m_words.rend(); ++word)
            if (*word >> 24 == code)
                return *word;
        return 0;
    }
    // Forgets the command words sent so far.
    void Clear() { m_words.clear(); }

private:
    static bool IsNoteOn(uint32_t message) {
        return (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0;
    }
    static bool IsNoteOff(uint32_t message) {
        return (message & 0xF0) == 0x80 || ((message & 0xF0) == 0x90 && !IsNoteOn(message));
    }
    std::vector<int> Keys(bool on) const {
        std::vector<int> keys;
        for (const CCaptureLog::SSent& sent : m_log->GetSent())
            if (on ? IsNoteOn(sent.message) : IsNoteOff(sent.message))
                keys.push_back(int((sent.message >> 8) & 0x7F));
        return keys;
    }

    std::shared_ptr<CVirtualEngineClock> m_clock;
    std::shared_ptr<CCaptureLog> m_log;
    std::vector<uint32_t> m_words;
    std::vector<std::string> m_inputs;
};
