/*
 * Keeps an ordered list of chords, turns it into one drawn piece per measure, and makes the stems
 * end on a straight line between two packed heights. Membership edits enter through AddStem or
 * RemoveStem, which trade calls with the chord's SetBeam until both sides agree and then run
 * RebuildPieces: sort, lay out pieces, hand out chords, compute extents, stem ends and segments,
 * with later steps reading what earlier ones left. Loading goes through Read and ResolveReference
 * instead, which fill the list without a rebuild. Edits such as fitting, splitting and merging are
 * recorded when the transaction keeps a history and otherwise act at once.
 */
#include "score/spanning/BeamChunkData.h"

#include <algorithm>
#include <tuple>

#include "platform/Arithmetic.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/BeamChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/OpBeamPitchEx.h"
#include "score/undo/OpLongChunkAssociate.h"
#include "score/undo/OpLongChunkChangeStaff.h"
#include "score/undo/OpLongChunkCreate.h"
#include "score/undo/OpLongChunkDel.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The bits of a packed height below and above the selector bits.
constexpr int32_t kNonSelectorMask = ~CBeamChunkData::kSelectorMask;

bool IsChordTag(uint32_t tag) {
    return tag == CStemChunk::kTag || tag == CTabulatureStemChunk::kTag;
}

// A staff position word as a packed height (word << 8), kept in 32 bits the way the heights store it.
int32_t PackWord(int64_t word) {
    // The shift wraps into 32 bits instead of clamping, so the selector bits keep their places:
    // word 0x088010 becomes 0x08801000. Going through unsigned types keeps the shift defined for
    // negative words.
    return int32_t(uint32_t(uint64_t(word) << 8));
}

// The chord's own stem end including the stem: the lower bound with its stem when the own length is
// negative, else the upper bound with its stem.
int32_t OwnStemEnd(const CStemChunk& chord) {
    // Lengths are in height units, 256 a staff step, while positions are whole steps. A highest
    // position of 0x088004 with length 0x700 (seven steps) ends at 0x08800B00.
    const int64_t length = chord.GetStemLengthRaw();
    if (length < 0)
        return ClampToInt32(length + 256 * int64_t(chord.GetLowestPosition()));
    return ClampToInt32((length > 0 ? length : 0) + 256 * int64_t(chord.GetHighestPosition()));
}

} // namespace

CBeamChunkData::CBeamChunkData(int32_t id) : CLongChunkData(kTag, id) {}

CBeamChunkData::~CBeamChunkData() {
    // The pieces release their chords' piece links as they go; then the chords forget the beam.
    DestroyPieces();
    for (CDurationChunk* chord : m_stems) {
        // The link is cleared directly, because SetBeam would call RemoveStem, which erases from
        // the list being walked here and rebuilds the pieces. A chord that already names another
        // beam is left alone.
        if (chord->m_beam == this)
            chord->m_beam = nullptr;
    }
    m_stems.clear();
}

// ---- Chords
// ---------------------------------------------------------------------------------------------------

CDurationChunk* CBeamChunkData::GetNextStem(const CDurationChunk* chord) const {
    auto found = std::find(m_stems.begin(), m_stems.end(), chord);
    // The first test must stay first: stepping past the end of the list for an unknown chord would
    // be undefined.
    if (found == m_stems.end() || found + 1 == m_stems.end())
        return nullptr;
    return *(found + 1);
}

CDurationChunk* CBeamChunkData::GetPreviousStem(const CDurationChunk* chord) const {
    auto found = std::find(m_stems.begin(), m_stems.end(), chord);
    if (found == m_stems.end() || found == m_stems.begin())
        return nullptr;
    return *(found - 1);
}

bool CBeamChunkData::IsLastStem(const CDurationChunk* chord) const {
    // Without the null test, a null chord would match the null last chord of an empty beam.
    return chord && GetLastStem() == chord;
}

bool CBeamChunkData::IsSecondStem(const CDurationChunk* chord) const {
    return chord && m_stems.size() >= 2 && m_stems[1] == chord;
}

bool CBeamChunkData::IsPenultimateStem(const CDurationChunk* chord) const {
    // The size test also keeps the unsigned subtraction from wrapping on a shorter list. In a beam
    // of two chords this is the first chord.
    return chord && m_stems.size() >= 2 && m_stems[m_stems.size() - 2] == chord;
}

// Runs twice for a new chord. The first pass only asks the chord to link itself; SetBeam then
// re-enters with the link set, and that second pass lists the chord and rebuilds.
bool CBeamChunkData::AddStem(CDurationChunk* chord) {
    if (!chord || !IsChordTag(chord->GetTag()))
        return false;
    if (chord->GetBeam() != this) {
        // The chord's SetBeam calls back here once its link names this beam.
        chord->SetBeam(this);
        // The link is read back, so a chord that did not accept the beam is reported as false.
        return chord->GetBeam() == this;
    }
    // A chord already listed is not added twice, but the pieces are still rebuilt. Appending is
    // enough for a new one, since RebuildPieces sorts the list.
    if (std::find(m_stems.begin(), m_stems.end(), chord) == m_stems.end())
        m_stems.push_back(chord);
    RebuildPieces();
    return true;
}

// Mirrors AddStem: the first pass asks the chord to drop its link, and the re-entrant pass, with
// the link gone, takes it off the list.
void CBeamChunkData::RemoveStem(CDurationChunk* chord) {
    if (!chord)
        return;
    if (chord->GetBeam() == this) {
        // The chord's SetBeam calls back here once its link is cleared.
        chord->SetBeam(nullptr);
        return;
    }
    const auto found = std::find(m_stems.begin(), m_stems.end(), chord);
    if (found == m_stems.end())
        return;
    m_stems.erase(found);
    // The piece gives the chord up before the rebuild, which works only from the shortened list. A
    // piece belonging to another beam is not touched.
    if (CBeamChunk* piece = chord->GetBeamPiece(); piece && piece->GetData() == this)
        piece->RemoveStem(chord);
    RebuildPieces();
}

void CBeamChunkData::ForgetStem(const CDurationChunk* chord) {
    std::erase(m_stems, chord);
}

// Success is not reported to the caller. Split, MergeFrom and DeleteWithUndo call this in loops
// and compare the list size before and after to notice a release that did not happen.
void CBeamChunkData::DeassociateWithUndo(COperationTransaction* transaction, CDurationChunk* chord) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpLongChunkDeassociate>(this, chord));
    else
        RemoveStem(chord);
}

void CBeamChunkData::SetStemsVoiceWithUndo(COperationTransaction* transaction, int32_t voice) {
    // The walk uses a copy, so a voice change that takes a chord out of the beam cannot invalidate
    // the iteration.
    const std::vector<CDurationChunk*> stems = m_stems;
    for (CDurationChunk* chord : stems) {
        if (chord->GetVoice() != voice)
            chord->SetVoiceWithUndo(transaction, voice);
    }
}

void CBeamChunkData::SetStemsPermanentVoiceWithUndo(COperationTransaction* transaction, int32_t voice) {
    const std::vector<CDurationChunk*> stems = m_stems;
    for (CDurationChunk* chord : stems)
        chord->SetPermanentVoiceWithUndo(transaction, voice);
}

bool CBeamChunkData::ClaimLoadedStem(CDurationChunk* chord) {
    // The stored id row is what admits a chord, so a chord whose id is not in it is refused
    // whatever its own record says.
    if (!chord || !IsChordTag(chord->GetTag()) || !HasPendingReference(kChunkRow, chord->GetId()))
        return false;
    // Resolving the same chord again succeeds without listing it a second time.
    if (chord->m_beam == this)
        return true;
    // First claim wins: a chord another beam took stays there.
    if (chord->m_beam)
        return false;
    // A chord's record names its beam; a tablature chord's record cannot, so the beam's word stands alone.
    if (const auto* stem = dynamic_cast<const CStemChunk*>(chord);
        stem && !stem->HasPendingReference(CStemChunk::kPartnerRow, GetId()))
        return false;
    InsertLoadedStem(chord);
    // Set directly rather than through SetBeam, which would call AddStem and rebuild the pieces
    // while chords are still being resolved.
    chord->m_beam = this;
    return true;
}

void CBeamChunkData::InsertLoadedStem(CDurationChunk* chord) {
    const PendingRow& row = PendingReferences()[kChunkRow];
    auto indexOf = [&row](const CDurationChunk* listed) {
        return std::find(row.begin(), row.end(), listed->GetId()) - row.begin();
    };
    // Chords may be resolved in a different order from the stored one. With stored ids 7, 9, 12
    // and chords 7 and 12 already listed, chord 9 has index 1 and goes before 12, the first listed
    // chord with a larger index.
    const auto index = indexOf(chord);
    auto place = std::find_if(m_stems.begin(), m_stems.end(),
                              [&](const CDurationChunk* listed) { return indexOf(listed) > index; });
    m_stems.insert(place, chord);
}

// Tuples compare the system first, so position 900 in system 0 precedes position 0 in system 1.
// Chords without an event sort to the front.
void CBeamChunkData::SortStems() {
    auto key = [](const CDurationChunk* chord) {
        const CVerticalEventChunk* event = chord->GetVerticalEvent();
        if (!event)
            return std::make_tuple(-1, int32_t(-1));
        const CMeasure* measure = event->GetMeasure();
        const CSystem* system = measure ? measure->GetSystem() : nullptr;
        return std::make_tuple(system ? system->GetIndex() : -1, event->GetPosition());
    };
    // Stability matters for chords with equal keys: they keep their list order instead of swapping
    // between sorts.
    std::stable_sort(m_stems.begin(), m_stems.end(),
                     [&](const CDurationChunk* a, const CDurationChunk* b) { return key(a) < key(b); });
}

// ---- Heights
// --------------------------------------------------------------------------------------------------

void CBeamChunkData::SetBeginHeight(int32_t height) {
    m_beginHeight = height;
    // Both ends must lie in the same staff for the line to make sense. Setting begin to 0x20801000
    // while end is 0x08801400 turns end into 0x20801400.
    if ((height & kSelectorMask) != (m_endHeight & kSelectorMask))
        m_endHeight = (m_endHeight & kNonSelectorMask) | (height & kSelectorMask);
}

// When both heights are set in turn, the selector of the later call ends up on both.
void CBeamChunkData::SetEndHeight(int32_t height) {
    m_endHeight = height;
    if ((height & kSelectorMask) != (m_beginHeight & kSelectorMask))
        m_beginHeight = (m_beginHeight & kNonSelectorMask) | (height & kSelectorMask);
}

void CBeamChunkData::SetBeginHeightWithUndo(COperationTransaction* transaction, int32_t height) {
    // The operation's flag is true for the begin height and false for the end height.
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpBeamPitchEx>(this, true, height));
    else
        SetBeginHeight(height);
}

void CBeamChunkData::SetEndHeightWithUndo(COperationTransaction* transaction, int32_t height) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpBeamPitchEx>(this, false, height));
    else
        SetEndHeight(height);
}

// ---- Questions
// ------------------------------------------------------------------------------------------------

bool CBeamChunkData::IsFirstStemDown() const {
    // The first chord answers for the whole beam, here and in IsGraceBeam; an empty beam gives
    // false.
    return !m_stems.empty() && m_stems.front()->IsStemDown();
}

bool CBeamChunkData::IsGraceBeam() const {
    return !m_stems.empty() && m_stems.front()->IsGrace();
}

bool CBeamChunkData::IsOnTablature() const {
    return GetStaff() && GetStaff()->IsTablature();
}

bool CBeamChunkData::SpansMeasures() const {
    return !m_stems.empty() && m_stems.front()->GetMeasure() != m_stems.back()->GetMeasure();
}

// ---- Edits
// ----------------------------------------------------------------------------------------------------

void CBeamChunkData::FitToStems(COperationTransaction* transaction) {
    auto* first = dynamic_cast<CStemChunk*>(GetFirstStem());
    auto* last = dynamic_cast<CStemChunk*>(GetLastStem());
    if (!first || !last)
        return;
    const int32_t a = OwnStemEnd(*first);
    // A length of zero counts as pointing down, here and in the choice of side below.
    if ((first->GetStemLengthRaw() < 1) != (last->GetStemLengthRaw() < 1))
        last->ResetStemWithUndo(transaction, true);
    // Read only now, because the reset above may have changed the last chord's stem.
    const int32_t d = OwnStemEnd(*last);

    const bool down = first->GetStemLengthRaw() < 1;
    // The chords' selectors are combined with OR, so a neighbouring staff is kept only when no
    // other selector is mixed in. Chords in the staff above and the own staff give 0x28000000,
    // which falls back to the own staff.
    int32_t selector = 0;
    for (const CDurationChunk* chord : m_stems) {
        if (const auto* stem = dynamic_cast<const CStemChunk*>(chord))
            selector |=
                PackWord(down ? stem->GetLowestPosition() : stem->GetHighestPosition()) & kSelectorMask;
    }
    if (selector != kSelectorBelow && selector != kSelectorAbove)
        selector = kSelectorOwn;
    // The stem ends supply everything but the selector, which is the shared one chosen above for
    // both ends.
    int32_t begin = selector | (a & kNonSelectorMask);
    int32_t end = selector | (d & kNonSelectorMask);
    for (const CDurationChunk* chord : m_stems) {
        const auto* stem = dynamic_cast<const CStemChunk*>(chord);
        if (!stem)
            continue;
        // The line stays at least five staff steps beyond the chord's outermost head.
        const int32_t limit = down ? PackWord(int64_t(stem->GetLowestPosition()) - kNoteClearance)
                                   : PackWord(int64_t(stem->GetHighestPosition()) + kNoteClearance);
        // Both ends are tested against each chord, not the line's height at that chord: if both
        // ends clear a head, so does every point between them. For stems up with a highest
        // position of 0x088010 the limit is 0x08801500, so an end at 0x08801200 is raised to it.
        for (int32_t* height : {&begin, &end}) {
            // Heights with different selectors belong to different staves and cannot be compared
            // as plain numbers, so such a chord sets no limit.
            if ((limit & kSelectorMask) != (*height & kSelectorMask))
                continue;
            if (down ? *height >= limit : limit >= *height)
                *height = limit;
        }
    }
    SetBeginHeightWithUndo(transaction, begin);
    SetEndHeightWithUndo(transaction, end);
    // Must follow the height changes, since the stem ends are interpolated from the stored
    // heights.
    UpdatePieceExtents();
}

void CBeamChunkData::FlipWithUndo(COperationTransaction* transaction) {
    auto* first = dynamic_cast<CStemChunk*>(GetFirstStem());
    auto* last = dynamic_cast<CStemChunk*>(GetLastStem());
    if (!first || !last)
        return;
    auto mirrored = [](const CStemChunk* chord, int32_t height) {
        // Reflects about the midpoint of the outer heads. With positions 0x088010 and 0x08800C the
        // middle is step 14, so a height of 0x08801700, step 23, becomes 0x08800500, step 5, nine
        // steps away on the other side. The sum is taken in 64 bits because it can exceed 32.
        return ClampToInt32(256 * (int64_t(chord->GetHighestPosition()) + chord->GetLowestPosition()) -
                            height);
    };
    SetBeginHeightWithUndo(transaction, mirrored(first, m_beginHeight));
    SetEndHeightWithUndo(transaction, mirrored(last, m_endHeight));
    const bool firstUp = first->GetStemLengthRaw() > 0;
    const bool lastUp = last->GetStemLengthRaw() > 0;
    if (firstUp && lastUp) {
        // A copy is walked, so the loop does not depend on the list staying unchanged while stems
        // are edited.
        const std::vector<CDurationChunk*> stems = m_stems;
        for (CDurationChunk* chord : stems) {
            auto* stem = dynamic_cast<CStemChunk*>(chord);
            if (stem && stem->GetStemLengthRaw() > 0)
                stem->SetStemLengthWithUndo(transaction, -stem->GetStemLengthRaw());
        }
    }
    // The stems follow the mirrored line at once, as after a fit.
    UpdatePieceExtents();
}

void CBeamChunkData::SplitAfter(COperationTransaction* transaction, CDurationChunk* chord) {
    Split(transaction, chord, true);
}

void CBeamChunkData::SplitBefore(COperationTransaction* transaction, CDurationChunk* chord) {
    Split(transaction, chord, false);
}

void CBeamChunkData::Split(COperationTransaction* transaction, CDurationChunk* chord, bool after) {
    if (!chord || std::find(m_stems.begin(), m_stems.end(), chord) == m_stems.end())
        return;
    // Nothing would move, so this returns before a new beam is made and leaves no empty one
    // behind.
    if (chord == (after ? GetLastStem() : GetFirstStem()))
        return;
    CMeasure* measure = chord->GetMeasure();
    // The chord's own staff is preferred, with the beam's staff as fallback for a chord that has
    // no measure or whose measure has no staff.
    CStaff* staff = measure && measure->GetStaff() ? measure->GetStaff() : GetStaff();
    CBeamChunkData* beam = CreateBeamChunkData(transaction, staff);
    if (!beam)
        return;
    // Takes chords from the outer end inward, and the given chord stays in this beam. Splitting A
    // B C D after B moves D, then C; the new beam's sort puts them back as C D.
    for (;;) {
        CDurationChunk* moved = after ? GetLastStem() : GetFirstStem();
        if (!moved || moved == chord)
            break;
        const size_t before = m_stems.size();
        DeassociateWithUndo(transaction, moved);
        // A release that did not happen would repeat forever.
        if (m_stems.size() == before)
            break;
        beam->Associate(transaction, moved);
    }
    // Fitted only after the last move, because the fit depends on which chords are the ends and on
    // every head under the line.
    beam->FitToStems(transaction);
    FitToStems(transaction);
}

void CBeamChunkData::MergeFrom(COperationTransaction* transaction, CBeamChunkData* other) {
    if (!other || other == this)
        return;
    while (CDurationChunk* chord = other->GetFirstStem()) {
        const size_t before = other->m_stems.size();
        other->DeassociateWithUndo(transaction, chord);
        // Guards against looping forever on a chord that was not released.
        if (other->m_stems.size() == before)
            break;
        Associate(transaction, chord);
    }
    // The other beam may be destroyed by this call, so callers must not use their pointer
    // afterwards. Unlike Split, no fit follows: the heights of this beam stay as they were.
    other->DeleteWithUndo(transaction);
}

// ---- Pieces
// ---------------------------------------------------------------------------------------------------

void CBeamChunkData::RebuildPieces() {
    // Sorting comes first, because the front and back chords set the range of measures and
    // DistributeStems relies on the order.
    if (m_stems.size() > 1)
        SortStems();
    RebuildPiecesOver(m_stems.empty() ? nullptr : m_stems.front()->GetMeasure(),
                      m_stems.empty() ? nullptr : m_stems.back()->GetMeasure());
    // The chords must be in their pieces before the extents are updated, since the stem ends and
    // segments are computed piece by piece.
    DistributeStems();
    UpdatePieceExtents();
}

void CBeamChunkData::DistributeStems() {
    const std::vector<CLongChunk*>& pieces = GetPieceList();
    for (CLongChunk* piece : pieces)
        static_cast<CBeamChunk*>(piece)->ReleaseStems();
    // One index moves forward through the pieces and never back, which works because both lists
    // are in order. With pieces for measures 1, 2, 3 and chords in 1, 1, 3, it goes 0, 0, 2 and
    // the middle piece stays empty.
    size_t p = 0;
    for (CDurationChunk* chord : m_stems) {
        const CMeasure* measure = chord->GetMeasure();
        while (p < pieces.size() && pieces[p]->GetMeasure() != measure)
            ++p;
        // A chord whose measure has no piece uses up the index, so it and the chords after it get
        // no piece.
        if (p == pieces.size())
            break;
        static_cast<CBeamChunk*>(pieces[p])->AddStem(chord);
    }
}

int32_t CBeamChunkData::GetStemX(const CDurationChunk* chord) {
    if (const auto* stem = dynamic_cast<const CStemChunk*>(chord))
        return stem->GetStemX(-1);
    // Reached for a tablature chord and for null; without an event the result is 0.
    const CVerticalEventChunk* event = chord ? chord->GetVerticalEvent() : nullptr;
    return event ? event->GetX() : 0;
}

void CBeamChunkData::UpdatePieceExtents() {
    const std::vector<CLongChunk*>& pieces = GetPieceList();
    if (pieces.empty())
        return;
    // Without chords every piece spans its whole measure.
    const int32_t startX = m_stems.empty() ? 0 : GetStemX(m_stems.front());
    const int32_t endX = m_stems.empty() ? 0 : GetStemX(m_stems.back());
    SetPieceExtents(m_stems.empty() ? nullptr : &startX, m_stems.empty() ? nullptr : &endX);
    // Summed after the extents are set, because ApplyStemEnds divides by this length.
    m_totalLength = SumPieceLengths();

    auto stemEnd = [](const CDurationChunk* chord) {
        const auto* stem = dynamic_cast<const CStemChunk*>(chord);
        return stem ? stem->GetStemEnd() : 0;
    };
    // Both values come from the stem ends the chords hold before ApplyStemEnds replaces them. A
    // tablature chord counts as 0.
    m_firstStemEnd = m_stems.empty() ? 0 : stemEnd(m_stems.front());
    m_endDifference = m_stems.empty() ? 0 : ClampToInt32(int64_t(stemEnd(m_stems.back())) - m_firstStemEnd);
    ApplyStemEnds();
    ComputeSegments();
}

void CBeamChunkData::ApplyStemEnds() {
    // At least 1, so chords sharing one x, or a length still at its initial -1, cannot cause a
    // division by zero or a reversed slope.
    const double total = std::max(m_totalLength, 1);
    const double rise = double(m_endHeight) - double(m_beginHeight);
    for (CLongChunk* listed : GetPieceList()) {
        auto* piece = static_cast<CBeamChunk*>(listed);
        // A piece may cross a measure that holds none of the beam's chords; it has no first stem
        // to measure from.
        if (piece->GetStems().empty())
            continue;
        // The line starts at the first chord's x, so that x is subtracted in the piece with no
        // length before it. Later pieces continue from their measure's start and subtract nothing.
        const int64_t c0 = piece->GetRawLengthBefore() == 0 ? GetStemX(piece->GetFirstStem()) : 0;
        for (CDurationChunk* chord : piece->GetStems()) {
            auto* stem = dynamic_cast<CStemChunk*>(chord);
            if (!stem)
                continue;
            // Distance from the beam's start. With total 1000, begin 0x08801000 and a rise of
            // 0x400, a first chord at x 200 puts a chord at 450 at distance 250 and end
            // 0x08801100. In a later piece with 600 before it, a chord at x 150 is at 750 and ends
            // at 0x08801300.
            const double along = double(int64_t(GetStemX(stem)) + piece->GetRawLengthBefore() - c0);
            stem->SetStemEnd(ClampToInt32(int64_t(m_beginHeight) + int64_t(along * rise / total)));
        }
    }
}

void CBeamChunkData::ComputeSegments() {
    for (CLongChunk* listed : GetPieceList()) {
        auto* piece = static_cast<CBeamChunk*>(listed);
        // Each piece also gets the nearest chords outside it, null at the beam's ends, so it can
        // take neighbours across a bar line into account.
        piece->ComputeSegments(GetLastStemBefore(piece), GetFirstStemAfter(piece));
    }
}

CDurationChunk* CBeamChunkData::GetLastStemBefore(const CBeamChunk* piece) const {
    const std::vector<CLongChunk*>& pieces = GetPieceList();
    auto found = std::find(pieces.begin(), pieces.end(), piece);
    // Steps over pieces without chords. A piece that is not in the list leaves the iterator at the
    // end, so the loop is skipped and the result is null.
    while (found != pieces.begin() && found != pieces.end()) {
        --found;
        if (CDurationChunk* chord = static_cast<const CBeamChunk*>(*found)->GetLastStem())
            return chord;
    }
    return nullptr;
}

CDurationChunk* CBeamChunkData::GetFirstStemAfter(const CBeamChunk* piece) const {
    const std::vector<CLongChunk*>& pieces = GetPieceList();
    auto found = std::find(pieces.begin(), pieces.end(), piece);
    // An unknown piece must be caught here, since the loop begins by stepping forward.
    if (found == pieces.end())
        return nullptr;
    for (++found; found != pieces.end(); ++found) {
        if (CDurationChunk* chord = static_cast<const CBeamChunk*>(*found)->GetFirstStem())
            return chord;
    }
    return nullptr;
}

bool CBeamChunkData::IsFirstPiece(const CBeamChunk* piece) const {
    return piece && GetFirstPiece() == piece;
}

bool CBeamChunkData::IsLastPiece(const CBeamChunk* piece) const {
    return piece && GetLastPiece() == piece;
}

// Every piece made here is a CBeamChunk, which is what the static casts over the piece list depend
// on.
std::unique_ptr<CLongChunk> CBeamChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CBeamChunk>(id, this);
}

// ---- Overrides
// ------------------------------------------------------------------------------------------------

bool CBeamChunkData::IsInSelection() const {
    int count = 0;
    for (const CDurationChunk* chord : m_stems)
        count += chord->IsInSelection() ? 1 : 0;
    return count >= 2;
}

// Only the order is refreshed; pieces, extents and stem ends stay as they are until RebuildPieces
// runs.
void CBeamChunkData::Update() {
    if (m_stems.size() > 1)
        SortStems();
}

// A beam without chords counts as hidden; otherwise the first chord decides.
bool CBeamChunkData::IsHidden() const {
    return m_stems.empty() || m_stems.front()->IsHidden();
}

// The first chord's voice stands for the beam; -1 means there are no chords.
int32_t CBeamChunkData::GetVoice() const {
    return m_stems.empty() ? -1 : m_stems.front()->GetVoice();
}

bool CBeamChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    const bool records = IsRecording(transaction);
    // The values do not change here; the operations exist for undo. They are added before the
    // deletion so that, undone in reverse order, they run once the beam exists again.
    if (records) {
        // Undoing the deletion re-creates a bare beam; these operations give it back its heights.
        SetBeginHeightWithUndo(transaction, m_beginHeight);
        SetEndHeightWithUndo(transaction, m_endHeight);
    }
    // The chords are released before the beam goes, so none is left linked to it.
    while (CDurationChunk* chord = GetLastStem()) {
        const size_t before = m_stems.size();
        DeassociateWithUndo(transaction, chord);
        if (m_stems.size() == before)
            break;
    }
    // The beam may be destroyed from here on.
    if (records)
        return transaction->Add(std::make_unique<COpLongChunkDel>(this));
    return DeleteLongChunkData(this);
}

void CBeamChunkData::WriteBody(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    // Ids are written in list order, which InsertLoadedStem later uses to put the chords back in
    // sequence.
    std::vector<int32_t> ids;
    for (const CDurationChunk* chord : m_stems)
        ids.push_back(chord->GetId());
    writer.WriteIntVector(ids);
    writer.WriteI32(m_beginHeight);
    writer.WriteI32(m_endHeight);
}

void CBeamChunkData::Read(CZudReader& reader) {
    // The fields must be read in the order WriteBody writes them. Chords are kept as ids here and
    // become pointers only in ResolveReference.
    CLongChunkData::Read(reader);
    // The chord ids wait in the third row; a list the record cuts short names no chord.
    if (reader.FieldFits(2))
        reader.ReadIntVector(PendingReferences()[kChunkRow]);
    reader.ReadField(m_beginHeight);
    reader.ReadField(m_endHeight);
}

void CBeamChunkData::ResolveReference(CScoreObject* object) {
    if (!object)
        return;
    if (IsChordTag(object->GetTag())) {
        if (auto* chord = dynamic_cast<CDurationChunk*>(object))
            ClaimLoadedStem(chord);
        // A chord never reaches the common resolution, even when the claim is refused.
        return;
    }
    CLongChunkData::ResolveReference(object);
}

void CBeamChunkData::PasteCopy(CStaff* target, COperationTransaction* transaction,
                               const CPasteAssociationsMap& pasteMap, int32_t offset) {
    (void)offset;
    if (!target || !transaction)
        return;
    const int32_t id = transaction->NewObjectId();
    const bool created = IsRecording(transaction)
                             ? transaction->Add(std::make_unique<COpLongChunkCreate>(target, kTag, id, 0))
                             : CreateLongChunkData(target, kTag, id, 0);
    // Creation reports only success, so the new beam is looked up by its id.
    auto* copy = created ? dynamic_cast<CBeamChunkData*>(target->FindLongChunkData(id)) : nullptr;
    if (!copy)
        return;
    for (const CDurationChunk* chord : m_stems) {
        // A chord without a pasted copy is skipped, so the copy may hold fewer chords than the
        // source.
        if (auto* pasted = dynamic_cast<CDurationChunk*>(pasteMap.FindCopy(chord->GetId())))
            copy->Associate(transaction, pasted);
    }
    const auto* sourceFirst = GetFirstStem();
    const auto* copyFirst = copy->GetFirstStem();
    // Without a staff chord at its front, the copy keeps the heights it was created with.
    if (!sourceFirst || !copyFirst || copyFirst->GetTag() != CStemChunk::kTag)
        return;
    if (sourceFirst->GetTag() == CStemChunk::kTag) {
        // The heights move with the first chord's lowest head (its staff selector left out).
        constexpr int32_t kWordWithoutSelector = int32_t(0xFFD0FFFF);
        // Counts the move in staff steps, leaving out a change of staff. From 0x088004 to 0x208007
        // the shift is 3, so both heights rise by 768 and keep the source's selector.
        const int64_t shift =
            int64_t(static_cast<const CStemChunk*>(copyFirst)->GetLowestPosition() & kWordWithoutSelector) -
            (static_cast<const CStemChunk*>(sourceFirst)->GetLowestPosition() & kWordWithoutSelector);
        copy->SetBeginHeightWithUndo(transaction, ClampToInt32(int64_t(m_beginHeight) + shift * 256));
        copy->SetEndHeightWithUndo(transaction, ClampToInt32(int64_t(m_endHeight) + shift * 256));
    } else {
        // The source began on a tablature chord, which has no head positions to measure a shift
        // from, so the line is fitted to the new chords.
        copy->FitToStems(transaction);
    }
}

void CBeamChunkData::MoveToEndsStaff(COperationTransaction* transaction) {
    if (!transaction || m_stems.empty())
        return;
    auto staffOf = [](const CDurationChunk* chord) {
        return chord->GetMeasure() ? chord->GetMeasure()->GetStaff() : nullptr;
    };
    CStaff* staff = staffOf(m_stems.front());
    for (const CDurationChunk* chord : m_stems) {
        if (staffOf(chord) != staff) {
            DeleteWithUndo(transaction);
            // The beam may no longer exist after the deletion, so no member may be used past this
            // point.
            return;
        }
    }
    // A null staff here means that no chord lies in a measure with a staff, and the beam stays
    // where it is.
    if (!staff || staff == GetStaff())
        return;
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpLongChunkChangeStaff>(this, staff));
    else
        SetStaff(staff);
}

// ---- Creation
// -------------------------------------------------------------------------------------------------

CBeamChunkData* CreateBeamChunkData(COperationTransaction* transaction, CStaff* staff) {
    if (!staff)
        return nullptr;
    const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(staff->GetIdCounter());
    // An id of 0 means none could be assigned.
    if (id == 0)
        return nullptr;
    const bool created =
        IsRecording(transaction)
            ? transaction->Add(std::make_unique<COpLongChunkCreate>(staff, CBeamChunkData::kTag, id, 0))
            : CreateLongChunkData(staff, CBeamChunkData::kTag, id, 0);
    // The beam is held by the staff, where it is found by id; the caller gets a plain pointer and
    // does not own it.
    return created ? dynamic_cast<CBeamChunkData*>(staff->FindLongChunkData(id)) : nullptr;
}
