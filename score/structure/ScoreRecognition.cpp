// Joining recognised page scores into the document's score and finishing the result.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ProgressDlg.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/PageTemplateSet.h"
#include "score/layout/TabStaffSync.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/ScoreObject.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/HalfTies.h"
#include "score/structure/Measure.h"
#include "score/structure/MeterEvidence.h"
#include "score/structure/Part.h"
#include "score/structure/RecognitionFinish.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Two staves continue each other when they agree in ossia kind, percussion and tablature.
bool StavesAgree(const CStaff* a, const CStaff* b) {
    return a->GetOssiaKind() == b->GetOssiaKind() && a->IsPercussion() == b->IsPercussion() &&
           a->IsTablature() == b->IsTablature();
}

// Beat unit of a half note in the default tempo.
constexpr int32_t kHalfNoteUnit = 3;
constexpr int32_t kAllaBreveRate = 60;
// An ending whose number was not read.
constexpr int32_t kUnnumberedEnding = 255;
// Instrument entries of tablature staves: six lines, and any other count.
constexpr int32_t kSixStringTablatureTemplate = 9;
constexpr int32_t kOtherTablatureTemplate = 13;
// Pans of a piano's upper and lower staff.
constexpr int32_t kUpperHandPan = 114;
constexpr int32_t kLowerHandPan = 14;

// A part whose first column has no time signature (its first page starts in mid-piece and prints none)
// takes the meter its measures agree on, hidden as the page shows it, so that measure lengths, playback and
// export follow it. Nothing changes where the evidence is not clear. True when a part took a meter.
bool SupplyUnprintedMeter(CSystemManager& grid, COperationTransaction& transaction) {
    CSystem* first = grid.GetSystemCount() > 0 ? grid.GetSystem(0) : nullptr;
    if (!first || first->GetTimeSignature())
        return false;
    const CMeterEvidence evidence(grid);
    const std::optional<CMeterEvidence::TMeter> meter = evidence.Decide();
    if (!meter)
        return false;
    CTimeSignatureChunk* time = InsertTimeSignature(&transaction, first, transaction.NewObjectId());
    if (!time)
        return false;
    time->ChangeWithUndo(&transaction, meter->numerator, meter->denominator, 0);
    time->HideWithUndo(&transaction, true);
    return true;
}

// Every part of the score, directly without a history. True when a part took a meter.
bool SupplyUnprintedMeters(CScore& score) {
    COperationTransaction transaction(score.GetDocument(), nullptr, score.GetIdCounter());
    transaction.SetOverrideScore(&score);
    transaction.Begin(0);
    bool supplied = false;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        CSystemManager* grid = score.GetPart(p) ? score.GetPart(p)->GetSystemManager() : nullptr;
        if (grid && SupplyUnprintedMeter(*grid, transaction))
            supplied = true;
    }
    transaction.End();
    return supplied;
}

} // namespace

// ---- Score
// ---------------------------------------------------------------------------------------------------

void CScore::AppendPageScore(CScore* pageScore, bool asNewPart, bool fromBottom) {
    if (!pageScore || pageScore->m_parts.empty())
        return;
    std::unique_ptr<CPart> part = std::move(pageScore->m_parts.front());
    pageScore->m_parts.clear();
    // The page's text styles beyond the shared defaults join this score's: a style of the same height and
    // slant is reused, else one is added; the page's texts take the styles' indexes in this score.
    std::map<int32_t, int32_t> styleMap;
    const CETextStyleMgr& pageStyles = pageScore->m_textStyles;
    for (int i = CETextStyleMgr::kStandardStyleCount; i < pageStyles.GetSize(); ++i) {
        const tagETextStyle& style = pageStyles.GetAt(i);
        const int size = -style.font.height;
        const bool italic = style.font.italic != 0;
        int found = m_textStyles.FindRecognitionStyle(size, italic);
        if (found < 0)
            found = m_textStyles.AddRecognitionStyle(size, italic);
        if (found != i)
            styleMap[i] = found;
    }
    if (!styleMap.empty() && part->GetSystemManager()) {
        for (CStaff* staff : part->GetSystemManager()->GetStaves()) {
            for (int m = 0; m < staff->GetMeasureCount(); ++m) {
                if (CMeasure* measure = staff->GetMeasure(m))
                    measure->RemapTextStyles(nullptr, styleMap);
            }
        }
    }
    if (asNewPart || m_parts.empty()) {
        AddPart(std::move(part));
        return;
    }
    m_parts.back()->AppendPart(part.get(), fromBottom);
    // The emptied page part goes with its empty grid.
    part.reset();
}

void CScore::RenumberAllObjectIds() {
    ScoreObjectList objects;
    CollectObjects(objects);
    RenumberObjectIds(objects, GetIdCounter());
}

void CScore::FinishRecognition(const TRecognitionFinish& finish, CProgressDlg* progress) {
    if (progress)
        progress->BeginPhase(std::max(GetPartCount(), 1));
    for (const std::unique_ptr<CPart>& part : m_parts) {
        part->AssignDefaultInstruments(finish, progress);
        // A recognised part is laid out on the pages it was read from: the recognised lines were measured
        // against those pages' margins, and the document paper's narrower usable width would break every
        // full-width line one bar early.
        CPageTemplateSet& templates = part->GetPageTemplates();
        if (!templates.GetPageTemplates().empty())
            templates.SetMode(CPageTemplateSet::ModeFromRecognition);
        if (progress)
            progress->Step();
    }
    if (progress)
        progress->EndPhase();
    ComputeEventTimes();
    // A page that starts in mid-piece prints no time signature; its part takes the meter its measures agree
    // on, and long rests fill the new measure length.
    if (SupplyUnprintedMeters(*this))
        ComputeEventTimes();
    Relayout(nullptr);
    // The tidy-ups apply at once: none of them enters the undo history.
    COperationTransaction transaction(GetDocument(), nullptr, GetIdCounter());
    transaction.SetOverrideScore(this);
    transaction.Begin(0);
    // The recognised lines keep the widths the layout gave them.
    RefreshPrintedSystems(&transaction);
    transaction.Begin(kLabelRemoveUselessClefs);
    for (const std::unique_ptr<CPart>& part : m_parts)
        part->RemoveRedundantClefs(&transaction, nullptr);
    transaction.End();
    ExtendFirstMarkedFormat(&transaction);
    SetTempoForAllaBreve(&transaction);
    // Chord diagrams read at slightly different heights stand on one line.
    AlignLowestPitch(&transaction, CGuitarChordChunk::kTag, false);
    transaction.End();
}

void CScore::SetTempoForAllaBreve(COperationTransaction* transaction) {
    const CPart* part = GetPart(0);
    const CSystemManager* grid = part ? part->GetSystemManager() : nullptr;
    const CSystem* first = grid ? grid->GetFirstSystem() : nullptr;
    const CTimeSignatureChunk* time = first ? first->GetTimeSignature() : nullptr;
    if (!time || time->GetNumerator() != 2 || (time->GetDenominator() != 0 && time->GetDenominator() != 2))
        return;
    SetDefaultTempo(transaction, kHalfNoteUnit, 0, kAllaBreveRate);
}

void CScore::UpdateSystems() {
    for (const std::unique_ptr<CPart>& part : m_parts) {
        if (CSystemManager* grid = part->GetSystemManager())
            grid->RenumberMeasures();
    }
}

// ---- Part
// ----------------------------------------------------------------------------------------------------

void CPart::AppendPart(CPart* other, bool fromBottom) {
    if (!other || other == this || !m_systemManager || !other->m_systemManager)
        return;
    // The other part's rectangles name its pages from 0; after the join they follow this part's pages.
    const int32_t offset = m_sourcePages.GetSlotCount();
    for (int c = 0; c < other->m_systemManager->GetSystemCount(); ++c) {
        if (CSystem* column = other->m_systemManager->GetSystem(c))
            column->ShiftRecognitionPages(offset);
    }
    m_sourcePages.AppendFrom(other->m_sourcePages);
    m_pageTemplates.AppendAll(other->m_pageTemplates.GetPageTemplates());
    m_systemManager->AppendPart(other->m_systemManager.get(), fromBottom);
}

void CPart::AssignDefaultInstruments(const TRecognitionFinish& finish, CProgressDlg* progress) {
    if (!m_systemManager)
        return;
    COperationTransaction transaction(m_score ? m_score->GetDocument() : nullptr, nullptr,
                                      m_score ? m_score->GetIdCounter() : nullptr);
    transaction.SetOverrideScore(m_score);
    transaction.Begin(0);
    m_systemManager->FinishRecognizedPart(&transaction, finish, progress);
    const int regular = m_systemManager->GetRegularStaffCount();
    if (regular > 4) {
        // Beyond four regular staves every staff is named by its number.
        for (int i = 0; i < regular; ++i) {
            if (CStaff* staff = m_systemManager->GetRegularStaff(i)) {
                staff->SetNameText("Part " + std::to_string(i + 1));
                staff->SetAbbreviationText("Prt" + std::to_string(i + 1));
            }
        }
    } else if (regular > 0) {
        // The instrument defaults of a part of that many staves: the rows for 1 to 4 staves start at 0, 1, 3
        // and 6.
        const int row = regular * (regular - 1) / 2;
        for (int i = 0; i < regular; ++i) {
            if (CStaff* staff = m_systemManager->GetRegularStaff(i))
                staff->SetTemplate(&transaction, finish.staffTemplates[size_t(row + i)]);
        }
        if (regular > 1)
            SetupPianoPairs(&transaction);
    }
    // Two ossia staves on consecutive rows become one: the lower one takes the upper one's contents.
    const std::vector<CStaff*> staves = m_systemManager->GetStaves();
    for (size_t i = 0; i + 1 < staves.size(); ++i) {
        if (staves[i]->GetOssiaKind() != 0 && staves[i + 1]->GetOssiaKind() != 0)
            staves[i]->MoveContentsTo(staves[i + 1]);
    }
    // A tablature staff is named by its instrument: the guitar's with six lines, the bass guitar's otherwise.
    for (int i = 0; i < regular; ++i) {
        CStaff* staff = m_systemManager->GetRegularStaff(i);
        if (!staff || !staff->IsTablature())
            continue;
        staff->SetNameText("");
        staff->SetAbbreviationText("");
        const CMeasure* first = staff->GetMeasure(0);
        const bool sixLines = first && first->GetParam(CMeasure::ParamLineCount) == 6;
        staff->SetTemplate(&transaction, sixLines ? kSixStringTablatureTemplate : kOtherTablatureTemplate);
    }
    transaction.End();
}

void CPart::SetupPianoPairs(COperationTransaction* transaction) {
    if (!m_systemManager)
        return;
    const int regular = m_systemManager->GetRegularStaffCount();
    for (int i = 0; i + 1 < regular; ++i) {
        CStaff* upper = m_systemManager->GetRegularStaff(i);
        CStaff* lower = m_systemManager->GetRegularStaff(i + 1);
        if (!upper || !lower || upper->GetInstrumentIndex() != 0 || lower->GetInstrumentIndex() != 1)
            continue;
        upper->SetPanAllVoices(transaction, kUpperHandPan);
        lower->SetPanAllVoices(transaction, kLowerHandPan);
    }
    if (regular == 2)
        m_systemManager->SetTwoStaffBrace(transaction);
}

// ---- System manager
// ------------------------------------------------------------------------------------------

void CSystemManager::AppendPart(CSystemManager* other, bool fromBottom) {
    if (!other || other == this || other->m_systems.empty())
        return;
    // 1. Pairs of staves, top to bottom; a staff without a partner stands alone, this grid's above.
    std::vector<std::pair<CStaff*, CStaff*>> pairs;
    const std::vector<CStaff*> mine = GetStaves();
    const std::vector<CStaff*> theirs = other->GetStaves();
    const size_t steps = std::max(mine.size(), theirs.size());
    std::vector<std::pair<CStaff*, CStaff*>> walked;
    for (size_t k = 0; k < steps; ++k) {
        CStaff* a = nullptr;
        CStaff* b = nullptr;
        if (k < mine.size())
            a = fromBottom ? mine[mine.size() - 1 - k] : mine[k];
        if (k < theirs.size())
            b = fromBottom ? theirs[theirs.size() - 1 - k] : theirs[k];
        if (a && b && !StavesAgree(a, b)) {
            // Walking up, the entry found first lies lower: the other grid's staff goes first.
            if (fromBottom) {
                walked.emplace_back(nullptr, b);
                walked.emplace_back(a, nullptr);
            } else {
                walked.emplace_back(a, nullptr);
                walked.emplace_back(nullptr, b);
            }
        } else {
            walked.emplace_back(a, b);
        }
    }
    if (fromBottom)
        std::reverse(walked.begin(), walked.end());
    pairs = std::move(walked);

    // 2. Rows missing on either side are created, each with a measure per column.
    for (size_t n = 0; n < pairs.size(); ++n) {
        if (!pairs[n].first) {
            CStaff* staff = CreateStaff(0, pairs[n].second->GetOssiaKind(), int(n));
            staff->FillMissingMeasures();
            pairs[n].first = staff;
        }
    }
    for (size_t n = 0; n < pairs.size(); ++n) {
        if (!pairs[n].second) {
            CStaff* staff = other->CreateStaff(0, pairs[n].first->GetOssiaKind(), int(n));
            staff->FillMissingMeasures();
            pairs[n].second = staff;
        }
    }

    // 3. The other grid's columns move over.
    CBarlineChunk* seam = m_systems.empty() ? nullptr : m_systems.back()->GetRightBarline();
    CSystem* firstMoved = other->m_systems.front().get();
    CBarlineChunk* pageFirst = firstMoved ? firstMoved->GetLeftBarline() : nullptr;
    for (std::unique_ptr<CSystem>& column : other->m_systems) {
        if (!column)
            continue;
        column->SetSystemManager(this);
        column->SetColumnIndex(GetSystemCount());
        m_systems.push_back(std::move(column));
    }
    other->m_systems.clear();

    // 4. The seam keeps this grid's last barline with its jump symbols, which takes over the endings and the
    // jump symbols of the page's first one; the page's first barline stands at no column afterwards and goes,
    // and whatever it still held would go with it.
    if (seam && firstMoved && pageFirst && seam != pageFirst) {
        seam->MergeFrom(pageFirst);
        seam->AttachToSystem(firstMoved, CBarlineChunk::SideLeft);
    }
    // 5. Every barline belongs to this grid's part.
    for (const std::unique_ptr<CSystem>& column : m_systems) {
        if (CBarlineChunk* right = column->GetRightBarline())
            right->SetPart(m_part);
        if (CBarlineChunk* left = column->GetLeftBarline())
            left->SetPart(m_part);
    }
    // 7. Each staff takes its partner's measures.
    for (const auto& [staff, page] : pairs)
        staff->AppendFrom(page);
    // 6. Numbers run on across the seam.
    RenumberMeasures();
}

void CSystemManager::FinishRecognizedPart(COperationTransaction* transaction,
                                          const TRecognitionFinish& finish, CProgressDlg* progress) {
    // A copy: converting a staff may change the rows.
    const std::vector<CStaff*> staves = GetStaves();
    // Halves of ties over a line break that the pages could not join (a page's last line and the next
    // page's first) join now; what stays without its other head goes, as loading would drop it.
    for (CStaff* staff : staves)
        JoinOrDropHalfTies(staff);
    for (CStaff* staff : staves)
        SetRecognizedStaffKind(staff, transaction, finish.fourLinesToPercussion, progress);
    for (CStaff* staff : GetStaves())
        staff->RefreshLongChunks();
    UpdateAllMeasureChunks(transaction, finish.joinOffsetVoices);
    MergeSignatureColumns(transaction);
    NumberEndings();
    RenumberMeasures();
    for (CStaff* staff : GetStaves())
        staff->RefreshLongChunks();
    for (CStaff* staff : staves)
        staff->RemoveRedundantKeySignatures(transaction);
    PropagateTimeSignatures();
    RelinkAllClefs();
    if (progress)
        progress->BeginPhase(std::max(GetStaffCount(), 1));
    RenumberRecognizedVoices(transaction);
    for (CStaff* staff : GetStaves()) {
        staff->RecomputeChords(transaction);
        staff->UpdateTrillsAndTuplets();
        if (progress)
            progress->Step();
    }
    if (progress)
        progress->EndPhase();
    for (CStaff* staff : GetStaves())
        staff->RefreshLongChunks();
    UpdateAllPedals();
    RenumberRecognizedVoices(transaction);
    // Once the voices have their final numbers, a tuplet read over one voice of a two-voice staff (its
    // number above the stems-up chords or below the stems-down ones) scales that voice only: in every voice
    // the other voice's tuplet would apply a second time.
    for (CStaff* staff : GetStaves())
        staff->FitTupletsToVoicesAndBeams();
    MatchTablatureStaves();
}

void CSystemManager::RenumberRecognizedVoices(COperationTransaction* transaction) {
    for (CMeasure* measure = GetFirstMeasure(true); measure; measure = measure->GetMeasureBelow(true))
        measure->ReorderVoices(transaction, false, false);
}

void CSystemManager::MatchTablatureStaves() {
    const std::vector<CStaff*> staves = GetStaves();
    for (size_t i = 1; i < staves.size(); ++i) {
        CStaff* above = staves[i - 1];
        if (staves[i] && above && staves[i]->IsTablature() && !above->IsTablature() && !above->IsPercussion())
            CTabStaffSync().Run(staves[i], above);
    }
}

CSystemManager::RecognizedStaffKind CSystemManager::ChooseRecognizedStaffKind(const CStaff* staff,
                                                                              bool fourLinesToPercussion) {
    const CMeasure* shown = staff ? staff->GetFirstVisibleMeasure() : nullptr;
    if (!shown)
        return RecognizedStaffKind::Regular;
    const auto lines = [](const CMeasure* m) { return m->GetParam(CMeasure::ParamLineCount); };
    // Percussion: the first shown measure and every measure after the row's first have at most 4 lines; a
    // row that starts without a clef also counts when any measure starts with a percussion clef.
    bool percussion = lines(shown) <= 4;
    bool percussionClef = false;
    int m4 = 0, m5 = 0, m6 = 0;
    for (int i = 0; i < staff->GetMeasureCount(); ++i) {
        const CMeasure* m = staff->GetMeasure(i);
        if (!m)
            continue;
        if (i > 0 && lines(m) > 4)
            percussion = false;
        if (m->GetStartClef() && m->GetStartClef()->IsPercussion())
            percussionClef = true;
        if (m->IsVisible()) {
            m4 += lines(m) == 4 ? 1 : 0;
            m5 += lines(m) == 5 ? 1 : 0;
            m6 += lines(m) == 6 ? 1 : 0;
        }
    }
    const CMeasure* first = staff->GetMeasure(0);
    if (first && !first->GetStartClef() && percussionClef)
        percussion = true;
    bool tablature = m5 < m4 || m5 < m6;
    if (percussion) {
        // A 4-line row that could equally be a 4-string tablature staff: the setting decides.
        if (!(tablature && m6 < m4) || fourLinesToPercussion)
            return RecognizedStaffKind::Percussion;
    }
    if (!tablature)
        return RecognizedStaffKind::Regular;
    return m6 < m4 ? RecognizedStaffKind::Tablature4 : RecognizedStaffKind::Tablature6;
}

void CSystemManager::SetRecognizedStaffKind(CStaff* staff, COperationTransaction* transaction,
                                            bool fourLinesToPercussion, CProgressDlg* progress) {
    staff->Update();
    switch (ChooseRecognizedStaffKind(staff, fourLinesToPercussion)) {
    case RecognizedStaffKind::Percussion:
        staff->MakePercussion(transaction, progress);
        break;
    case RecognizedStaffKind::Tablature4:
        staff->ConvertToTablature(transaction, 4, nullptr, false, progress);
        break;
    case RecognizedStaffKind::Tablature6:
        staff->ConvertToTablature(transaction, 6, nullptr, false, progress);
        break;
    case RecognizedStaffKind::Regular:
        break;
    }
}

void CSystemManager::NumberEndings() {
    if (m_systems.empty() || !m_systems.front())
        return;
    const CBarlineChunk* first = m_systems.front()->GetLeftBarline();
    uint32_t u = first ? uint32_t(first->GetEndingMask()) : 0;
    // The running mask never shifts by 32 or more: past bit 31 it stays at bit 31.
    const auto next = [](uint32_t mask) -> uint32_t {
        if (mask == 0)
            return 1;
        return mask >= 0x80000000u ? 0x80000000u : mask << 1;
    };
    for (const std::unique_ptr<CSystem>& column : m_systems) {
        CBarlineChunk* bar = column ? column->GetRightBarline() : nullptr;
        if (!bar)
            continue;
        const int32_t mask = bar->GetEndingMask();
        if (bar->GetEndingEnd() && mask != 0) {
            u = next(u);
            if (mask == kUnnumberedEnding)
                bar->SetEndingMask(int32_t(u));
            else
                u = uint32_t(mask);
        } else {
            if (mask == kUnnumberedEnding) {
                bar->SetEndingMask(1);
                u = 1;
            } else if (mask != 0) {
                u = uint32_t(mask);
            }
            if (bar->GetEndingEnd())
                u = 0;
        }
    }
}

namespace {
// Joins the column into the one before it. The barline between them goes and the column's right barline
// takes its style; the join keeps the left barline's object, so it takes over the right barline's endings,
// repeat count and jump symbols, which would otherwise go with the removed column. Returns whether the
// columns joined.
bool JoinIntoPrevious(CSystem* column, COperationTransaction* transaction) {
    CBarlineChunk* left = column->GetLeftBarline();
    CBarlineChunk* right = column->GetRightBarline();
    const int32_t kind = left->GetType();
    const int32_t mask = right->GetEndingMask();
    const bool endingEnd = right->GetEndingEnd();
    const int32_t repeats = right->GetParam(CBarlineChunk::ParamRepeatCount);
    std::vector<CJumpChunk*> jumps;
    while (right->GetJumpCount() > 0) {
        CJumpChunk* jump = right->GetJumpAt(0);
        jump->DetachFromBarline(false);
        jumps.push_back(jump);
    }
    if (!left->DeleteByJoiningSystems(transaction, false)) {
        for (CJumpChunk* jump : jumps)
            jump->AttachToBarline(right);
        return false;
    }
    // The left barline now stands at the joined column's right end.
    left->SetEndingMaskWithUndo(transaction, mask);
    left->SetEndingEndWithUndo(transaction, endingEnd);
    left->SetParamWithUndo(transaction, CBarlineChunk::ParamRepeatCount, repeats);
    // Last: the ending setters adjust the type to the ending.
    left->SetParamWithUndo(transaction, CBarlineChunk::ParamType, kind);
    for (CJumpChunk* jump : jumps)
        jump->AttachToBarline(left);
    return true;
}
} // namespace

namespace {
// The room of the courtesy signatures at a line's end, in line spacings: a key of seven accidentals and a
// time signature.
constexpr int64_t kCourtesyRoomSpacings = 10;

// A key or time signature that stands after a multi-measure rest, before the barline that closes it (where a
// start repeat follows), changes the music from the next column on: the rest's column passes it to that
// column. Signatures right of the column's middle are such; those that open the column stay.
void PassEndSignaturesOn(CSystem& column, CSystem& next, COperationTransaction* transaction) {
    if (column.GetLeadingWidth() <= column.GetStoredWidth() / 2)
        return;
    for (int m = 0; m < column.GetMeasureCount() && m < next.GetMeasureCount(); ++m) {
        CMeasure* measure = column.GetMeasure(m);
        CMeasure* after = next.GetMeasure(m);
        CKeySignatureChunk* key = measure ? measure->GetKeySignature() : nullptr;
        if (!key || !after || !key->IsFirstMeasure(measure) ||
            (after->GetKeySignature() && after->GetKeySignature()->IsFirstMeasure(after)))
            continue;
        const int32_t count = key->GetCount();
        const uint8_t kind = key->GetKind();
        key->DeleteWithUndo(transaction, 0);
        after->SetKeySignature(transaction, count, kind, false);
    }
    // The meter in force before the column: recognised columns hold only the signatures read on them.
    const CTimeSignatureChunk* earlier = nullptr;
    for (const CSystem* before = column.GetPrev(); before && !earlier; before = before->GetPrev())
        earlier = before->GetTimeSignature();
    const CTimeSignatureChunk* time = column.GetTimeSignature();
    if (time && earlier && column.OwnsTimeSignature() && !next.GetTimeSignature()) {
        const int32_t numerator = time->GetNumerator();
        const int32_t denominator = time->GetDenominator();
        // The column takes the earlier meter back first: its own signature changes in place.
        column.SetTimeSignature(transaction, earlier->GetNumerator(), earlier->GetDenominator());
        next.SetTimeSignature(transaction, numerator, denominator);
    }
}

// The column holds notes, and grace notes only: they lead into the first notes of the next measure, drawn
// before its barline (as an engraver may place them when that barline or a key change opens the measure).
bool HoldsOnlyGraceNotes(const CSystem& column) {
    bool any = false;
    for (int m = 0; m < column.GetMeasureCount(); ++m) {
        const CMeasure* measure = column.GetMeasure(m);
        if (!measure)
            continue;
        std::vector<CMeasureChunk*> verticals;
        measure->CollectVerticals(verticals);
        for (const CMeasureChunk* chunk : verticals) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
            if (!event || !event->IsGrace())
                return false;
            any = true;
        }
    }
    return any;
}

// Joins the next column into the column before it, as JoinIntoPrevious(next) does, except that the joined
// column keeps the next column's right barline style: the barline between them is the one that goes.
bool JoinNextInto(CSystem* column, CSystem* next, COperationTransaction* transaction) {
    const int32_t kind = next->GetRightBarline()->GetType();
    if (!JoinIntoPrevious(next, transaction))
        return false;
    column->GetRightBarline()->SetParamWithUndo(transaction, CBarlineChunk::ParamType, kind);
    return true;
}

// The next column opens a line: every visible measure in it starts with a clef of its own.
bool OpensLine(const CSystem& column) {
    bool any = false;
    for (int m = 0; m < column.GetMeasureCount(); ++m) {
        const CMeasure* measure = column.GetMeasure(m);
        if (!measure || !measure->IsVisible())
            continue;
        if (!measure->FindStartClefChunk())
            return false;
        any = true;
    }
    return any;
}

// A column after a double barline that holds signatures and no notes, narrower than the room of courtesy
// signatures, before a column that opens a line: the courtesy key or time at a line's end, whose ink the
// read signatures need not fill (a time signature after the key may go unread).
bool IsLineEndCourtesy(const CSystem& column, const CSystem& next, int64_t spacing) {
    const CBarlineChunk* left = column.GetLeftBarline();
    return left && left->GetType() == CBarlineChunk::TypeDouble &&
           column.GetStoredWidth() < kCourtesyRoomSpacings * spacing && OpensLine(next);
}
} // namespace

void CSystemManager::MergeSignatureColumns(COperationTransaction* transaction) {
    constexpr uint32_t kVerticalTag = MakeTag("vert");
    constexpr uint32_t kClefTag = MakeTag("clef");
    constexpr uint32_t kKeyTag = MakeTag("kysg");
    constexpr uint32_t kTimeTag = MakeTag("tmsg");
    // The count is read again after every join. A column joined into the one before it leaves the next
    // column at its index, which is looked at next: a line's courtesy signatures and the next line's opening
    // clef and key before a start repeat are two such columns in a row.
    for (int c = 0; c < GetSystemCount() - 1; ++c) {
        CSystem* column = GetSystem(c);
        if (!column || column->HasRepeatLastMeasure() || (c > 0 && GetSystem(c - 1)->HasRepeatLastMeasure()))
            continue;
        // A multi-measure rest holds no notes but stands for its bars: it never joins a neighbour.
        if (column->GetMultiRestCount() != 0) {
            if (CSystem* next = GetSystem(c + 1))
                PassEndSignaturesOn(*column, *next, transaction);
            continue;
        }
        std::map<uint32_t, int> counts;
        column->CountChunkTags(counts);
        const bool events = counts[kVerticalTag] > 0;
        CBarlineChunk* left = column->GetLeftBarline();
        CBarlineChunk* right = column->GetRightBarline();
        if (!left || !right)
            continue;
        // A column without notes that its signatures fill, but for less than the room of one note; a wider
        // one is a measure whose notes were not read, and it keeps its barlines.
        const CMeasure* measure = column->GetMeasure(0);
        const int64_t spacing =
            measure ? measure->GetParam(CMeasure::ParamLineSpacing) : CMeasure::kDefaultLineSpacing;
        auto filledBy = [&](int64_t signatures) {
            return column->GetStoredWidth() < signatures + 4 * spacing;
        };

        // A clef alone before a start repeat: the repeat moves onto the column's left barline. A clef column
        // that is not such goes on to the joins below: a clef change drawn after a multi-measure rest falls
        // into the line's courtesy column.
        if (!events && counts[kClefTag] > 0) {
            const CSystem* next = GetSystem(c + 1);
            if (filledBy(column->GetLeadingWidth()) && right->GetType() == CBarlineChunk::TypeRepeatStart &&
                (!next || next->GetMultiRestCount() == 0) &&
                right->DeleteByJoiningSystems(transaction, false)) {
                int32_t kind = CBarlineChunk::TypeRepeatStart;
                switch (left->GetType()) {
                case CBarlineChunk::TypeDouble:
                    kind = CBarlineChunk::TypeDoubleRepeatStart;
                    break;
                case CBarlineChunk::TypeFinal:
                    kind = CBarlineChunk::TypeFinalRepeatStart;
                    break;
                case CBarlineChunk::TypeRepeatEnd:
                    kind = CBarlineChunk::TypeRepeatBoth;
                    break;
                default:
                    break;
                }
                left->SetParamWithUndo(transaction, CBarlineChunk::ParamType, kind);
                continue;
            }
        }
        CSystem* following = GetSystem(c + 1);
        if (events && following && following->GetMultiRestCount() == 0 && following->GetRightBarline() &&
            HoldsOnlyGraceNotes(*column)) {
            std::map<uint32_t, int> followingCounts;
            following->CountChunkTags(followingCounts);
            if (followingCounts[kVerticalTag] > 0 && JoinNextInto(column, following, transaction))
                --c;
            continue;
        }
        if (c == 0 || events)
            continue;

        // Signatures without notes: the column joins the one before it. Such a column holds only what
        // stands between a barline and a signature: a sliver (a stroke read as one more barline) or a line's
        // courtesy signatures. The next column's signatures fill it when it holds none of its own
        // (cancelling naturals take the room of a note), else its own.
        CSystem* next = GetSystem(c + 1);
        const bool key = counts[kKeyTag] > 0;
        const bool time = counts[kTimeTag] > 0;
        if (!filledBy(key || time ? column->GetLeadingWidth() : next->GetLeadingWidth()) &&
            !((key || time) && IsLineEndCourtesy(*column, *next, spacing)))
            continue;
        if (!key && !time) {
            std::map<uint32_t, int> nextCounts;
            next->CountChunkTags(nextCounts);
            if (nextCounts[kKeyTag] == 0)
                continue;
        }
        if (key || !time) {
            next->RefreshKeySignatures(transaction);
            column->RefreshKeySignatures(transaction);
        }
        if (time) {
            next->NormalizeTimeSignature(transaction);
            column->NormalizeTimeSignature(transaction);
        }
        if (JoinIntoPrevious(column, transaction))
            --c;
    }

    // The part's last column, without notes, after a double barline: the courtesy signatures that announce
    // the next page's key or time, read or not. Filled by the signatures it holds, or narrower than the room
    // such signatures take, it joins the column before it; a measure at the end whose notes or rest were not
    // read follows a single barline or is wider.
    const int last = GetSystemCount() - 1;
    CSystem* column = last >= 1 ? GetSystem(last) : nullptr;
    CSystem* previous = last >= 1 ? GetSystem(last - 1) : nullptr;
    if (!column || !previous || column->GetMultiRestCount() != 0 || column->HasRepeatLastMeasure() ||
        previous->HasRepeatLastMeasure() || !column->GetLeftBarline() || !column->GetRightBarline())
        return;
    std::map<uint32_t, int> counts;
    column->CountChunkTags(counts);
    const CMeasure* measure = column->GetMeasure(0);
    const int64_t spacing =
        measure ? measure->GetParam(CMeasure::ParamLineSpacing) : CMeasure::kDefaultLineSpacing;
    const int64_t width = column->GetStoredWidth();
    const bool afterDouble = column->GetLeftBarline()->GetType() == CBarlineChunk::TypeDouble;
    if (counts[kVerticalTag] == 0 && (width < column->GetLeadingWidth() + 4 * spacing ||
                                      (afterDouble && width < kCourtesyRoomSpacings * spacing)))
        JoinIntoPrevious(column, transaction);
}
