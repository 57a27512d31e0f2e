#pragma once

#include <vector>

class CMidiNote;
class CMidiPart;
class COperationTransaction;

// The part's scaling of velocities and durations: the written velocity and length of every marked note of
// the part, each tie chain once from its first piece (notes a performance group generated are left to their
// group): velocity round(v x velocityFactor) kept in 1..127, length round(d x durationFactor), at least 1
// tick. Nothing when both factors are 1. With a transaction that keeps a history the changes are undoable;
// otherwise they are made directly (the caller writes a score-linked part back into its score). False for a
// negative or non-finite factor, or when a change failed.
bool ScaleMarkedNotes(CMidiPart& part, COperationTransaction* transaction, double velocityFactor,
                      double durationFactor);

// The first pieces of the part's marked tie chains, each once, in track and time order; notes a performance
// group generated count only when asked for.
std::vector<CMidiNote*> MarkedChainHeads(const CMidiPart& part, bool withGenerated);
