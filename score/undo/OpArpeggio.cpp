/*
 * Creates, deletes, changes and links arpeggios through operations that can be undone. Each
 * operation names its arpeggio by a path of ids, resolves it when run and then checks that the
 * arpeggio still belongs to the event on that path. Insertion and deletion are each other's
 * inverse and carry the id and direction across. The link operation holds a second path for the
 * lower arpeggio, which it resolves and resets itself. CreateArpeggio and ConnectArpeggios do the
 * work on live objects and can be called without an operation.
 */
#include "score/undo/OpArpeggio.h"

#include "score/model/ArpeggioChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"

void CArpeggioOperation::SetPathFromArpeggio(CArpeggioChunk* arpeggio, Path& path) {
    SetDepth(2);
    SetPathFromEvent(arpeggio ? arpeggio->GetOwner() : nullptr, path);
    // A null arpeggio leaves id 0 and a null object, so GetArpeggioOf answers null for such a path
    // until it is resolved.
    path.ids[PathChild] = arpeggio ? arpeggio->GetId() : 0;
    path.objects[PathChild] = arpeggio;
}

CArpeggioChunk* CArpeggioOperation::GetArpeggioOf(const Path& path) const {
    auto* arpeggio = dynamic_cast<CArpeggioChunk*>(path.objects[PathChild]);
    auto* event = dynamic_cast<CVerticalEventChunk*>(path.objects[PathChunk]);
    // The owner check rejects an arpeggio that was detached or given to another event after the
    // path was filled.
    return arpeggio && event && arpeggio->GetOwner() == event ? arpeggio : nullptr;
}

bool CreateArpeggio(CVerticalEventChunk* event, int32_t id, int32_t direction) {
    if (!event || event->GetArpeggio())
        return false;
    auto arpeggio = std::make_unique<CArpeggioChunk>(id, direction, event->GetDocumentSettings());
    // On failure the unique_ptr still owns the new arpeggio and frees it on return.
    if (!arpeggio->AttachToVe(event))
        return false;
    // The event owns it now.
    arpeggio.release();
    return true;
}

bool ConnectArpeggios(CArpeggioChunk* upper, CArpeggioChunk* lower, bool connect) {
    if (!upper || !lower || upper == lower)
        return false;
    const CMeasure* a = upper->GetOwner() ? upper->GetOwner()->GetMeasure() : nullptr;
    const CMeasure* b = lower->GetOwner() ? lower->GetOwner()->GetMeasure() : nullptr;
    // An arpeggio without an event, or whose event has no measure, fails here as well, before
    // either side is touched.
    if (!a || !b || a->GetSystem() != b->GetSystem() || a->GetPart() != b->GetPart())
        return false;
    // Unlinking acts only while lower is the direct lower neighbour. If upper is linked to X and
    // the call names Y, the link to X stays and the result is still true.
    if (connect)
        upper->ConnectTo(lower, true);
    else if (upper->GetLower() == lower)
        upper->ConnectTo(nullptr, true);
    return true;
}

// ---- Insertion and deletion

COpArpeggioIns::COpArpeggioIns(CVerticalEventChunk* event, int32_t id, int32_t direction)
    : m_direction(direction) {
    // Depth 1 stops at the event, because the arpeggio does not exist yet. The id in the child
    // entry is the one to create, not one to look up.
    SetDepth(1);
    SetPathFromEvent(event, OwnPath());
    OwnPath().ids[PathChild] = id;
}

COpArpeggioIns::COpArpeggioIns(const Path& path, int32_t direction) : m_direction(direction) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpArpeggioIns::Execute() {
    if (!EnsureResolved())
        return false;
    // Reusing the stored id lets later operations that name the arpeggio by id find it again after
    // an undo or redo.
    return CreateArpeggio(GetTargetEvent(), GetPath().ids[PathChild], m_direction);
}

std::unique_ptr<COperation> COpArpeggioIns::CreateInverse() const {
    // The same ids serve both directions: the deletion reads the child entry as an arpeggio to
    // find, at depth 2.
    auto inverse = std::make_unique<COpArpeggioDel>(GetPath(), m_direction);
    inverse->SetScore(GetScore());
    return inverse;
}

COpArpeggioDel::COpArpeggioDel(CArpeggioChunk* arpeggio)
    : m_direction(arpeggio ? arpeggio->GetDirection() : 0) {
    SetPathFromArpeggio(arpeggio, OwnPath());
}

COpArpeggioDel::COpArpeggioDel(const Path& path, int32_t direction) : m_direction(direction) {
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpArpeggioDel::Execute() {
    if (!EnsureResolved())
        return false;
    // Null also when the arpeggio no longer belongs to the event on the path; nothing is deleted
    // then.
    CArpeggioChunk* arpeggio = GetTargetArpeggio();
    if (!arpeggio)
        return false;
    // The detached arpeggio dies with the pointer.
    return arpeggio->DetachFromVe() != nullptr;
}

std::unique_ptr<COperation> COpArpeggioDel::CreateInverse() const {
    // The insertion takes over the ids and sets its own depth of 1, so it does not search for the
    // deleted arpeggio.
    auto inverse = std::make_unique<COpArpeggioIns>(GetPath(), m_direction);
    inverse->SetScore(GetScore());
    return inverse;
}

// ---- Values

namespace {
// The top comes first and the bottom second, the order in which Execute hands the pair to
// SetRange.
std::pair<int32_t, int32_t> RangeOf(const CArpeggioChunk* arpeggio) {
    return arpeggio ? std::make_pair(arpeggio->GetTop(), arpeggio->GetBottom()) : std::make_pair(0, 0);
}
} // namespace

COpArpeggioChangePitches::COpArpeggioChangePitches(CArpeggioChunk* arpeggio, int32_t top, int32_t bottom)
    : CValueChangeOperation(RangeOf(arpeggio), std::make_pair(top, bottom)) {
    SetPathFromArpeggio(arpeggio, OwnPath());
}

COpArpeggioChangePitches::COpArpeggioChangePitches(const Path& path, std::pair<int32_t, int32_t> oldRange,
                                                   std::pair<int32_t, int32_t> newRange)
    : CValueChangeOperation(oldRange, newRange) {
    // The arpeggio already exists, so the path must resolve down to the child entry.
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpArpeggioChangePitches::Execute() {
    if (!EnsureResolved())
        return false;
    CArpeggioChunk* arpeggio = GetTargetArpeggio();
    if (!arpeggio)
        return false;
    arpeggio->SetRange(GetNewValue().first, GetNewValue().second);
    return true;
}

// The old roll length is read while the arpeggio is still unchanged; the inverse depends on it.
COpArpeggioProperty::COpArpeggioProperty(CArpeggioChunk* arpeggio, uint8_t rollLength)
    : CValueChangeOperation(arpeggio ? arpeggio->GetRollLength() : uint8_t(0), rollLength) {
    SetPathFromArpeggio(arpeggio, OwnPath());
}

COpArpeggioProperty::COpArpeggioProperty(const Path& path, uint8_t oldValue, uint8_t newValue)
    : CValueChangeOperation(oldValue, newValue) {
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpArpeggioProperty::Execute() {
    if (!EnsureResolved())
        return false;
    CArpeggioChunk* arpeggio = GetTargetArpeggio();
    if (!arpeggio)
        return false;
    arpeggio->SetRollLength(GetNewValue());
    return true;
}

// ---- Links

COpArpeggioConnect::COpArpeggioConnect(CArpeggioChunk* upper, CArpeggioChunk* lower, bool connect)
    : m_connect(connect) {
    SetPathFromArpeggio(upper, OwnPath());
    SetPathFromArpeggio(lower, m_lowerPath);
}

COpArpeggioConnect::COpArpeggioConnect(const Path& upperPath, const Path& lowerPath, bool connect)
    : m_connect(connect) {
    SetDepth(2);
    OwnPath().ids = upperPath.ids;
    m_lowerPath.ids = lowerPath.ids;
}

bool COpArpeggioConnect::Execute() {
    if (!EnsureResolved())
        return false;
    // EnsureResolved takes no path, so the lower one is handled here. It is looked up only when
    // its stored objects give no valid arpeggio.
    if (!GetArpeggioOf(m_lowerPath) && !ResolvePath(GetScore(), m_lowerPath))
        return false;
    return ConnectArpeggios(GetTargetArpeggio(), GetArpeggioOf(m_lowerPath), m_connect);
}

std::unique_ptr<COperation> COpArpeggioConnect::CreateInverse() const {
    // The ends keep their roles and only the flag turns: linking 4 above 7 is undone by unlinking
    // 4 from 7.
    auto inverse = std::make_unique<COpArpeggioConnect>(GetPath(), m_lowerPath, !m_connect);
    inverse->SetScore(GetScore());
    return inverse;
}

void COpArpeggioConnect::ResetTargets() {
    CArpeggioOperation::ResetTargets();
    // The ids stay, so the next Execute can look the lower arpeggio up again. Pointers left here
    // would be followed by GetArpeggioOf even after their objects were gone.
    m_lowerPath.objects.fill(nullptr);
}
