#pragma once

class CMidiGeneratedList;

// Marks the performance groups that generate events other than notes (tempo changes, the styles). Code tells
// the family by a run-time type check; the list of generated events is the group's.
class CMidiEventAddingGroup {
public:
    virtual ~CMidiEventAddingGroup() = default;
    virtual CMidiGeneratedList& GetGenerated() = 0;

protected:
    CMidiEventAddingGroup() = default;
};
