#pragma once

class CMidiGeneratedList;

// Marks the performance groups that generate notes (ornaments, and the groups whose lengthened notes split at
// bar lines). Code tells the family by a run-time type check; the list of generated notes is the group's.
class CMidiNoteAddingGroup {
public:
    virtual ~CMidiNoteAddingGroup() = default;
    virtual CMidiGeneratedList& GetGenerated() = 0;

protected:
    CMidiNoteAddingGroup() = default;
};
