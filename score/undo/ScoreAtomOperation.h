#pragma once

#include <array>
#include <cstdint>

#include "score/undo/AtomOperation.h"

class CChunk;
class CMeasure;
class CMeasureChunk;
class CPart;
class CScore;
class CScoreObject;
class CStaff;
class CSystem;

// Base of every score operation. The operation never holds on to its target across undo and redo: it names it
// by a path of persistent ids from the part down to the object and finds the objects again when it runs. Undo
// deletes objects and redo creates them anew with the same ids, so only ids survive; the pointers found in
// one run are forgotten after it (ResetTargets).
class CScoreAtomOperation : public CAtomOperation {
public:
    // Entries of a path.
    enum PathEntry {
        PathPart = 0,
        PathSystem = 1,
        PathStaff = 2,
        PathMeasure = 3,
        PathChunk = 4,      // a measure chunk, or an object the operation looks up itself
        PathChild = 5,      // a child of the chunk (a chord or rest of a vertical event)
        PathGrandchild = 6, // a child of that child (a note head of the chord)
        PathLength = 7
    };

    // Seven persistent ids (0 = empty entry) and the objects found for them.
    struct Path {
        std::array<int32_t, PathLength> ids{};
        std::array<CScoreObject*, PathLength> objects{};
    };

    CScoreAtomOperation() = default;

    // Clears the resolved flag and the objects: the next Execute looks them up again by id.
    void ResetTargets() override;
    // The score the path is resolved in becomes the document's score (null without a document).
    void SetDocument(CDocumentContext* document) override;
    // Same non-zero merge key, another score operation, and all seven path ids equal.
    bool IsSameTarget(const COperation& other) const override;
    // A hash of the path's ids: equal for operations of the same target.
    uint64_t GetMergeTarget() const override;

    CScore* GetScore() const { return m_score; }
    // The transaction sets its override score here after SetDocument.
    void SetScore(CScore* score) { m_score = score; }

    // How far below the measure a path is resolved: 0 stops at the measure (an id in the chunk entry is then
    // only carried as a value), 1 resolves the chunk, 2 also the child, 3 also the grandchild.
    int32_t GetDepth() const { return m_depth; }
    const Path& GetPath() const { return m_path; }
    bool IsResolved() const { return m_resolved; }

    // Path setters. Each writes ids and objects into the given path; writing the part entry of the
    // operation's own path also marks it resolved, since the objects stored are current. Entry index of the
    // own path := the object (null empties it).
    void SetPathEntry(int index, CScoreObject* object);
    // Entry 0.
    void SetPathFromPart(CPart* part, Path& path);
    // Entry 2 the staff, entry 0 its part.
    void SetPathFromStaff(CStaff* staff, Path& path);
    // Entry 1 the system; withPart also entry 0, the system's part.
    void SetPathFromSystem(CSystem* system, Path& path, bool withPart);
    // Entry 3 the measure, entry 2 its staff, entry 0 the staff's part (the system's part when the measure
    // has no staff), entry 1 its system.
    void SetPathFromMeasure(CMeasure* measure, Path& path);

    // Fills the path's objects from its ids in the score, down to the operation's depth; false when the score
    // is missing or an object named by the path is not found. Objects below the depth are left null.
    bool ResolvePath(CScore* score, Path& path) const;

protected:
    void SetDepth(int32_t depth) { m_depth = depth; }
    Path& OwnPath() { return m_path; }
    // An operation on a chunk of a measure: depth 1, the own path is the chunk's measure's with the chunk in
    // the chunk entry (all empty without a chunk).
    void SetPathFromMeasureChunk(CMeasureChunk* chunk);
    // Resolves the own path unless it is resolved already; false (and nothing may be changed) on failure.
    bool EnsureResolved();

    // The objects of the own path, of their expected kinds; null when the entry is empty or the path is not
    // resolved.
    CPart* GetTargetPart() const;
    CSystem* GetTargetSystem() const;
    CStaff* GetTargetStaff() const;
    CMeasure* GetTargetMeasure() const;
    CChunk* GetTargetChunk(int index) const;

private:
    void WriteEntry(Path& path, int index, CScoreObject* object);

    Path m_path;
    bool m_resolved = false;
    CScore* m_score = nullptr;
    int32_t m_depth = 0;
};
