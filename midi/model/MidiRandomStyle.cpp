/*
 * Shifts the start and velocity of a measure's notes by random offsets for playback, leaving their
 * notated values as written. PreApply walks the chords of the score measure, not the MIDI event
 * list, and draws two numbers per note through NextSquared, which reads the replaceable generator.
 * The offsets are added to the note's current time and velocity, and the result is then carried
 * along the chain of tied notes, even into later measures.
 */
#include "midi/model/MidiRandomStyle.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiSystem.h"
#include "score/model/DurationChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"

CMidiRandomGenerator::CMidiRandomGenerator()
    : m_engine(uint32_t(std::chrono::system_clock::now().time_since_epoch().count())) {}

int32_t CMidiRandomGenerator::Next() {
    return int32_t(m_engine() % 32768u);
}

CMidiRandomStyle::CMidiRandomStyle(uint32_t timeRange, uint32_t velocityRange, int32_t id)
    : CMidiStyle(KindRandom, id), m_timeRange(timeRange), m_velocityRange(velocityRange),
      m_generator(std::make_unique<CMidiRandomGenerator>()) {}

void CMidiRandomStyle::SetRanges(uint32_t timeRange, uint32_t velocityRange) {
    m_timeRange = timeRange;
    m_velocityRange = velocityRange;
}

void CMidiRandomStyle::SetGenerator(std::unique_ptr<CMidiRandomGenerator> generator) {
    // NextSquared uses the generator without a null check, so a null must not get in here.
    if (generator)
        m_generator = std::move(generator);
}

double CMidiRandomStyle::NextSquared() {
    // A draw of 24576 gives u = 0.5 and returns 0.25; 8192 gives -0.5 and returns -0.25.
    const double u = 2.0 * m_generator->Next() / 32768.0 - 1.0;
    return u * std::fabs(u);
}

void CMidiRandomStyle::PreApply(CMidiMeasure* measure) {
    CMeasure* scoreMeasure = measure ? measure->GetScoreMeasure() : nullptr;
    CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    if (!scoreMeasure || !system)
        return;
    const int64_t length = measure->GetLength();
    const std::vector<CVerticalEventChunk*> events = scoreMeasure->CopyVerticalEvents();
    // With a fixed seed the outcome depends on the order of draws: slot by slot, event by event,
    // time before velocity.
    for (int32_t slot = 0; slot < 4; ++slot) {
        for (const CVerticalEventChunk* event : events) {
            for (CMidiNote* note : ChordNotes(event->GetVoiceChunk(slot))) {
                // Later pieces of a tie are skipped because the loop over their first note sets
                // them.
                if (note->GetTiedFrom() || note->GetMeasure() != measure)
                    continue;
                const auto dt = int64_t(NextSquared() * double(m_timeRange));
                const auto dv = int64_t(1.27 * NextSquared() * double(m_velocityRange));
                // A note at tick 5 with dt = -12 lands on 7.
                const int64_t moved = std::llabs(int64_t(note->GetTimeInMeasure()) + dt);
                // The velocity and the tied pieces stay unchanged too, though both numbers are
                // already drawn.
                if (moved >= length)
                    continue;
                const int32_t notatedTime = note->GetNotatedTimeInMeasure();
                const int32_t notatedVelocity = note->GetNotatedVelocity();
                const auto velocity = int32_t(std::clamp<int64_t>(note->GetVelocity() + dv, 0, 127));
                note->SetTime(int32_t(moved));
                note->SetNotatedTime(notatedTime);
                measure->InsertEventSorted(note, nullptr);
                note->SetVelocity(velocity, notatedVelocity, false);
                // The pieces tied on begin where the piece before them ends and sound with its velocity.
                for (CMidiNote *previous = note, *piece = note->GetTiedTo(); piece;
                     previous = piece, piece = piece->GetTiedTo()) {
                    CMidiMeasure* holder = piece->GetMeasure();
                    CMidiSystem* own = holder ? holder->GetSystem() : nullptr;
                    if (!own)
                        break;
                    // The previous piece has already been moved, so its shift passes on: a start
                    // of 1900 lasting 40 ends at 1940, tick 20 of a system starting at 1920.
                    const int64_t end = int64_t(previous->GetTime()) + previous->GetDuration();
                    const int64_t within = end - own->GetStartTick();
                    // A piece that would begin outside its own measure keeps its start but still
                    // takes the velocity.
                    if (within >= 0 && within < holder->GetLength()) {
                        const int32_t keptTime = piece->GetNotatedTimeInMeasure();
                        piece->SetTime(int32_t(within));
                        piece->SetNotatedTime(keptTime);
                        holder->InsertEventSorted(piece, nullptr);
                    }
                    piece->SetVelocity(velocity, piece->GetNotatedVelocity(), false);
                }
            }
        }
    }
    SortGenerated();
}
