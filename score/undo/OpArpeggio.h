#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "score/undo/ValueChangeOperation.h"
#include "score/undo/VerticalEventOperation.h"

class CArpeggioChunk;

// Base of the arpeggio operations. An arpeggio belongs to a vertical event, not to the measure: the path
// names the event's measure, the event in the chunk entry and the arpeggio in the child entry.
class CArpeggioOperation : public CVerticalEventOperation {
protected:
    // Depth 2: the arpeggio's event path with the arpeggio in entry 5.
    void SetPathFromArpeggio(CArpeggioChunk* arpeggio, Path& path);
    // The arpeggio of the resolved path, when it still belongs to the event the path names; else null.
    CArpeggioChunk* GetArpeggioOf(const Path& path) const;
    CArpeggioChunk* GetTargetArpeggio() const { return GetArpeggioOf(GetPath()); }
};

// Creates an arpeggio with the id and direction and hands it to the event. False, with nothing created,
// without an event or when the event holds an arpeggio already.
bool CreateArpeggio(CVerticalEventChunk* event, int32_t id, int32_t direction);
// Links the upper arpeggio above the lower one (connect) or unlinks the upper one from its lower neighbour,
// both sides. False, with nothing changed, when one is missing or the two lie in different parts or systems.
bool ConnectArpeggios(CArpeggioChunk* upper, CArpeggioChunk* lower, bool connect);

// Inserts an arpeggio with a given id and direction at a vertical event (the event in the chunk entry, the
// new id in the child entry).
class COpArpeggioIns : public CArpeggioOperation {
public:
    COpArpeggioIns(CVerticalEventChunk* event, int32_t id, int32_t direction);
    // From stored values (the inverse of a deletion).
    COpArpeggioIns(const Path& path, int32_t direction);
    bool Execute() override;
    // COpArpeggioDel of the same arpeggio.
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int32_t m_direction;
};

// Deletes an arpeggio; the deleting code records its range, roll length and links first.
class COpArpeggioDel : public CArpeggioOperation {
public:
    explicit COpArpeggioDel(CArpeggioChunk* arpeggio);
    COpArpeggioDel(const Path& path, int32_t direction);
    bool Execute() override;
    // COpArpeggioIns with the same id and direction.
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int32_t m_direction;
};

// Changes the top and bottom limits (staff position words) of an arpeggio.
class COpArpeggioChangePitches : public CValueChangeOperation<CArpeggioOperation, COpArpeggioChangePitches,
                                                              std::pair<int32_t, int32_t>> {
public:
    COpArpeggioChangePitches(CArpeggioChunk* arpeggio, int32_t top, int32_t bottom);
    COpArpeggioChangePitches(const Path& path, std::pair<int32_t, int32_t> oldRange,
                             std::pair<int32_t, int32_t> newRange);
    bool Execute() override;
};

// Changes the roll length of an arpeggio (and so of its whole chain).
class COpArpeggioProperty : public CValueChangeOperation<CArpeggioOperation, COpArpeggioProperty, uint8_t> {
public:
    COpArpeggioProperty(CArpeggioChunk* arpeggio, uint8_t rollLength);
    COpArpeggioProperty(const Path& path, uint8_t oldValue, uint8_t newValue);
    bool Execute() override;
};

// Links (flag set) or unlinks (flag clear) an arpeggio and the one below it; the inverse negates the flag.
class COpArpeggioConnect : public CArpeggioOperation {
public:
    COpArpeggioConnect(CArpeggioChunk* upper, CArpeggioChunk* lower, bool connect);
    COpArpeggioConnect(const Path& upperPath, const Path& lowerPath, bool connect);
    // Resolves both paths; false when either is missing or the two lie in different parts or systems.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    void ResetTargets() override;

private:
    Path m_lowerPath;
    bool m_connect;
};
