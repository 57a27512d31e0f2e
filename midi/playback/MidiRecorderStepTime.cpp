// CMidiRecorder: step-time entry. The step window's commands 310-327 choose the step length, move the entry
// position by beats and measures, and take back steps.

#include "midi/model/Midi.h"
#include <algorithm>

#include "midi/model/MidiSystem.h"
#include "midi/playback/MidiRecorder.h"
#include "midi/playback/MidiTransport.h"
#include "platform/Arithmetic.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

// The table follows the command order: 318 is entry 8, one quarter, and 310 is entry 0, two
// quarters divided by 3, or 320 ticks at 480 per quarter.
bool StepLengthOfCommand(uint32_t command, int32_t& quarters, int32_t& divisor) {
    static constexpr int32_t kLengths[][2] = {{2, 3}, {2, 6}, {2, 12}, {3, 1}, {3, 2}, {3, 4}, {4, 1},
                                              {2, 1}, {1, 1}, {1, 2},  {1, 4}, {1, 8}, {1, 16}};
    // Outputs stay untouched for other commands. OnStepCommand relies on this, as it passes its
    // current step length members directly.
    if (command < kStepCommandFirstLength || command > kStepCommandLastLength)
        return false;
    quarters = kLengths[command - kStepCommandFirstLength][0];
    divisor = kLengths[command - kStepCommandFirstLength][1];
    return true;
}

int32_t StepCommandTarget(uint32_t command, const CMidiSystem* system, int32_t repeat, int32_t position) {
    if (!system)
        return position;
    const int64_t start = system->GetStartTick();
    const int64_t length = system->GetLength();
    const int64_t beatLength = system->GetBeatLength();
    const int64_t numerator = system->GetNumerator();
    // With start 3840, length 1920 and repeat 2 this is 7680. Position 8200 then lies 520 ticks
    // in, which is beat 1 at 480 ticks per beat.
    const int64_t repeatStart = int64_t(repeat) * length + start;
    // A system without beats (a damaged signature) counts as being on its first beat.
    const int64_t beat = beatLength > 0 ? (int64_t(position) - repeatStart) / beatLength : 0;
    const CMidiSystem* previous = system->GetPrevious();
    const CMidiSystem* next = system->GetNext();
    int64_t target = position;
    switch (command) {
    case kStepCommandPreviousBeat:
        // From beat 0 the move goes to the last beat of the preceding repeat, or else of the
        // previous system, using that system's own signature. Position 8200 above goes to 7680;
        // 7680 goes to 7200.
        if (beat > 0)
            target = (beat - 1) * beatLength + repeatStart;
        else if (repeat > 0)
            target = (numerator - 1) * beatLength + (int64_t(repeat) - 1) * length + start;
        else if (previous)
            target = (int64_t(previous->GetNumerator()) - 1) * previous->GetBeatLength() +
                     previous->GetStartTick();
        else
            target = 0;
        break;
    case kStepCommandNextBeat:
        if (beat + 1 < numerator)
            target = (beat + 1) * beatLength + repeatStart;
        else if (next)
            target = next->GetStartTick();
        else
            target = (int64_t(repeat) + 1) * length + start;
        break;
    case kStepCommandPreviousMeasure:
        // The target is the start of the preceding measure, even from the middle of one: 8200 in
        // repeat 2 goes to 5760.
        if (repeat > 0)
            target = (int64_t(repeat) - 1) * length + start;
        else
            target = previous ? previous->GetStartTick() : 0;
        break;
    case kStepCommandNextMeasure:
        target = next ? next->GetStartTick() : (int64_t(repeat) + 1) * length + start;
        break;
    default:
        break;
    }
    return ClampToInt32(target);
}

int32_t CMidiRecorder::GetStepLength() const {
    CMidi* midi = GetSequence();
    const int64_t ticksPerQuarter = midi ? midi->GetResolution() : CMidi::kDefaultResolution;
    // A divisor of zero or less gives length 0. Otherwise the division truncates: two quarters
    // divided by 3 at 100 ticks per quarter is 66.
    if (m_stepDivisor <= 0)
        return 0;
    return ClampToInt32(int64_t(m_stepQuarters) * ticksPerQuarter / m_stepDivisor);
}

void CMidiRecorder::OnStepCommand(uint32_t command) {
    if (!IsStepTime() || !m_transport || command < kStepCommandFirstLength ||
        command > kStepCommandNextMeasure)
        return;
    CMidi* midi = GetSequence();
    const CMidiSystem* system = m_transport->GetSystem();
    if (!midi || !system)
        return;
    // 1. A step length.
    if (StepLengthOfCommand(command, m_stepQuarters, m_stepDivisor))
        return;
    const int32_t position = m_transport->GetPosition();
    int32_t target = position;
    if (command == kStepCommandBack) {
        // 2. Take back the open step, else the last recorded one.
        // A stand-alone sequence records its steps in the document's own history.
        COperationHistory* history = m_history       ? m_history.get()
                                     : m_transaction ? m_transaction->GetHistory()
                                                     : nullptr;
        // An open step has not moved the position yet, since RecordNoteEnd locates only after
        // closing the group. Rolling back therefore leaves the position where it is.
        if (m_stepGroupOpen && m_transaction) {
            m_transaction->Rollback();
            m_stepGroupOpen = false;
        } else if (m_stepCount >= 1) {
            // The step count limits the undo to steps of this recording, which matters when the
            // history is the document's own and holds earlier edits.
            target = ClampToInt32(int64_t(position) - GetStepLength());
            if (history)
                history->Undo();
            --m_stepCount;
        }
        // What was taken back may have made the instrument an input went to: it is looked up again.
        for (auto& slots : m_inputInstruments)
            std::fill(slots.begin(), slots.end(), nullptr);
        midi->UpdateViews(0, nullptr);
    } else {
        // 3-6. Beats and measures.
        target = StepCommandTarget(command, system, m_transport->GetSystemRepeat(), position);
    }
    // 7. A moved position starts a new chord.
    if (target != position) {
        // A key held across the move now gets its length from the distance: struck at 960 and
        // released at 1920, it lasts 960 ticks. The next note-on sets the flag again.
        m_chordOpen = false;
        LocateTo(target);
    }
}

// Calling this twice is harmless: InputInstrument may already have opened the group for a new
// instrument, and the note then joins it.
void CMidiRecorder::OpenStepGroup() {
    if (m_stepGroupOpen || !m_transaction)
        return;
    m_transaction->Begin(kLabelRecordStep);
    m_stepGroupOpen = true;
}

// Only a group that was really opened counts as a step, so the count matches what can be undone.
// Without a transaction none opens and the count stays unchanged.
void CMidiRecorder::CloseStepGroup() {
    if (!m_stepGroupOpen)
        return;
    m_stepGroupOpen = false;
    if (m_transaction)
        m_transaction->End();
    ++m_stepCount;
}
