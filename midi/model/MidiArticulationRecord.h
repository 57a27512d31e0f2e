#pragma once

class CDurationChunk;
class CStemArticulations;

// Gives a chord the articulation groups its articulation record asks for, in the order accents (kinds 7, 6,
// then the strong ones 4 or 5), staccato, tenuto, mordents, tremolo, turn. The chord's earlier groups are
// deleted first. The caller queues the chord's MIDI measure.
void CreateArticulationGroups(CDurationChunk* chord, const CStemArticulations& record);
