#pragma once

#include <array>
#include <cstdint>

#include "score/undo/AtomOperation.h"

class CMidi;
class CMidiMeasure;
class CMidiObject;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;

// Base of every MIDI operation. Like a score operation it names its target by a path of persistent ids, here
// down the MIDI sequence: MIDI part, MIDI system and MIDI track, MIDI measure, event. It keeps no pointers
// between runs: every Execute resolves the path anew, so undo and redo, which delete objects and create them
// again with the same ids, never leave it holding a destroyed object.
class CMidiAtomOperation : public CAtomOperation {
public:
    // Entries of a path.
    enum PathEntry {
        PathPart = 0,
        PathSystem = 1,
        PathTrack = 2,
        PathMeasure = 3,
        PathEvent = 4,
        PathLength = 5
    };

    // Five persistent ids (0 = empty entry) and the objects found for them in the current run.
    struct Path {
        std::array<int32_t, PathLength> ids{};
        std::array<CMidiObject*, PathLength> objects{};
    };

    CMidiAtomOperation() = default;

    // Forgets the objects found in the last run; the next Execute looks them up again by id in any case.
    void ResetTargets() override;
    // The sequence the path is resolved in becomes the document's MIDI sequence (null without a document).
    void SetDocument(CDocumentContext* document) override;
    // Same non-zero merge key, another MIDI operation, and all five path ids equal.
    bool IsSameTarget(const COperation& other) const override;

    CMidi* GetMidi() const { return m_midi; }
    // Inverses built by an operation take its sequence here, since the history runs them without a document.
    void SetMidi(CMidi* midi) { m_midi = midi; }

    // How far the path is resolved: entry 1 from depth 1, entry 2 from depth 2, entry 3 from depth 3, entry 4
    // from depth 4; a negative depth resolves nothing.
    int32_t GetDepth() const { return m_depth; }
    const Path& GetPath() const { return m_path; }

    // Path setters: they write ids into the given path (the objects are found when the path is resolved).
    // Entry 0.
    void SetPathFromPart(CMidiPart* part, Path& path);
    // Entry 2 the track, entry 0 its part.
    void SetPathFromTrack(CMidiTrack* track, Path& path);
    // Entry 1 the system; withPart also entry 0, the system's part.
    void SetPathFromSystem(CMidiSystem* system, Path& path, bool withPart);
    // Entry 3 the measure, entry 2 its track, entry 0 the track's part, entry 1 its system.
    void SetPathFromMeasure(CMidiMeasure* measure, Path& path);

    // Fills the path's objects from its ids in the sequence, down to the operation's depth; false when the
    // sequence is missing or an object the path names within the depth is not found, and then no object is
    // left in the path. Objects not looked up are left null.
    bool ResolvePath(CMidi* midi, Path& path) const;

protected:
    void SetDepth(int32_t depth) { m_depth = depth; }
    Path& OwnPath() { return m_path; }
    // Resolves the own path; every Execute calls it first and changes nothing when it fails.
    bool ResolveOwnPath() { return ResolvePath(m_midi, m_path); }

    // The objects of the own path found by the last resolution, null for an entry not looked up.
    CMidiPart* GetTargetPart() const;
    CMidiSystem* GetTargetSystem() const;
    CMidiTrack* GetTargetTrack() const;
    CMidiMeasure* GetTargetMeasure() const;
    CMidiTrackEvent* GetTargetEvent() const;

private:
    Path m_path;
    CMidi* m_midi = nullptr;
    int32_t m_depth = 4;
};
