// Ties with one head: recognition finds a tie drawn over a line break as two half arcs, each with one head.
#pragma once

class CStaff;
class CTieChunkData;

// Joins a tie that has one head with the head on the other side of the measure boundary: a tie with only a
// start head ends on a head at the same staff position in the first event of the staff's next measure, one
// with only an end head starts on such a head in the last event of the measure before. That head must be
// free on that side, or hold there a tie that has only that head (the other half of the same tie, which is
// deleted so that one tie remains). Answers the tie that now joins both heads; null, with nothing changed,
// when no such head exists or the tie has two heads or none.
CTieChunkData* JoinHalfTie(CTieChunkData* tie);

// Every tie of the staff that has one head joins its other half as above; those still lacking a head are
// deleted. A tie needs both heads to be saved: loading drops one without them.
void JoinOrDropHalfTies(CStaff* staff);
