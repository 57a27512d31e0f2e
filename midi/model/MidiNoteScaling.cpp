/*
 * Scales the velocity and length of a part's marked notes, one tie chain at a time. The marked
 * notes are first reduced to the first pieces of their chains, then each of these gets its new
 * velocity and after it its new length. A recording transaction sends the changes through the
 * note's undoable operations; otherwise they go straight to the note and its track. A failed
 * change makes the result false but does not stop the loop.
 */
#include "midi/model/MidiNoteScaling.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiUndoGroup.h"
#include "score/undo/OperationTransaction.h"

std::vector<CMidiNote*> MarkedChainHeads(const CMidiPart& part, bool withGenerated) {
    std::vector<CMidiNote*> heads;
    std::set<CMidiNote*> seen;
    for (int t = 0; t < part.GetTrackCount(); ++t) {
        CMidiTrack* track = part.GetTrack(t);
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            CMidiMeasure* measure = track->GetMeasure(m);
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(e));
                if (!note || note->IsNoteOff() || !note->IsMarked() ||
                    (!withGenerated && note->GetGeneratingGroup()))
                    continue;
                // One marked piece is enough to bring in its chain, even if the first piece is
                // unmarked. The set drops repeats, while the vector keeps the order of discovery.
                CMidiNote* head = note->GetFirstTiedNote();
                if (head && seen.insert(head).second)
                    heads.push_back(head);
            }
        }
    }
    return heads;
}

bool ScaleMarkedNotes(CMidiPart& part, COperationTransaction* transaction, double velocityFactor,
                      double durationFactor) {
    if (velocityFactor == 1.0 && durationFactor == 1.0)
        return true;
    if (!std::isfinite(velocityFactor) || !std::isfinite(durationFactor) || velocityFactor < 0 ||
        durationFactor < 0)
        return false;
    // The first pieces of the marked chains, gathered before anything changes: a new length splits a chain
    // into other pieces and moves end markers between measures.
    const std::vector<CMidiNote*> heads = MarkedChainHeads(part, false);
    const bool recording = IsRecording(transaction);
    CMidiUndoGroup group(transaction, 0);
    bool ok = true;
    for (CMidiNote* head : heads) {
        const int32_t velocity = head->GetNotatedVelocity();
        // At factor 1.5 a velocity of 100 gives 150, held to 127. The lower bound is 1 because a
        // MIDI note-on with velocity 0 acts as a note-off.
        const auto scaledVelocity =
            int32_t(std::clamp(std::llround(double(velocity) * velocityFactor), 1LL, 127LL));
        // The sounding velocity is compared too, so a note whose performance differs from its
        // written value is still set when the factor leaves the latter alone.
        if (scaledVelocity != velocity || scaledVelocity != head->GetVelocity()) {
            if (recording)
                ok = head->ChangeVelocity(transaction, scaledVelocity) && ok;
            else
                head->SetVelocity(scaledVelocity, scaledVelocity, true);
        }
        const int32_t length = head->GetTiedDuration(true);
        // Far beyond any piece, and still clear of overflow when added to a start tick.
        const auto scaledLength =
            int32_t(std::clamp(std::round(double(length) * durationFactor), 1.0, double(INT32_MAX / 4)));
        if (scaledLength == length && scaledLength == head->GetTiedDuration())
            continue;
        if (recording) {
            // The call stands before ok, so it runs even after an earlier failure.
            ok = head->ChangeTiedDuration(transaction, scaledLength) && ok;
        } else {
            CMidiTrack* track = head->GetTrack();
            ok = track && track->SetNoteDuration(head, scaledLength) && ok;
        }
    }
    return ok;
}
