/*
 * Holds a cloned copy of a part's selection in a clipboard score of its own and puts it into a
 * score, either as whole measures or as content laid in from a clicked position. Both pastes work
 * inside one transaction in the same order: merge the clipboard's text styles into the
 * destination, paste with the association map bound to the options, then cut the merged table down
 * to what was used. The measure paste also asks for options and merges voices, and can be refused
 * at that step. The members of m_options carry the index maps and usage marks between these steps,
 * so they are reset before the paste and read after it.
 */
#include "ui/score/PasteManager.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "score/model/MeasureChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/PartClipboard.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpScoreTextStylesChange.h"
#include "score/undo/OpScoreVoicesChange.h"
#include "score/undo/OperationTransaction.h"
#include "ui/dialogs/DialogPaste.h"

namespace {

// Positions in a measure run from 0 to this value. Distances over several measures are the column
// count times this span plus a position, kept in 64 bits.
constexpr int32_t kMeasureSpan = CMeasureChunk::kPositionEnd;
constexpr uint32_t kTagClef = MakeTag("clef");
constexpr uint32_t kTagMeta = MakeTag("meta");

// A chunk that is content of its own: not a clef, a MIDI meta event, a spanning-symbol marker or piece.
bool IsContent(const CMeasureChunk& chunk) {
    return chunk.GetTag() != kTagClef && chunk.GetTag() != kTagMeta && !chunk.IsLongChunkEnd() &&
           !chunk.IsLongChunk();
}

// The position of the measure's first (last) content chunk; false when it has none.
bool FindContent(const CMeasure& measure, bool last, int32_t& position) {
    // Searches from the front or from the back, so the first hit is the answer in chunk order. On
    // false the position keeps the caller's value, which is why callers preset it.
    const int count = measure.GetChunkCount();
    for (int n = 0; n < count; ++n) {
        const CMeasureChunk* chunk = measure.GetChunk(last ? count - 1 - n : n);
        if (chunk && IsContent(*chunk)) {
            position = chunk->GetPosition();
            return true;
        }
    }
    return false;
}

// The measure of the same column one staff below, or null.
CMeasure* MeasureBelow(const CMeasure* measure) {
    CSystem* system = measure ? measure->GetSystem() : nullptr;
    if (!system)
        return nullptr;
    // The neighbour is found through the row number: in a system of three measures, row 1 leads to
    // row 2, and row 2 gives null.
    const int row = system->IndexOfMeasure(measure);
    return row >= 0 && row + 1 < system->GetMeasureCount() ? system->GetMeasure(row + 1) : nullptr;
}

// Deletes the content of the row from the measure on between the two positions (measured from the start
// of that measure, whole measure spans carrying on to the next ones).
void DeleteRange(CMeasure* measure, COperationTransaction* transaction, int64_t from, int64_t to) {
    // Caps the walk at one step more than the grid has columns, so it ends even if the chain of
    // next measures did not. Without a measure or a grid the cap is 0 and nothing is deleted.
    int steps =
        measure && measure->GetSystemManager() ? measure->GetSystemManager()->GetSystemCount() + 1 : 0;
    while (measure && to >= 0 && steps-- > 0) {
        // Both ends stay relative to the current measure. With a span S, the range S + 100 to 2S +
        // 50 skips the first measure, clears 100 to S in the second and 0 to 50 in the third,
        // after which the end is negative and the loop stops.
        if (from <= kMeasureSpan) {
            const int32_t start = int32_t(std::max<int64_t>(from, 0));
            const int32_t end = int32_t(std::min<int64_t>(to, kMeasureSpan));
            measure->DeleteChunksInRange(transaction, 0, start, end, false, false);
        }
        from -= kMeasureSpan;
        to -= kMeasureSpan;
        measure = measure->GetNext();
    }
}

} // namespace

CPasteManager::CPasteManager() = default;

CPasteManager::~CPasteManager() {
    Clear();
}

int32_t CPasteManager::CountPartsWithSelection(CScore& score) {
    return score.CountPartsInSelection();
}

void CPasteManager::Copy(CPart& part, bool trimEdgeSystems, bool dropEmptyStaves) {
    SPartCopyRequest request;
    request.trimEdgeSystems = trimEdgeSystems;
    request.dropEmptyStaves = dropEmptyStaves;
    CopyWithRequest(part, request);
}

void CPasteManager::CopyStaff(CPart& part, bool trimEdgeSystems, int32_t staffIndex) {
    SPartCopyRequest request;
    request.trimEdgeSystems = trimEdgeSystems;
    request.dropEmptyStaves = false;
    // A negative index counts as staff 0.
    request.onlyStaff = std::max(staffIndex, 0);
    CopyWithRequest(part, request);
}

void CPasteManager::CopyWithRequest(CPart& part, const SPartCopyRequest& request) {
    // The document and its score are made on the first copy and serve later ones until Clear drops
    // them. The score pointer is borrowed from the document and must not outlive it.
    if (!m_clipboardDocument) {
        m_clipboardDocument = std::make_unique<CQuillora4Doc>();
        m_clipboardDocument->SetScore(std::make_unique<CScore>());
        m_clipboardScore = m_clipboardDocument->GetScore();
    }
    m_clipboardPart = CopyPartSelection(part, *m_clipboardScore, request);
    // A copy that yields no part also gives up the previous clipboard content, so IsEmpty then
    // tells the truth about the last copy.
    if (!m_clipboardPart)
        Clear();
}

bool CPasteManager::AskOptions() {
    // Settings set from outside come before the application's; with neither, the preference counts
    // as on. If the member switch or the preference is off, the paste goes ahead with the options
    // as they stand.
    IPropertiesOwner* settings = m_settings;
    if (!settings)
        settings = CQuillora4App::GetApp();
    const bool preference = !settings || settings->GetPreferenceBool(kPreferenceShowDialog);
    if (!m_showDialog || !preference)
        return true;
    if (m_question)
        return m_question(*this, m_questionContext);
    return RunPasteOptionsDialog(*this);
}

int CPasteManager::MergeTextStyles(CScore& destination, COperationTransaction* transaction) {
    m_options.textStyleMap.clear();
    m_options.usedTextStyles.clear();
    // Read before the merge, because this count is the index at which appended styles begin. The
    // caller reads the count again afterwards and gives both numbers to CompactTextStyles.
    const int before = destination.GetTextStyles().GetSize();
    std::map<int, int> map;
    m_clipboardScore->MergeTextStylesInto(destination, transaction, map);
    for (const auto& [from, to] : map)
        m_options.textStyleMap[from] = to;
    return before;
}

void CPasteManager::CompactVoices(CScore& destination, CSystemManager& grid,
                                  COperationTransaction* transaction, int before, int after) {
    // Equal counts mean the merge appended nothing, so the table and the staves can stay as they
    // are.
    if (after <= before)
        return;
    // Works on a copy of the merged table, cut back to the destination's own entries, to which the
    // voices marked as used are appended again. With before 5, after 8 and only voice 7 marked,
    // voice 7 takes index 5 and voices 5 and 6 drop out.
    const CInstrumentTable merged = destination.GetInstrumentTable();
    CInstrumentTable compact = merged;
    compact.Truncate(before);
    std::map<int32_t, int32_t> renumber;
    // The usage marks form an array of fixed size, so the index is held below that size as well as
    // below the merged count.
    for (int j = before; j < after && j < tagPasteOptions::kMapSize; ++j) {
        if (m_options.usedVoices[size_t(j)] != 0)
            renumber[j] = compact.AppendEntry(merged, j);
    }
    for (CStaff* staff : grid.GetStaves()) {
        // A null staff takes the same path as one whose voice was not renumbered: the iterator is
        // the end and the staff is left alone.
        const auto found = staff ? renumber.find(staff->GetInstrumentIndex()) : renumber.end();
        if (found != renumber.end() && found->second >= 0 && found->second != found->first)
            staff->SetTemplate(transaction, found->second);
    }
    // With a recording transaction the table goes in as an operation and so belongs to the
    // undoable paste; otherwise it is set directly.
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpScoreVoicesChange>(&destination, compact));
    else
        destination.SetInstrumentTable(compact);
}

void CPasteManager::CompactTextStyles(CScore& destination, CSystemManager& grid,
                                      COperationTransaction* transaction, int before, int after) {
    if (after <= before)
        return;
    const std::vector<tagETextStyle>& merged = destination.GetTextStyles().GetStyles();
    // The merged list is a reference into the destination, so the styles to keep are copied out
    // before that list is replaced at the end.
    std::vector<tagETextStyle> kept(merged.begin(), merged.begin() + before);
    std::map<int32_t, int32_t> renumber;
    for (int j = before; j < after && j < int(merged.size()); ++j) {
        if (m_options.usedTextStyles.count(j) == 0)
            continue;
        // Records only styles that really move. With before 10 and styles 11 and 12 used out of 10
        // to 12, the map becomes 11 to 10 and 12 to 11; had style 10 been used, nothing would
        // move.
        const int32_t index = int32_t(kept.size());
        kept.push_back(merged[size_t(j)]);
        if (index != j)
            renumber[j] = index;
    }
    // Old and new numbers can overlap, 11 being a source and a target in the case above, so each
    // measure gets the whole map at once and not one pair after the other. Without moved styles
    // the walk over the grid is spared.
    if (!renumber.empty()) {
        for (int column = 0; column < grid.GetSystemCount(); ++column) {
            const CSystem* system = grid.GetSystem(column);
            for (int row = 0; system && row < system->GetMeasureCount(); ++row) {
                if (CMeasure* measure = system->GetMeasure(row))
                    measure->RemapTextStyles(transaction, renumber);
            }
        }
    }
    // The list is replaced even when nothing was renumbered, since the appended styles without a
    // mark still have to go.
    CETextStyleMgr compact;
    compact.Assign(std::move(kept));
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpScoreTextStylesChange>(&destination, compact));
    else
        destination.GetTextStyles() = compact;
}

bool CPasteManager::PasteMeasures(CSystemManager& destination, int32_t columnIndex,
                                  COperationTransaction* transaction, bool replace) {
    // Cleared ahead of the early returns, so a false result with 0 here means an empty clipboard,
    // a missing target or a cancelled question, not a refusal.
    m_refusal = 0;
    CPart* part = destination.GetPart();
    CScore* score = part ? part->GetScore() : nullptr;
    if (!m_clipboardPart || !m_clipboardScore || !score || !transaction)
        return false;
    m_associations.Reset();
    m_options.bytes[tagPasteOptions::Unnamed2] = 0;
    m_options.bytes[tagPasteOptions::MeasurePaste] = 1;
    // Without replace, both bytes keep what the options last held, and the question that follows
    // can still change them.
    if (replace) {
        m_options.bytes[tagPasteOptions::InsertNewBars] = 0;
        m_options.bytes[tagPasteOptions::Replace] = 1;
    }
    // Asked before the transaction begins, so cancelling leaves nothing to roll back.
    if (!AskOptions())
        return false;

    transaction->Begin(kLabelPaste);
    // Voices: a clipboard voice that finds no room would be used as a negative index; the paste is refused
    // and nothing recorded stays.
    const int voicesBefore = score->GetInstrumentTable().GetCount();
    std::vector<int> voiceMap;
    if (!m_clipboardScore->MergeInstrumentTableInto(*score, transaction, voiceMap)) {
        transaction->Rollback();
        m_refusal = kMessageTooManyVoices;
        return false;
    }
    // Starts as an identity map and is then overwritten for the clipboard's voices. A voice map of
    // 4, 9 gives 0 to 4 and 1 to 9, while 2 still maps to 2.
    for (int i = 0; i < tagPasteOptions::kMapSize; ++i)
        m_options.instrumentMap[size_t(i)] = i;
    for (size_t j = 0; j < voiceMap.size() && j < size_t(tagPasteOptions::kMapSize); ++j)
        m_options.instrumentMap[j] = voiceMap[j];
    const int voicesAfter = score->GetInstrumentTable().GetCount();
    const int stylesBefore = MergeTextStyles(*score, transaction);
    const int stylesAfter = score->GetTextStyles().GetSize();

    m_associations.Reset();
    // The marks must be empty right before the paste, or voices of an earlier paste would survive
    // the compaction.
    m_options.usedVoices.fill(0);
    m_associations.SetOptions(&m_options);
    m_clipboardPart->PasteSystems(&destination, columnIndex, transaction, m_associations, &m_options);
    m_associations.SetOptions(nullptr);

    // Compaction comes after the paste, which is when the usage marks can be read, and before End,
    // so it falls into the same undo step.
    CompactVoices(*score, destination, transaction, voicesBefore, voicesAfter);
    CompactTextStyles(*score, destination, transaction, stylesBefore, stylesAfter);
    transaction->End();
    return true;
}

// Lays content into staves that already exist, so it merges no voices and asks no options; only
// the text styles are merged and compacted.
bool CPasteManager::PasteAtPosition(CMeasure& destination, int32_t position,
                                    COperationTransaction* transaction, bool replace) {
    m_refusal = 0;
    CPart* part = destination.GetPart();
    CScore* score = part ? part->GetScore() : nullptr;
    CSystemManager* clipboardGrid = m_clipboardPart ? m_clipboardPart->GetSystemManager() : nullptr;
    if (!clipboardGrid || !m_clipboardScore || !score || !transaction || !destination.GetSystemManager())
        return false;
    m_associations.Reset();
    m_options.bytes[tagPasteOptions::Replace] = replace ? 1 : 0;
    m_options.bytes[tagPasteOptions::Unnamed2] = 0;
    m_options.bytes[tagPasteOptions::MeasurePaste] = 0;

    transaction->Begin(kLabelPaste);
    const int stylesBefore = MergeTextStyles(*score, transaction);
    const int stylesAfter = score->GetTextStyles().GetSize();
    m_associations.Reset();
    m_associations.SetOptions(&m_options);

    // Where the clipboard's content starts: leading columns without content count whole measures.
    int leadingColumns = 0;
    // The span serves as the mark for no content found yet. The smallest start among the rows of
    // the first column with content wins: rows starting at 4096 and 1024 give 1024.
    int32_t contentStart = kMeasureSpan;
    for (int column = 0; column < clipboardGrid->GetSystemCount(); ++column) {
        const CSystem* system = clipboardGrid->GetSystem(column);
        for (int row = 0; system && row < system->GetMeasureCount(); ++row) {
            int32_t first = 0;
            if (system->GetMeasure(row) && FindContent(*system->GetMeasure(row), false, first))
                contentStart = std::min(contentStart, first);
        }
        if (contentStart < kMeasureSpan)
            break;
        ++leadingColumns;
    }
    if (contentStart >= kMeasureSpan)
        contentStart = 0;
    // The leading empty bars land on the bars before the clicked one, as far as the staff has bars there;
    // the ones before the staff's start are dropped, so that the content still lands at the click.
    CMeasure* start = &destination;
    // Example: with three leading empty columns and a click in the staff's second measure, one
    // step back is possible, so pasting starts at clipboard column 2 and columns 0 and 1 are
    // dropped.
    int stepped = 0;
    while (stepped < leadingColumns && start->GetPrev()) {
        start = start->GetPrev();
        ++stepped;
    }
    const int firstColumn = leadingColumns - stepped;
    const int64_t shift = int64_t(position) - contentStart;

    CStaff* clipboardStaff = clipboardGrid->GetStaffCount() > 0 ? clipboardGrid->GetStaff(0) : nullptr;
    CMeasure* target = start;
    for (int row = 0; clipboardStaff && target; ++row) {
        const int columns = clipboardStaff->GetMeasureCount();
        // Clears the stretch this row is about to fill, from its first content to its last. With
        // firstColumn 0, two columns, content from 100 in the first to 200 in the second and a
        // shift of 50, the range is 150 to one span plus 250. A row without content deletes
        // nothing.
        if (replace) {
            int firstWith = -1;
            int32_t firstPosition = 0;
            for (int column = firstColumn; column < columns && firstWith < 0; ++column) {
                const CMeasure* measure = clipboardStaff->GetMeasure(column);
                if (measure && FindContent(*measure, false, firstPosition))
                    firstWith = column;
            }
            int32_t lastPosition = 0;
            const CMeasure* lastMeasure = columns > 0 ? clipboardStaff->GetMeasure(columns - 1) : nullptr;
            // If the last column holds no content, the range reaches to that column's end.
            if (firstWith >= 0 && lastMeasure && !FindContent(*lastMeasure, true, lastPosition))
                lastPosition = kMeasureSpan;
            if (firstWith >= 0) {
                const int64_t from = int64_t(firstWith - firstColumn) * kMeasureSpan + firstPosition + shift;
                const int64_t to = int64_t(columns - 1 - firstColumn) * kMeasureSpan + lastPosition + shift;
                DeleteRange(target, transaction, from, to);
            }
        }
        for (int column = firstColumn; column < columns; ++column) {
            CMeasure* measure = clipboardStaff->GetMeasure(column);
            // The target measure stays the same for the whole row and the offset carries the
            // distance: with firstColumn 0 and a shift of 4096, column 2 has an offset of two
            // spans plus 4096.
            const int64_t offset = shift + int64_t(column - firstColumn) * kMeasureSpan;
            if (measure && offset >= 0 && offset <= std::numeric_limits<int32_t>::max())
                measure->PasteInto(target, transaction, m_associations, m_options.bytes.data(),
                                   int32_t(offset));
        }
        CStaff* targetStaff = target->GetStaff();
        if (targetStaff && shift >= 0) {
            const int index = targetStaff->IndexOfMeasure(target);
            clipboardStaff->PasteStaff(targetStaff, transaction, m_associations, &m_options, nullptr, index,
                                       int32_t(shift), true);
        }
        // The loop ends when either side runs out of rows, so clipboard staves with no measure
        // below the target are left out.
        const int next = clipboardGrid->IndexOfStaff(clipboardStaff) + 1;
        clipboardStaff = next < clipboardGrid->GetStaffCount() ? clipboardGrid->GetStaff(next) : nullptr;
        target = MeasureBelow(target);
    }
    m_associations.SetOptions(nullptr);

    CompactTextStyles(*score, *destination.GetSystemManager(), transaction, stylesBefore, stylesAfter);
    transaction->End();
    return true;
}

void CPasteManager::Clear() {
    // Parts are removed from the last to the first, so the remaining indices stay valid. Both
    // borrowed pointers are nulled along with the document, and the next copy makes a new one.
    if (m_clipboardScore) {
        for (int i = m_clipboardScore->GetPartCount() - 1; i >= 0; --i)
            m_clipboardScore->RemovePartAt(i);
    }
    m_clipboardPart = nullptr;
    // The document owns the clipboard score.
    m_clipboardDocument.reset();
    m_clipboardScore = nullptr;
}
