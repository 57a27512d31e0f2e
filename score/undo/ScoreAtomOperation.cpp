/*
 * Stores an operation's target as a path of ids and turns the ids back into objects through the
 * score. The path setters go through WriteEntry, which keeps the id and the object of an entry in
 * step. EnsureResolved looks the own path up with ResolvePath unless it is marked resolved, and
 * the GetTarget methods answer only while that mark is set. After ResetTargets, a score must
 * therefore be set and EnsureResolved must succeed before the getters return objects again.
 */
#include "score/undo/ScoreAtomOperation.h"

#include "score/model/Chunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/MeasureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

// The ids and the score stay, as the next lookup needs both.
void CScoreAtomOperation::ResetTargets() {
    m_resolved = false;
    m_path.objects.fill(nullptr);
}

void CScoreAtomOperation::SetDocument(CDocumentContext* document) {
    m_score = document ? document->GetScore() : nullptr;
}

bool CScoreAtomOperation::IsSameTarget(const COperation& other) const {
    if (!CAtomOperation::IsSameTarget(other))
        return false;
    const auto* scoreOther = dynamic_cast<const CScoreAtomOperation*>(&other);
    return scoreOther && scoreOther->m_path.ids == m_path.ids;
}

// Different paths can share a hash, so equal values do not replace the id comparison in
// IsSameTarget.
uint64_t CScoreAtomOperation::GetMergeTarget() const {
    // FNV-1a over the ids.
    uint64_t hash = 14695981039346656037ull;
    for (const int32_t id : m_path.ids) {
        // The cast stops sign extension: an id of -1 enters the hash as 0xFFFFFFFF, not as 64 set
        // bits.
        hash ^= uint32_t(id);
        hash *= 1099511628211ull;
    }
    return hash;
}

void CScoreAtomOperation::WriteEntry(Path& path, int index, CScoreObject* object) {
    if (index < 0 || index >= PathLength)
        return;
    path.ids[size_t(index)] = object ? object->GetId() : 0;
    path.objects[size_t(index)] = object;
    // The address tells the own path from a second one, such as a destination, whose writes must
    // not mark the own path resolved. A null part sets the mark too.
    if (index == PathPart && &path == &m_path)
        m_resolved = true;
}

void CScoreAtomOperation::SetPathEntry(int index, CScoreObject* object) {
    WriteEntry(m_path, index, object);
}

void CScoreAtomOperation::SetPathFromPart(CPart* part, Path& path) {
    WriteEntry(path, PathPart, part);
}

void CScoreAtomOperation::SetPathFromStaff(CStaff* staff, Path& path) {
    WriteEntry(path, PathStaff, staff);
    WriteEntry(path, PathPart, staff ? staff->GetPart() : nullptr);
}

void CScoreAtomOperation::SetPathFromSystem(CSystem* system, Path& path, bool withPart) {
    WriteEntry(path, PathSystem, system);
    if (withPart)
        WriteEntry(path, PathPart, system ? system->GetPart() : nullptr);
}

void CScoreAtomOperation::SetPathFromMeasureChunk(CMeasureChunk* chunk) {
    SetDepth(1);
    SetPathFromMeasure(chunk ? chunk->GetMeasure() : nullptr, m_path);
    SetPathEntry(PathChunk, chunk);
}

// The entries from PathChunk on keep their values, so callers write those separately, before or
// after this call.
void CScoreAtomOperation::SetPathFromMeasure(CMeasure* measure, Path& path) {
    CStaff* staff = measure ? measure->GetStaff() : nullptr;
    CSystem* system = measure ? measure->GetSystem() : nullptr;
    CPart* part = staff ? staff->GetPart() : (system ? system->GetPart() : nullptr);
    WriteEntry(path, PathMeasure, measure);
    WriteEntry(path, PathStaff, staff);
    WriteEntry(path, PathPart, part);
    WriteEntry(path, PathSystem, system);
}

// Walks from the part downwards, each object being searched in the one above it. On failure the
// objects found so far stay in the path, so the result must be checked before they are used.
bool CScoreAtomOperation::ResolvePath(CScore* score, Path& path) const {
    path.objects.fill(nullptr);
    if (!score)
        return false;
    const auto& ids = path.ids;
    // A path without a part counts as resolved, with every object null.
    if (ids[PathPart] == 0)
        return true;
    CPart* part = score->FindPartById(ids[PathPart]);
    if (!part)
        return false;
    path.objects[PathPart] = part;

    CStaff* staff = nullptr;
    CSystem* system = nullptr;
    if (ids[PathStaff] != 0) {
        staff = part->FindStaffById(ids[PathStaff]);
        if (!staff)
            return false;
        path.objects[PathStaff] = staff;
    }
    if (ids[PathSystem] != 0) {
        system = part->FindSystemById(ids[PathSystem]);
        if (!system)
            return false;
        path.objects[PathSystem] = system;
    }

    if (ids[PathMeasure] == 0)
        return true;
    CMeasure* measure = nullptr;
    // When both are named the system is searched, not the staff. With neither, the measure stays
    // null and the lookup fails.
    if (system)
        measure = system->FindMeasureById(ids[PathMeasure]);
    else if (staff)
        measure = staff->FindMeasure(ids[PathMeasure]);
    if (!measure)
        return false;
    path.objects[PathMeasure] = measure;

    // At depth 0 with ids 3, 8, 5, 20, 41 in the first five entries, the walk ends here with true:
    // the measure 20 is found and 41 stays a bare id.
    if (ids[PathChunk] == 0 || m_depth < 1)
        return true;
    CChunk* chunk = measure->FindChunkById(ids[PathChunk]);
    if (!chunk)
        return false;
    path.objects[PathChunk] = chunk;

    if (m_depth < 2 || ids[PathChild] == 0)
        return true;
    CChunk* child = chunk->FindChildById(ids[PathChild]);
    if (!child)
        return false;
    path.objects[PathChild] = child;

    if (m_depth < 3 || ids[PathGrandchild] == 0)
        return true;
    CChunk* grandchild = child->FindChildById(ids[PathGrandchild]);
    if (!grandchild)
        return false;
    path.objects[PathGrandchild] = grandchild;
    return true;
}

// A failure leaves the mark unset, so the next call searches again; a success is reused until
// ResetTargets.
bool CScoreAtomOperation::EnsureResolved() {
    if (!m_resolved)
        m_resolved = ResolvePath(m_score, m_path);
    return m_resolved;
}

CPart* CScoreAtomOperation::GetTargetPart() const {
    return m_resolved ? dynamic_cast<CPart*>(m_path.objects[PathPart]) : nullptr;
}

CSystem* CScoreAtomOperation::GetTargetSystem() const {
    return m_resolved ? dynamic_cast<CSystem*>(m_path.objects[PathSystem]) : nullptr;
}

CStaff* CScoreAtomOperation::GetTargetStaff() const {
    return m_resolved ? dynamic_cast<CStaff*>(m_path.objects[PathStaff]) : nullptr;
}

CMeasure* CScoreAtomOperation::GetTargetMeasure() const {
    return m_resolved ? dynamic_cast<CMeasure*>(m_path.objects[PathMeasure]) : nullptr;
}

CChunk* CScoreAtomOperation::GetTargetChunk(int index) const {
    if (!m_resolved || index < PathChunk || index >= PathLength)
        return nullptr;
    return dynamic_cast<CChunk*>(m_path.objects[size_t(index)]);
}
