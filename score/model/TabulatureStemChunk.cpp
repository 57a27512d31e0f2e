/*
 * Keeps a tablature chord's fret numbers in a list it owns, and builds its layout, drawing,
 * palette answers, pasting, deletion and record from that list. Fret numbers enter through
 * MoveToStem, which hands them to AddNote; there they are sorted in, the event re-arranges its
 * voices and the new note is sounded. Edits that take a transaction are recorded when it keeps a
 * history and are otherwise made directly. Loading takes two steps: Read only stores the ids of
 * fret numbers and beam, and ResolveReference joins the objects to the chord as they turn up.
 */
#include "score/model/TabulatureStemChunk.h"

#include <algorithm>
#include <memory>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiScoreBuilder.h"
#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ScorePainter.h"
#include "score/model/DocumentContext.h"
#include "score/model/HitAreas.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/RestChunk.h"
#include "score/model/StaffSelector.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/BeamChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpStemArticulationChg.h"
#include "score/undo/OpStemDel.h"
#include "score/undo/OpStemIns.h"
#include "score/undo/OperationTransaction.h"

namespace {

// One staff step in the fine vertical unit of bounds and hit areas.
constexpr int64_t kStep = 256;

// Palette tools: the note tool of each value (codes 1..9), the beam positions, the dots, and the tools that
// apply to a chord while it has fewer than six dots; the tool-mode bits of the palette manager.
constexpr uint32_t kToolFirstNote = 16400;
constexpr uint32_t kToolLastNote = 16408;
constexpr uint32_t kToolQuarter = 16403;
constexpr uint32_t kToolCluster = 16409;
constexpr uint32_t kToolRightBeam = 16410;
constexpr uint32_t kToolMiddleBeam = 16411;
constexpr uint32_t kToolLeftBeam = 16412;
constexpr uint32_t kToolDot = 16432;
constexpr uint32_t kToolDoubleDot = 16433;
constexpr uint32_t kToolLegato = 16436;
// MatchesCommand takes the ids from this one to kToolLastDynamicsLine as one inclusive range, so
// every id between them counts as well.
constexpr uint32_t kToolFirstTuplet = 16498;
constexpr uint32_t kToolLastDynamicsLine = 16507;
constexpr uint32_t kToolSeptuplet = 16561;
// The three mode bits are tested one after the other and may be set together; a bit that does not
// match leaves the decision to the next.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeFilter = 0x40;
constexpr uint32_t kModeSelect = 0x100;
constexpr uint32_t kExtraMatchAll = 0x1;

// Drawing-flag bits: hidden symbols are shown (full strength), and the hidden style.
constexpr uint32_t kDrawHiddenShown = 0x8;
constexpr uint32_t kDrawHidden = 0x10;

// The measure's string lines: the own-staff word of the lowest and the number of lines (1 at least).
int32_t LowestLineWord(const CMeasure* measure) {
    const int32_t base = measure ? measure->GetParam(CMeasure::ParamLineBase) : 0x8000;
    // Any selector in the stored base is replaced by the own-staff one, so positions derived from
    // it are always own-staff words.
    return StaffWordWithoutSelector(base) | kStaffSelectorOwn;
}

int32_t LineCount(const CMeasure* measure) {
    // The minimum of 1 keeps the top line from falling below the bottom one; a count of 0 would
    // put it two steps lower.
    return measure ? std::max(measure->GetParam(CMeasure::ParamLineCount), 1) : 6;
}

// The number of note heads and fret numbers in every voice of the event together.
int CountEventNotes(const CVerticalEventChunk& event) {
    int count = 0;
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        const CDurationChunk* chunk = event.GetVoiceChunk(slot);
        if (const auto* chord = dynamic_cast<const CStemChunk*>(chunk))
            count += chord->GetNoteCount();
        else if (const auto* tablature = dynamic_cast<const CTabulatureStemChunk*>(chunk))
            count += tablature->GetNoteCount();
    }
    return count;
}

} // namespace

CTabulatureStemChunk::CTabulatureStemChunk(int32_t id, int noteValue, int dots)
    : CNoteHolderChunk(kTag, id, noteValue, dots) {}

CTabulatureStemChunk::~CTabulatureStemChunk() = default;

CDurationChunk* CTabulatureStemChunk::InsertTabulatureStemChunk(COperationTransaction* transaction,
                                                                CVerticalEventChunk* event, int32_t voice,
                                                                int32_t noteValue) {
    // The slot may already hold a chunk of another class, which is handed back as it is, so a
    // caller that needs a tablature chord has to cast the result and check it, as PasteCopy does.
    return InsertChordInVoice(transaction, event, voice, kTag, noteValue);
}

// ---- Fret numbers
// ----------------------------------------------------------------------------------------------

CTabulatureNoteChunk* CTabulatureStemChunk::GetFirstNote() const {
    return m_notes.empty() ? nullptr : m_notes.front().get();
}

CTabulatureNoteChunk* CTabulatureStemChunk::GetLastNote() const {
    return m_notes.empty() ? nullptr : m_notes.back().get();
}

CTabulatureNoteChunk* CTabulatureStemChunk::CreateNote(int32_t id) {
    auto note = std::make_unique<CTabulatureNoteChunk>(id);
    CTabulatureNoteChunk* raw = note.release();
    // MoveToStem links the fret number and has this chord take it into its list, which owns it from then on.
    raw->MoveToStem(this);
    return raw;
}

// Called for a fret number not yet linked here, it hands over to MoveToStem, which sets the link
// and comes back; only that second call inserts.
bool CTabulatureStemChunk::AddNote(CTabulatureNoteChunk* note) {
    if (!note)
        return false;
    if (note->GetTabulatureStem() != this)
        return note->MoveToStem(this);
    // Listing the same fret number twice would give it two owning pointers and delete it twice, so
    // a repeated call changes nothing and still succeeds.
    if (IndexOfNote(note) >= 0)
        return true;
    // Ids grow as fret numbers are made, so the list keeps the order they were entered in; a fret number that
    // comes back on undo takes its old place again.
    auto place = std::find_if(m_notes.begin(), m_notes.end(),
                              [&](const auto& listed) { return listed->GetId() > note->GetId(); });
    // With ids 5, 8 and 12 in the list, a returning 9 goes in before 12, and an id above all of
    // them goes to the end.
    m_notes.emplace(place, note);
    if (GetMeasure())
        note->RefreshPitchCache();
    // Comes after the insertion and the pitch refresh, so that the event arranges its voices with
    // the complete list.
    OnNoteListChanged();
    SoundAddedNote(note);
    return true;
}

void CTabulatureStemChunk::OnNoteListChanged() {
    if (CVerticalEventChunk* event = GetVerticalEvent())
        event->ArrangeVoices();
}

// If two fret numbers share a string, the one earlier in the list is found.
CTabulatureNoteChunk* CTabulatureStemChunk::FindNoteOnString(int32_t string) const {
    for (const auto& note : m_notes)
        if (note->GetEffectiveString() == string)
            return note.get();
    return nullptr;
}

int32_t CTabulatureStemChunk::GetLowestFret() const {
    // Starting from the largest int32 needs no special case for the first fret: frets 0, 5 and 3
    // give 3, while open strings alone leave kNoFret.
    int32_t lowest = kNoFret;
    for (const auto& note : m_notes)
        if (note->GetFret() != 0)
            lowest = std::min(lowest, note->GetFret());
    return lowest;
}

void CTabulatureStemChunk::CollectNotes(std::vector<CTabulatureNoteChunk*>& list) const {
    for (const auto& note : m_notes)
        list.push_back(note.get());
}

void CTabulatureStemChunk::RefreshNotePitches() {
    for (const auto& note : m_notes)
        note->RefreshPitchCache();
}

// ---- Articulations
// ---------------------------------------------------------------------------------------------

void CTabulatureStemChunk::SetArticulations(const CStemArticulations& articulations) {
    if (articulations == m_articulations)
        return;
    m_articulations = articulations;
    RecreateArticulationGroups(m_articulations);
}

void CTabulatureStemChunk::SetArticulationsWithUndo(COperationTransaction* transaction,
                                                    const CStemArticulations& articulations) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpStemArticulationChg>(this, articulations));
    else
        SetArticulations(articulations);
}

// ---- Merging
// ---------------------------------------------------------------------------------------------------

void CTabulatureStemChunk::MergeChordInto(COperationTransaction* transaction, CTabulatureStemChunk* other) {
    if (!other || other == this)
        return;
    // A copy of the list is walked because moving a fret number changes the other chord's own
    // list, which would upset a loop running over it.
    std::vector<CTabulatureNoteChunk*> incoming;
    other->CollectNotes(incoming);
    for (CTabulatureNoteChunk* note : incoming)
        if (!HasNoteOnString(note->GetEffectiveString()))
            note->MoveToStemWithUndo(transaction, this);
    // A greater code is a shorter value, so with codes 3 and 5 the merged chord takes 5; a longer
    // value of the other chord is ignored.
    if (GetNoteValue() < other->GetNoteValue())
        SetDurationValueWithUndo(transaction, other->GetNoteValue());
    if (!IsBeamed())
        if (CBeamChunkData* beam = other->GetBeam())
            beam->AssociateWithUndo(transaction, this);
}

// ---- Extent and layout
// -----------------------------------------------------------------------------------------

int32_t CTabulatureStemChunk::GetBottomNotePosition() const {
    return LowestLineWord(GetMeasure());
}

int32_t CTabulatureStemChunk::GetTopNotePosition() const {
    const CMeasure* measure = GetMeasure();
    // Neighbouring string lines lie two steps apart: six lines put the top one 2 × 5 = 10 steps
    // above the lowest. The sum is formed in 64 bits and clamped, so extreme values cannot wrap.
    return ClampToInt32(int64_t(LowestLineWord(measure)) + 2 * (int64_t(LineCount(measure)) - 1));
}

int32_t CTabulatureStemChunk::GetUpperBound() const {
    return ClampToInt32(int64_t(GetTopNotePosition()) * kStep);
}

int32_t CTabulatureStemChunk::GetLowerBound() const {
    return ClampToInt32(int64_t(GetBottomNotePosition()) * kStep);
}

int32_t CTabulatureStemChunk::GetX(int32_t headWidth) const {
    const CVerticalEventChunk* owner = GetVerticalEvent();
    if (!owner)
        return 0;
    // Every negative width is replaced by the line spacing, not only −1; without a measure it
    // becomes 0 and the event's own x results.
    if (headWidth < 0)
        headWidth = owner->GetMeasure() ? owner->GetMeasure()->GetParam(CMeasure::ParamLineSpacing) : 0;
    return IsStemDown() ? owner->GetX() : ClampToInt32(int64_t(owner->GetX()) + headWidth / 2);
}

void CTabulatureStemChunk::LayoutHorizontally(CChunkHitRectPool& pool, int32_t parentIndex, int32_t headWidth,
                                              int32_t xOffset, std::vector<int32_t>& hitRects) {
    const CVerticalEventChunk* owner = GetVerticalEvent();
    const int64_t x = int64_t(owner ? owner->GetX() : 0) + xOffset;
    // Multiplying before dividing keeps the fraction: a head width of 160 gives 90 either side,
    // whereas 9 / 16 on its own would be 0 in integers.
    const int64_t half = int64_t(headWidth) * 9 / 16;
    int64_t low = 0;
    int64_t high = 0;
    // The area is four steps high and starts one step clear of the staff. With the top line at
    // step 10 it runs from 11 to 15 for voice 0, that is 2816 to 3840 in fine units; the other
    // voices mirror this below the lowest line.
    if (GetVoice() == 0) {
        low = (int64_t(GetTopNotePosition()) + 1) * kStep;
        high = (int64_t(GetTopNotePosition()) + 5) * kStep;
    } else {
        low = (int64_t(GetBottomNotePosition()) - 5) * kStep;
        high = (int64_t(GetBottomNotePosition()) - 1) * kStep;
    }
    const int32_t index = AddHitArea(pool, this, x - half, low, x + half, high, x, 0, hitRects);
    JoinHitArea(pool, parentIndex, index);
    // The x passed on already contains the offset, so the fret numbers stay aligned with the
    // rhythm mark.
    for (const auto& note : m_notes)
        note->LayoutArea(pool, x, headWidth, hitRects);
}

void CTabulatureStemChunk::UpdateBeamAndLayout() {
    if (CBeamChunkData* beam = GetBeam()) {
        beam->Update();
        beam->DistributeStems();
    }
}

bool CTabulatureStemChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags,
                                int32_t extra) {
    if (!item)
        return false;
    // Without program settings the mark counts as switched on.
    const bool valuesOn =
        !painter.HasProgramSettings() || painter.GetProgramPreference(kPreferencePrintNoteValues) != 0;
    // Without printed note values the rhythm mark is an editing aid: on screen, with hidden symbols shown.
    const bool drawMark = valuesOn || (!painter.IsPrinting() && (flags & kDrawHiddenShown) != 0);
    if (drawMark) {
        const uint32_t markFlags = valuesOn ? flags : flags | kDrawHidden;
        const CBeamChunkData* beam = GetBeam();
        // A beam with a single chord does not count here, and that chord keeps the mark of its own
        // value.
        const int32_t code = beam && beam->GetStemCount() > 1 ? kQuarter : GetNoteValue();
        painter.PushChunkColors(markFlags, GetVoice(), 0);
        painter.DrawTabStem(item->GetAnchor(), code, GetDots(), GetVoice() != 0);
        // The colours are popped before the fret numbers are drawn, so that the mark's hidden
        // style does not carry over to them.
        painter.PopChunkColors(1);
    }
    if (extra != 0) {
        for (const auto& note : m_notes) {
            const CChunkHitRect* area = note->FindHitRect(item->GetStaffLine());
            // A fret number is drawn only where layout has given it an area on this staff line;
            // otherwise it is skipped.
            if (area)
                note->Draw(painter, area, flags, 0);
        }
    }
    return true;
}

// ---- Palette
// ---------------------------------------------------------------------------------------------------

uint32_t CTabulatureStemChunk::GetPaletteCommandId() const {
    const int code = GetNoteValue();
    // Value 1 gives 16400 and value 9 gives 16408; a code outside the range falls back to the
    // quarter tool.
    return code >= kMinNoteValue && code <= kMaxNoteValue ? kToolFirstNote + uint32_t(code - 1)
                                                          : kToolQuarter;
}

uint32_t CTabulatureStemChunk::GetSecondCommandId(int32_t /*value*/) const {
    const CBeamChunkData* beam = GetBeam();
    if (!beam)
        return 0;
    // The first chord is tested before the last, so the only chord of a beam reports the
    // right-beam tool.
    if (beam->GetFirstStem() == this)
        return kToolRightBeam;
    if (beam->GetLastStem() == this)
        return kToolLeftBeam;
    return kToolMiddleBeam;
}

uint32_t CTabulatureStemChunk::GetGraceCommandId(int32_t /*value*/) const {
    if (GetDots() == 0)
        return 0;
    // Only exactly two dots give the double-dot tool; one dot, and also three or more, give the
    // single-dot tool.
    return GetDots() == 2 ? kToolDoubleDot : kToolDot;
}

bool CTabulatureStemChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t mode, uint32_t command,
                                          uint32_t extra) const {
    if (extra & kExtraMatchAll)
        return true;
    const bool noteTool = command >= kToolFirstNote && command <= kToolLastNote;
    if (mode & kModeInsert) {
        if (noteTool)
            return true;
        const bool dottable = command == kToolCluster || command == kToolDot || command == kToolDoubleDot ||
                              command == kToolLegato ||
                              (command >= kToolFirstTuplet && command <= kToolLastDynamicsLine) ||
                              command == kToolSeptuplet;
        // A chord that already has the maximum of dots turns these tools down here, but the filter
        // and select bits below can still accept it.
        if (dottable && GetDots() < kMaxDots)
            return true;
    }
    if (mode & kModeFilter) {
        if (command == 0 || noteTool)
            return true;
        // Either dot tool matches any dotted chord, so a chord with one dot also passes for the
        // double-dot tool.
        if ((command == kToolDot || command == kToolDoubleDot) && GetDots() > 0)
            return true;
    }
    return (mode & kModeSelect) != 0;
}

// ---- Overrides
// -------------------------------------------------------------------------------------------------

void CTabulatureStemChunk::PasteCopy(CVerticalEventChunk* target, int32_t voice,
                                     COperationTransaction* transaction, PasteMap& pasteMap,
                                     int32_t /*flags*/) {
    if (!target || !transaction)
        return;
    const CMeasure* measure = target->GetMeasure();
    std::vector<CTabulatureNoteChunk*> notes;
    CollectNotes(notes);
    // A target without a measure also takes the path to a standard chord below.
    if (measure && measure->IsTablature()) {
        auto* copy = dynamic_cast<CTabulatureStemChunk*>(
            InsertTabulatureStemChunk(transaction, target, voice, GetNoteValue()));
        // Null when the event refused the chord or the slot already held a chunk of another class;
        // nothing further is pasted then.
        if (!copy)
            return;
        pasteMap.Associate(GetId(), copy);
        copy->SetLayoutVoiceWithUndo(transaction, GetLayoutVoice());
        copy->SetDotsWithUndo(transaction, GetDots(), false);
        copy->SetArticulationsWithUndo(transaction, m_articulations);
        for (CTabulatureNoteChunk* note : notes)
            note->PasteIntoLikeChord(copy, transaction, pasteMap);
        return;
    }
    // On this path no articulations are set, and each fret number goes through PasteIntoOtherChord
    // instead of the call for like chords.
    auto* copy =
        dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(transaction, target, voice, GetNoteValue()));
    if (!copy)
        return;
    pasteMap.Associate(GetId(), copy);
    copy->SetLayoutVoiceWithUndo(transaction, GetLayoutVoice());
    copy->SetDotsWithUndo(transaction, GetDots(), false);
    for (CTabulatureNoteChunk* note : notes)
        note->PasteIntoOtherChord(copy, transaction, pasteMap);
}

bool CTabulatureStemChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    CVerticalEventChunk* event = GetVerticalEvent();
    // The count covers all voices: one fret number here and one head in another voice make 2, so
    // only this chord is deleted. This return comes before Begin, so no undo group is left open.
    if ((flag & kDeleteFromOwnArea) && event && CountEventNotes(*event) == 1)
        return event->DeleteWithUndo(transaction, 0);
    if (transaction)
        transaction->Begin(kLabelDeleteNote);
    // Undo runs the recorded steps backwards, so the order matters: the chord's own deletion is
    // recorded last and undone first, and the chord is there again before its fret numbers,
    // properties, articulations and beam return to it.
    if (IsRecording(transaction)) {
        LeaveBeamWithUndo(transaction);
        // The chord that undo re-creates is bare; this brings its markings back.
        SetArticulationsWithUndo(transaction, CStemArticulations());
        RecordDefaultPropertiesWithUndo(transaction);
        DeleteNotesWithUndo(transaction);
        transaction->Add(std::make_unique<COpStemDel>(this));
    } else {
        // Nothing after this call touches a member of the chord, only the local transaction
        // pointer, because the chord may be gone.
        DeleteDurationChunk(this);
    }
    if (transaction)
        transaction->End();
    return true;
}

// ---- Record
// ----------------------------------------------------------------------------------------------------

void CTabulatureStemChunk::Read(CZudReader& reader) {
    // Fields must be read in the order WriteBody writes them, with the base class's part first.
    CDurationChunk::Read(reader);
    // Two bytes are the list's count; a record that ends before them leaves the row empty.
    if (reader.FieldFits(2))
        reader.ReadIntVector(PendingReferences()[kNoteRow]);
    if (reader.GetVersion() >= kFirstVersionWithBeam && reader.FieldFits(2)) {
        reader.ReadIntVector(PendingReferences()[kBeamRow]);
        // Written after the beam; a record without it keeps the default record.
        if (reader.FieldFits(CStemArticulations::FieldCount)) {
            m_articulations.Read(reader);
            // The record was read straight into the member, past SetArticulations, so the groups
            // have to be rebuilt here.
            RecreateArticulationGroups(m_articulations);
        }
    }
}

void CTabulatureStemChunk::ResolveReference(CScoreObject* object) {
    if (!object)
        return;
    if (object->GetTag() == CBeamChunkData::kTag) {
        auto* beam = dynamic_cast<CBeamChunkData*>(object);
        // The beam makes the link itself, and only if its id was stored by Read; other beams are
        // ignored.
        if (beam && HasPendingReference(kBeamRow, beam->GetId()))
            beam->ClaimLoadedStem(this);
        return;
    }
    if (object->GetTag() != CTabulatureNoteChunk::kTag) {
        CDurationChunk::ResolveReference(object);
        return;
    }
    ClaimLoadedNote(dynamic_cast<CTabulatureNoteChunk*>(object), kNoteRow);
}

void CTabulatureStemChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CDurationChunk::WriteBody(writer, selectionOnly);
    WriteNoteIds(writer, selectionOnly);
    // A list of no or one id, so that the count is written even without a beam and the reader
    // finds the articulations behind it.
    std::vector<int32_t> beam;
    if (const CBeamChunkData* data = GetBeam())
        beam.push_back(data->GetId());
    writer.WriteIntVector(beam);
    m_articulations.Write(writer);
}
