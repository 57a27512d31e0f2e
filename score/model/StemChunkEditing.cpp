// Chord edits that the editor and the palettes call: articulation changes, head shapes, head moves by steps
// and staves, splitting a chord into two voices, pasting, and the palette command ids by which the editor
// names a chord.
#include <memory>
#include <vector>

#include "score/model/NoteChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/structure/Measure.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Palette command ids.
constexpr uint32_t kToolFirstNoteValue = 16400; // codes 1..9 follow on
constexpr uint32_t kToolQuarter = 16403;
constexpr uint32_t kToolBeamFirst = 16410;
constexpr uint32_t kToolBeamMiddle = 16411;
constexpr uint32_t kToolBeamLast = 16412;
constexpr uint32_t kToolGrace = 16413;
constexpr uint32_t kToolDot = 16432;
constexpr uint32_t kToolDoubleDot = 16433;
constexpr uint32_t kToolStaccato = 16434;
constexpr uint32_t kToolTenuto = 16435;
constexpr uint32_t kToolAccent = 16437;
constexpr uint32_t kToolSoftAccent = 16438;
constexpr uint32_t kToolFermata = 16439;
constexpr uint32_t kToolMordent = 16441;
constexpr uint32_t kToolInvertedMordent = 16442;
constexpr uint32_t kToolSforzato = 16516;
constexpr uint32_t kToolSforzando = 16517;
constexpr uint32_t kToolTurn = 16548;
constexpr uint32_t kToolDownBow = 16549;
constexpr uint32_t kToolUpBow = 16550;

// Read as signed bytes these are -1 and -2. The value tells the two bow directions apart, so the
// bow field is compared as a whole byte and never by its sign alone.
constexpr uint8_t kDownBowAbove = 0xFF;
constexpr uint8_t kUpBowAbove = 0xFE;

// Staff selectors of a position word.
constexpr int32_t kSelectorBits = 0x2f0000;
// The mask above also covers bits 0x20000 and 0x40000 besides these three, so clear a word with
// the mask before setting one of them. Own-staff word 0x80004 becomes 0x200004 on the staff above.
constexpr int32_t kStaffAbove = 0x200000;
constexpr int32_t kStaffBelow = 0x10000;
constexpr int32_t kOwnStaff = 0x80000;

// The markings searched for the tool of an articulation area, in the order they are asked.
struct MarkingTool {
    int field;
    uint32_t tool;
};
// The first marking on the asked side wins, so a chord with staccato and accent both above is
// named by its staccato tool. Bow and sforzato are left out because their bytes hold a code and
// not a side.
constexpr MarkingTool kMarkingTools[] = {
    {CStemArticulations::Staccato, kToolStaccato},
    {CStemArticulations::Tenuto, kToolTenuto},
    {CStemArticulations::Accent, kToolAccent},
    {CStemArticulations::SoftAccent, kToolSoftAccent},
    {CStemArticulations::Mordent, kToolMordent},
    {CStemArticulations::InvertedMordent, kToolInvertedMordent},
    {CStemArticulations::Turn, kToolTurn},
};

// One ornament set with the placement; the other two and both ornament accidentals cleared.
void SetOrnament(CStemArticulations& articulations, int field, uint8_t placement) {
    // The clearing must come before the final Set, because field is itself one of the three
    // ornaments and would otherwise be wiped again.
    articulations.Set(CStemArticulations::Turn, 0);
    articulations.Set(CStemArticulations::Mordent, 0);
    articulations.Set(CStemArticulations::InvertedMordent, 0);
    articulations.Set(CStemArticulations::UpperOrnamentAccidental, 0);
    articulations.Set(CStemArticulations::LowerOrnamentAccidental, 0);
    articulations.Set(field, placement);
}

// Whether a selected head ties into the head along its chain of incoming ties.
bool IsTiedFromSelectedHead(const CNoteChunk* head) {
    // The head is entered first, so a chain that leads back to it ends the walk. Its own selection
    // is not asked: only the heads before it in the chain count.
    std::vector<const CNoteBaseChunk*> visited{head};
    for (const CNoteBaseChunk* from = head->GetTiedFromNote(); from; from = from->GetTiedFromNote()) {
        // The loop test precedes the selection test. In a closed chain, a selected head therefore
        // never counts as tied from itself.
        for (const CNoteBaseChunk* seen : visited)
            if (seen == from)
                return false; // a tie chain that loops back
        if (from->IsSelected())
            return true;
        visited.push_back(from);
    }
    return false;
}

} // namespace

// Works on a copy and leaves the passed record alone, so the caller can hand the result on as the
// new value while the current record still holds the old one.
CStemArticulations CStemChunk::ChangedArticulations(const CStemArticulations& articulations, int32_t code,
                                                    bool above) {
    CStemArticulations changed = articulations;
    // The side is the sign of the byte: 0xFF reads back as -1, above, and 1 as below. The tremolo,
    // bow and sforzato cases ignore it, since their bytes carry a count or a code.
    const uint8_t placement = above ? uint8_t(0xFF) : uint8_t(1);
    switch (code) {
    case 1:
        changed.Set(CStemArticulations::Staccato, placement);
        break;
    case 2:
        changed.Set(CStemArticulations::Tenuto, placement);
        break;
    case 3:
        changed.Set(CStemArticulations::Accent, placement);
        break;
    case 4:
        changed.Set(CStemArticulations::SoftAccent, placement);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        // Codes 5 to 8 become 1 to 4 strokes; code 7, for example, stores 3.
        changed.Set(CStemArticulations::TremoloStrokes, uint8_t(code - 4));
        break;
    case 9:
        changed.Set(CStemArticulations::Bow, kDownBowAbove);
        break;
    case 10:
        changed.Set(CStemArticulations::Bow, kUpBowAbove);
        break;
    case 11:
        // Codes 11 and 12 share one field, so each replaces the other. The stored 2 is what
        // GetPaletteCommandId reports as sforzando, and 1 as sforzato.
        changed.Set(CStemArticulations::Sforzato, 2);
        break;
    case 12:
        changed.Set(CStemArticulations::Sforzato, 1);
        break;
    case 13:
        SetOrnament(changed, CStemArticulations::Turn, placement);
        break;
    case 14:
        SetOrnament(changed, CStemArticulations::Mordent, placement);
        break;
    case 15:
        SetOrnament(changed, CStemArticulations::InvertedMordent, placement);
        break;
    default:
        break;
    }
    return changed;
}

void CStemChunk::ChangeArticulationWithUndo(COperationTransaction* transaction, int32_t code, bool above) {
    // The undo group is optional: without a transaction the record is still changed, just outside
    // any group.
    if (transaction)
        transaction->Begin(kLabelChangeArticulation);
    SetArticulationsWithUndo(transaction, ChangedArticulations(m_articulations, code, above));
    if (transaction)
        transaction->End();
}

void CStemChunk::ShiftPitchWithUndo(COperationTransaction* transaction, int32_t steps, int32_t staves) {
    // Moving a head re-sorts the chord: walk a copy of the list.
    std::vector<CNoteChunk*> heads;
    for (const auto& head : m_notes)
        heads.push_back(head.get());
    for (CNoteChunk* head : heads) {
        // The selected head at the start of the tie chain moves this one along. Moving it here as
        // well would shift it twice.
        if (IsTiedFromSelectedHead(head))
            continue;
        const int32_t word = head->GetPositionWord();
        // Turns the selector into a staff number counted down the system: -1 above, 0 own, 1
        // below. The 64-bit type keeps the sum with staves from overflowing.
        int64_t staff = (word & kStaffAbove) ? -1 : (word & kStaffBelow) ? 1 : 0;
        staff += staves;
        // The selector is taken off before the steps are added, and the new one is set afterwards.
        // Word 0x80005 moved by 2 steps and 1 staff gives 5 + 2 = 7 and staff 1, so 0x10007.
        int32_t moved = int32_t(uint32_t(word & ~kSelectorBits) + uint32_t(steps));
        // Only the sign of the staff number counts, so a head never gets further than the
        // neighbouring staff: from the staff above, 1 staff down lands on the own staff, and 2 or
        // more on the staff below.
        moved |= staff > 0 ? kStaffBelow : staff < 0 ? kStaffAbove : kOwnStaff;
        head->SetPositionWithUndo(transaction, moved, false);
    }
}

void CStemChunk::SplitIntoTwoVoicesWithUndo(COperationTransaction* transaction) {
    CVerticalEventChunk* event = GetVerticalEvent();
    const int count = GetNoteCount();
    // Zero is tested separately because it would pass as an even count. The voice test makes sure
    // that the event has a slot left before the stem or anything else is changed.
    if (!transaction || !event || count == 0 || count % 2 != 0 ||
        event->CountVoices(false) >= CVerticalEventChunk::kVoiceCount)
        return;
    // This chord keeps the upper heads, so a stem that points down is turned first. Without force,
    // a beamed chord leaves the turn to its beam, which turns only when this is its first chord.
    if (IsStemDown())
        ResetStemWithUndo(transaction, false);
    // Voice -1 lets the event pick the free slot. The result may be null or a chunk that was
    // already there, hence the cast and the comparison with this chord.
    auto* lower = dynamic_cast<CStemChunk*>(InsertStemChunk(transaction, event, -1, GetNoteValue()));
    if (!lower || lower == this)
        return;
    lower->SetDotsWithUndo(transaction, GetDots(), false);
    // A new chord with a stem starts at length 1792, which points up; turning it over gives -1792,
    // stem down.
    lower->ResetStemWithUndo(transaction, false);
    // The count was taken before the first move, since it shrinks with each head that leaves. The
    // lowest head is asked for anew on every pass: of four heads, the two lowest go over in turn.
    for (int i = 0; i < count / 2; ++i) {
        CNoteChunk* head = GetLowestNote();
        if (!head)
            break;
        head->MoveToStemWithUndo(transaction, lower);
    }
}

// With an area bit set, the markings are asked in a fixed order and the first one found names the
// area: the table, bow, fermata, then sforzato. If both bits are set, above wins. Without either
// bit, the note value decides.
uint32_t CStemChunk::GetPaletteCommandId(int32_t area) const {
    const bool above = (area & kAreaAbove) != 0;
    if (above || (area & kAreaBelow)) {
        const auto onSide = [&](int field) {
            const int8_t placement = m_articulations.GetPlacement(field);
            return above ? placement < 0 : placement > 0;
        };
        for (const MarkingTool& marking : kMarkingTools)
            if (onSide(marking.field))
                return marking.tool;
        // Bow marks and, further down, sforzato and sforzando are looked for only in the area
        // above, as their bytes hold no side that could place them below.
        if (above) {
            const uint8_t bow = m_articulations.Get(CStemArticulations::Bow);
            if (bow == kDownBowAbove)
                return kToolDownBow;
            if (bow == kUpBowAbove)
                return kToolUpBow;
        }
        if (above ? GetFermata() < 0 : GetFermata() > 0)
            return kToolFermata;
        if (above) {
            const uint8_t sforzato = m_articulations.Get(CStemArticulations::Sforzato);
            if (sforzato == 1)
                return kToolSforzato;
            if (sforzato == 2)
                return kToolSforzando;
        }
        return 0;
    }
    const int code = GetNoteValue();
    // Value 1 gives 16400 and value 9 gives 16408. Any value outside that range falls back to the
    // quarter tool, so the result is never 0 here.
    return code >= 1 && code <= 9 ? kToolFirstNoteValue + uint32_t(code - 1) : kToolQuarter;
}

uint32_t CStemChunk::GetSecondCommandId(int32_t area) const {
    const CBeamChunkData* beam = GetBeam();
    if ((area & kAreaAbove) || !beam)
        return 0;
    // The first-chord test comes first, so a chord that is both first and last in its beam reports
    // the first-chord tool.
    if (beam->GetFirstStem() == this)
        return kToolBeamFirst;
    return beam->GetLastStem() == this ? kToolBeamLast : kToolBeamMiddle;
}

uint32_t CStemChunk::GetGraceCommandId(int32_t area) const {
    return !(area & kAreaAbove) && IsGrace() ? kToolGrace : 0;
}

uint32_t CStemChunk::GetDotsCommandId(int32_t area) const {
    if ((area & kAreaAbove) || m_articulations.Get(CStemArticulations::Mordent) != 0 ||
        m_articulations.Get(CStemArticulations::InvertedMordent) != 0 || GetDots() == 0)
        return 0;
    return GetDots() == 2 ? kToolDoubleDot : kToolDot;
}

uint32_t CStemChunk::GetHeadCommandId(int32_t area) const {
    (void)area;
    // Several heads may differ in shape, so only a single head can speak for the chord. The count
    // test also guarantees that there is a lowest head to ask.
    return GetNoteCount() == 1 ? GetLowestNote()->GetHeadCommandId(0) : 0;
}

// Insert is tested before the filter mode, so it wins when both bits are set. An insert tool that
// is not accepted falls through to the last line, where a select bit can still make it match.
bool CStemChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t mode, uint32_t command,
                                uint32_t extra) const {
    constexpr uint32_t kModeInsert = 0x10;
    constexpr uint32_t kModeFilter = 0x40;
    constexpr uint32_t kModeSelect = 0x100;
    constexpr uint32_t kModeSelectMore = 0x400;
    constexpr uint32_t kModeInsertAny = 0x10000;
    constexpr uint32_t kToolCluster = 16409;
    constexpr uint32_t kToolMultipleTie = 16415;
    constexpr uint32_t kToolFirstTremoloStroke = 16443;
    constexpr uint32_t kToolLastTremoloStroke = 16446;
    constexpr uint32_t kToolFirstTuplet = 16498;
    constexpr uint32_t kToolLastTuplet = 16507;
    constexpr uint32_t kToolOttavaAlta = 16546;
    constexpr uint32_t kToolSeptuplet = 16561;
    constexpr uint32_t kToolFirstTwoChordTremolo = 16564;
    constexpr uint32_t kToolLastTwoChordTremolo = 16567;
    auto within = [command](uint32_t first, uint32_t last) { return command >= first && command <= last; };
    if ((extra & 0x1) || ((mode & kModeInsert) && (mode & kModeInsertAny) && command == 0))
        return true;
    // This is 16408, one below the cluster tool. The filter branch therefore leaves the cluster
    // out, while the insert branch takes it in.
    const uint32_t lastNoteValue = kToolFirstNoteValue + 8;
    if (mode & kModeInsert) {
        // Tools the chord can receive.
        if (within(kToolFirstNoteValue, kToolCluster) || within(kToolStaccato, kToolLastTremoloStroke) ||
            within(kToolFirstTuplet, kToolLastTuplet) || command == kToolSforzato ||
            command == kToolSforzando || within(kToolOttavaAlta, kToolUpBow) || command == kToolSeptuplet)
            return true;
        if (command == kToolMultipleTie)
            return HasTieableNote();
        if (command == kToolDot || command == kToolDoubleDot)
            return GetDots() < kMaxDots;
        // A chord already in a two-chord tremolo qualifies without a partner search, because
        // FindTremoloPartnerCandidate gives null for such a chord.
        if (within(kToolFirstTwoChordTremolo, kToolLastTwoChordTremolo))
            return IsInTremolo() || FindTremoloPartnerCandidate() != nullptr;
    } else if (mode & kModeFilter) {
        // Tools whose symbol the chord carries.
        auto has = [this](int field) { return m_articulations.Get(field) != 0; };
        // Every chord has a note value, so any note value tool matches here, not just the one for
        // this chord's own value.
        if (command == 0 || within(kToolFirstNoteValue, lastNoteValue))
            return true;
        // Each case returns its answer at once, so a missing symbol gives false even when a select
        // bit is set as well.
        switch (command) {
        case kToolMultipleTie:
            return HasTiedNote();
        case kToolDot:
        case kToolDoubleDot:
            return GetDots() > 0;
        case kToolStaccato:
            return has(CStemArticulations::Staccato);
        case kToolTenuto:
            return has(CStemArticulations::Tenuto);
        case kToolAccent:
            return has(CStemArticulations::Accent);
        case kToolSoftAccent:
            return has(CStemArticulations::SoftAccent);
        case kToolFermata:
            return GetFermata() != 0;
        case kToolMordent:
            return has(CStemArticulations::Mordent);
        case kToolInvertedMordent:
            return has(CStemArticulations::InvertedMordent);
        // One byte holds either mark, and only its being set is asked, so each of the two tools
        // also matches a chord that carries the other. The bow tools below work the same way.
        case kToolSforzato:
        case kToolSforzando:
            return has(CStemArticulations::Sforzato);
        case kToolTurn:
            return has(CStemArticulations::Turn);
        case kToolDownBow:
        case kToolUpBow:
            return has(CStemArticulations::Bow);
        default:
            break;
        }
        if (within(kToolFirstTremoloStroke, kToolLastTremoloStroke))
            return has(CStemArticulations::TremoloStrokes);
        if (within(kToolFirstTwoChordTremolo, kToolLastTwoChordTremolo))
            return IsInTremolo();
    }
    return (mode & kModeSelect) || (mode & kModeSelectMore);
}

CBeamChunkData* CStemChunk::NeighbourBeam(bool next) const {
    const CMeasure* measure = GetMeasure();
    if (!measure)
        return nullptr;
    const int32_t voice = GetVoice();
    // A rest, a tablature chord or the end of the voice makes the cast null. Callers can't tell
    // these from an unbeamed neighbour, and in each case JoinBeamWithUndo starts a new beam.
    auto* neighbour = dynamic_cast<CStemChunk*>(next ? measure->FindNextVoiceChunk(this, voice)
                                                     : measure->FindPrevVoiceChunk(this, voice));
    return neighbour && neighbour->IsGrace() == IsGrace() ? neighbour->GetBeam() : nullptr;
}

CBeamChunkData* CStemChunk::JoinBeamWithUndo(COperationTransaction* transaction, CBeamChunkData* beam) {
    if (!beam) {
        CMeasure* measure = GetMeasure();
        beam = CreateBeamChunkData(transaction, measure ? measure->GetStaff() : nullptr);
        if (!beam)
            return nullptr;
    }
    // A chord already in the beam is not associated a second time; BeamAsFirstWithUndo meets this
    // when it is used in the middle of an existing beam.
    if (GetBeam() != beam)
        beam->Associate(transaction, this);
    // The chord's own link shows whether the beam took it. On null the callers neither split nor
    // fit.
    return GetBeam() == beam ? beam : nullptr;
}

void CStemChunk::BeamAsFirstWithUndo(COperationTransaction* transaction) {
    if (CBeamChunkData* beam = JoinBeamWithUndo(transaction, NeighbourBeam(true))) {
        // With chords A, B and C under one beam, making B the first chord finds C's beam, which B
        // is in already, and splits it between A and B. The fit comes last, since the split
        // changes which stems the beam spans.
        beam->SplitBefore(transaction, this);
        beam->FitToStems(transaction);
    }
}

void CStemChunk::BeamAsLastWithUndo(COperationTransaction* transaction) {
    if (CBeamChunkData* beam = JoinBeamWithUndo(transaction, NeighbourBeam(false))) {
        beam->SplitAfter(transaction, this);
        beam->FitToStems(transaction);
    }
}

void CStemChunk::BeamAsMiddleWithUndo(COperationTransaction* transaction) {
    // Both beams are looked up before anything changes, because the merge alters the neighbours'
    // links. The merge is skipped when both neighbours share a beam, which would otherwise be
    // merged into itself.
    CBeamChunkData* previous = NeighbourBeam(false);
    CBeamChunkData* next = NeighbourBeam(true);
    if (previous && next && previous != next)
        next->MergeFrom(transaction, previous);
    // After a merge the next chord's beam is the one that remains, so it is preferred; the
    // previous one serves only when there is no next. With neither, a null goes in and a new beam
    // is made.
    if (CBeamChunkData* beam = JoinBeamWithUndo(transaction, next ? next : previous))
        beam->FitToStems(transaction);
}

void CStemChunk::SetHeadShapeOfMatchingNotesWithUndo(COperationTransaction* transaction,
                                                     const CNoteChunk* model, int32_t shape) {
    const CStemChunk* modelChord = model ? model->GetStemChunk() : nullptr;
    // These tests compare the chords as wholes, so one mismatch leaves every head untouched. A
    // model head that belongs to no chord matches nothing.
    if (model && (!modelChord || modelChord->GetNoteValue() != GetNoteValue() ||
                  modelChord->GetDots() != GetDots() || modelChord->IsBeamed() != IsBeamed()))
        return;
    std::vector<CNoteChunk*> heads;
    for (const auto& head : m_notes)
        heads.push_back(head.get());
    for (CNoteChunk* head : heads) {
        if (model && (head->GetPositionWord() != model->GetPositionWord() ||
                      head->GetAccidentalFlags() != model->GetAccidentalFlags() ||
                      head->GetMidiPitch(false) != model->GetMidiPitch(false)))
            continue;
        head->SetHeadShapeWithUndo(transaction, shape);
    }
}

void CStemChunk::PasteCopy(CVerticalEventChunk* target, int32_t voice, COperationTransaction* transaction,
                           PasteMap& pasteMap, int32_t /*flags*/) {
    if (!target || !transaction)
        return;
    // The heads are listed before anything is inserted. InsertStemChunk gives back a chord already
    // in the slot, which could be this one, and its own list would then grow during the walk.
    std::vector<CNoteChunk*> heads;
    for (const auto& head : m_notes)
        heads.push_back(head.get());
    const CMeasure* measure = target->GetMeasure();
    // The target's staff decides the kind of copy, not the staff this chord stands on. Voices
    // above 1 are refused before anything is inserted, so nothing is left half pasted.
    if (measure && measure->IsTablature()) {
        // A tablature staff holds two voices.
        if (voice > 1)
            return;
        auto* copy = dynamic_cast<CTabulatureStemChunk*>(
            CTabulatureStemChunk::InsertTabulatureStemChunk(transaction, target, voice, GetNoteValue()));
        if (!copy)
            return;
        pasteMap.Associate(GetId(), copy);
        copy->SetDotsWithUndo(transaction, GetDots(), false);
        for (const CNoteChunk* head : heads)
            head->PasteIntoOtherChord(copy, transaction, pasteMap);
        return;
    }
    // A slot that already holds a chord gives that chord back, and the heads are then added to it.
    // If it holds a tablature chord, the cast fails and nothing is pasted.
    auto* copy = dynamic_cast<CStemChunk*>(InsertStemChunk(transaction, target, voice, GetNoteValue()));
    if (!copy)
        return;
    pasteMap.Associate(GetId(), copy);
    // The own length is copied, not the one GetStemLength returns, so a length imposed by this
    // chord's beam does not pass to the copy.
    copy->SetStemLengthWithUndo(transaction, m_stemLength);
    copy->SetLayoutVoiceWithUndo(transaction, GetLayoutVoice());
    copy->SetFermataWithUndo(transaction, GetFermata());
    copy->SetParamWithUndo(transaction, ParamFermataPercentage, GetFermataPercentage());
    copy->SetDotsWithUndo(transaction, GetDots(), false);
    copy->SetArticulationsWithUndo(transaction, m_articulations);
    for (const CNoteChunk* head : heads)
        head->PasteIntoLikeChord(copy, transaction, pasteMap);
}

CNoteChunk* CNoteChunk::PasteIntoLikeChord(CStemChunk* target, COperationTransaction* transaction,
                                           CPasteAssociationsMap& pasteMap) const {
    if (!target)
        return nullptr;
    int32_t word = m_position;
    // A head on a neighbouring staff that the target's system does not have lands on the own staff.
    const CMeasure* measure = target->GetMeasure();
    // The selector is compared whole. On a staff with no staff above it, word 0x200004 becomes
    // 0x80004: the step within the staff stays and only the staff changes. A target without a
    // measure is treated as having no neighbours.
    const int32_t selector = word & kSelectorBits;
    if ((selector == kStaffAbove && !(measure && measure->GetMeasureAbove(false))) ||
        (selector == kStaffBelow && !(measure && measure->GetMeasureBelow(false))))
        word = (word & ~kSelectorBits) | kOwnStaff;
    CNoteChunk* copy = InsertNoteChunk(transaction, target, word);
    if (!copy)
        return nullptr;
    pasteMap.Associate(GetId(), copy);
    copy->SetVelocityWithUndo(transaction, GetVelocity());
    copy->SetHeadShapeWithUndo(transaction, m_headShape);
    if (m_accidental != kAccidentalNone)
        copy->SetAccidentalWithUndo(transaction, m_accidental);
    return copy;
}

void CNoteChunk::PasteIntoOtherChord(CTabulatureStemChunk* target, COperationTransaction* transaction,
                                     CPasteAssociationsMap& pasteMap) const {
    // The 0 is only a starting value; the pitch set at the end decides where the number finally
    // stands.
    CTabulatureNoteChunk* copy = CTabulatureNoteChunk::InsertTabulatureNoteChunk(transaction, target, 0);
    if (!copy)
        return;
    pasteMap.Associate(GetId(), copy);
    copy->SetVelocityWithUndo(transaction, GetVelocity());
    // The fingering chooses string and fret for the pitch the head sounds. A head read from the clipboard,
    // outside any measure, sounds the pitch its record kept; so does a head whose own staff has just become
    // a tablature staff, whose clef names no pitches any more (the staff cached them before it changed).
    const CMeasure* measure = m_stem ? m_stem->GetMeasure() : nullptr;
    // False for a head without chord or measure and for one on a tablature staff. In those cases
    // the cached pitch is used instead of one worked out from the staff.
    const bool placed = measure && !measure->IsTablature();
    copy->SetMidiPitch(placed ? GetMidiPitch(false) : GetPitchCache(), transaction);
}
