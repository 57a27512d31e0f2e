#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CMidi;
class CMidiParam;
class CMidiProgramChange;
class CMidiTrack;
class CMidiTrackEvent;
class COperationTransaction;
class QWidget;

// The ways other code edits one MIDI event: applying the edited parameters of an event, running the event
// dialog with its undo group, and finding or inserting a program change on a track.

// Tells every view of the sequence's document that the sequence changed (hint code 0).
void UpdateEventViews(CMidi* midi);

// At most this many columns of an event are edited.
constexpr int kMaxEventColumns = 10;

// Lets parameter i read control i (when there is one) and apply its change, for every column below the
// event's parameter count (at most 10) that has a parameter; true when any of them changed the event. An
// end marker stands for its note. Nothing without event, sequence or document.
//
// A note of a sequence linked to a score is edited as one step "Move note pitch/time" of the sequence's
// transaction: its key, velocity and voice change through its score note, its time and length change in the
// sequence outside the history and the measures they touch are written back into the score. Afterwards the
// linked score is laid out again. The sequence re-assigns its channels in every case.
bool ApplyEventParams(CMidiTrackEvent* event, const std::vector<std::unique_ptr<CMidiParam>>& params,
                      const std::vector<QWidget*>& controls);

// Runs the event dialog for the event and settles the transaction the caller has a group open on (null:
// none). Delete is offered only when allowDelete is set and the event is a program change with a program of
// its own. OK ends the caller's group and updates the document's views; Cancel rolls it back (an event the
// caller has just inserted goes again); Delete rolls it back and removes the event as one step "Delete midi
// event" (on the sequence's transaction when the caller gave none). Returns the dialog's result: 1 OK, 2
// Cancel, 2016 Delete.
int ShowEventDialog(CMidi* midi, CMidiTrackEvent* event, QWidget* parent, COperationTransaction* transaction,
                    bool allowDelete);

// The track's program change at the tick; when it has none there, one is inserted in a group "Insert midi
// event" that is left open on the sequence's transaction (handed out in transaction, null when the program
// change was found) for the caller to end or roll back. The inserted one takes the instrument in force at the
// tick: the staff's instrument of voice number % 4 for a staff track, else a new instrument on channel number
// of the first active output device, replaced by the instrument of every program change up to the tick. Null
// without sequence or track, or when no measure holds the tick (the group is then still open).
CMidiProgramChange* FindOrInsertProgramChange(CMidi* midi, CMidiTrack* track, int32_t number,
                                              COperationTransaction*& transaction, int32_t tick,
                                              bool& created);

// The instrument-change tool: finds or inserts the program change at the tick for the voice and runs the
// event dialog on it, offering Delete only for one that existed before; rolls the insertion group back when
// no program change could be had. Returns the dialog's result, 0 when none ran.
int EditProgramChange(CMidi* midi, CMidiTrack* track, int32_t voice, int32_t tick, QWidget* parent);
