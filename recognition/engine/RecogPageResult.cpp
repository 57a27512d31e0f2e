/*
 * Builds the score of a scanned page from the table of staves found on it, and lets later stages
 * find their way between the two through numbered cursors. CreatePart comes first, then StartPage,
 * BuildMeasures, BuildOssias and FinishPage, which drops the stave records. Records are in pixels
 * and the score in units, with PixelsToUnits between them. The k-th stave record of a system
 * answers to the k-th visible measure of each of its columns, so visibility and record order have
 * to change together. The first column of each system, kept in page order, marks where the page's
 * lines begin.
 */
#include "recognition/engine/RecogPageResult.h"

#include <algorithm>
#include <cmath>

#include "platform/Arithmetic.h"
#include "recognition/engine/RecogJob.h"
#include "recognition/engine/StaveTable.h"
#include "score/model/BarlineChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/OssiaChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Bits of the stave table's connection and bracket words the builder reads.
constexpr int32_t kWordUpper = 4;
constexpr int32_t kWordLower = 8;

// Limits a coordinate to 16 bits, so a value out of range sticks at the nearest end instead of
// wrapping round to the other side.
int16_t ToShort(int v) {
    return int16_t(std::clamp(v, -32768, 32767));
}

// The group flags of a staff from its stave record's connection, bracket and second bracket words.
uint32_t UpdateGroupFlags(uint32_t flags, int32_t connection, int32_t bracket, int32_t brace) {
    // With one bit set a single barline flag is cleared and the other keeps the value it had, so
    // the result depends on the flags passed in. A staff with both flags and connection word 4 is
    // left with the start flag; with word 0 it gets both and forms a group of its own.
    const bool c4 = (connection & kWordUpper) != 0, c8 = (connection & kWordLower) != 0;
    if (c4 && c8)
        flags &= ~uint32_t(CStaff::GroupBarlineStart | CStaff::GroupBarlineEnd);
    else if (c4)
        flags &= ~uint32_t(CStaff::GroupBarlineEnd);
    else if (c8)
        flags &= ~uint32_t(CStaff::GroupBarlineStart);
    else
        flags |= CStaff::GroupBarlineStart | CStaff::GroupBarlineEnd;
    // The upper bit alone marks the group's first staff, the lower bit alone its last, and both (4
    // + 8 = 12) a staff in the middle. Flags are only added here, so membership found in one
    // system stays with the staff in later ones.
    const auto group = [&flags](int32_t word, uint32_t member, uint32_t start, uint32_t end) {
        const bool w4 = (word & kWordUpper) != 0, w8 = (word & kWordLower) != 0;
        if (w4 || w8)
            flags |= member;
        if (w4 && !w8)
            flags |= start;
        if (w8 && !w4)
            flags |= end;
    };
    group(bracket, CStaff::GroupBracket, CStaff::GroupBracketStart, CStaff::GroupBracketEnd);
    group(brace, CStaff::GroupBrace, CStaff::GroupBraceStart, CStaff::GroupBraceEnd);
    return flags;
}

} // namespace

// A line spacing is 512 steps and positions grow upwards while y grows downwards. For five lines
// from y 100 to 140 a pixel is 2048 / 40 = 51.2 steps, so y 110, ten pixels above the middle,
// gives the middle plus 512, one line higher.
int32_t TRecogStave::YToPosition(int y) const {
    constexpr int32_t kMiddle = 0x800400;
    const int mid = (int(top) + int(bottom)) / 2;
    // A single line has no height to scale by, so the stave's own spacing is used: with spacing
    // 10, five pixels above the line gives 256, half a spacing.
    if (lineCount <= 1) {
        if (spacing == 0)
            return kMiddle;
        return kMiddle + ClampToInt32(int64_t(mid - y) * 512 / spacing);
    }
    const int height = int(bottom) - int(top);
    if (height == 0)
        return kMiddle;
    // A stave of two or three lines has a box as tall as a five-line stave, so its box spans four spacings.
    const int boxLines = lineCount < 4 ? 5 : lineCount;
    const double perPixel = double(boxLines * 512 - 512) / double(height);
    return kMiddle + ClampToInt32(int64_t(std::trunc(perPixel * double(mid - y))));
}

CRecogPageResult::CRecogPageResult(CScore* score, int32_t runValue) : m_score(score), m_runValue(runValue) {
    // The page score is built without undo: a transaction without history, bound to the page score.
    m_transaction = std::make_unique<COperationTransaction>(score ? score->GetDocument() : nullptr, nullptr,
                                                            score ? score->GetIdCounter() : nullptr);
    m_transaction->SetOverrideScore(score);
    m_transaction->Begin(0);
}

// The transaction is open for the whole life of this object and ends here, so the page score must
// still exist at this point.
CRecogPageResult::~CRecogPageResult() {
    m_transaction->End();
}

CPart* CRecogPageResult::CreatePart() {
    if (!m_score)
        return nullptr;
    auto part = std::make_unique<CPart>(TakeNextObjectId(m_score->GetIdCounter()));
    part->SetScore(m_score);
    part->GetSystemManager()->InitDefault(part.get());
    // The plain pointer is taken before ownership passes to the score; it stays valid as long as
    // the score keeps the part.
    m_part = part.get();
    m_score->AddPart(std::move(part));
    m_stage = 1;
    // StartPage counts up before it uses the index, so the first page of the part gets 0.
    m_pageIndex = -1;
    return m_part;
}

// Only the pointer is dropped: the part and what was built in it remain in the page score.
void CRecogPageResult::ReleasePart() {
    m_part = nullptr;
    m_stage = 0;
}

// Clears what belonged to the page before: its line starts, stave records and cursor positions,
// which would otherwise index into lists that are gone. The template is copied here and gets its
// margins in FinishPage.
void CRecogPageResult::StartPage(const TRecogJob* job, int pageNumber, const CPageTemplate& pageTemplate,
                                 int resolution) {
    m_stage = 2;
    m_firstColumns.clear();
    ++m_pageCount;
    ++m_pageIndex;
    m_systems = std::make_unique<std::vector<std::unique_ptr<TRecogSystem>>>();
    for (int c = 0; c < kCursorCount; ++c)
        ResetCursor(c);
    // Page numbers count from 1 in the job and from 0 in the part's source pages, so page 3 is
    // stored as 2.
    if (job && m_part)
        m_part->GetSourcePages().SetPage(m_pageIndex, job->path, pageNumber - 1);
    m_pageTemplate = pageTemplate;
    m_resolution = resolution;
}

// At 300 dpi, 300 pixels give exactly kUnitsPerInch. The product is formed in 64 bits and the
// division drops the remainder towards zero. An unknown resolution gives 0 rather than a division
// by zero.
int32_t CRecogPageResult::PixelsToUnits(int32_t v) const {
    if (m_resolution <= 0)
        return 0;
    return ClampToInt32(int64_t(v) * kUnitsPerInch / m_resolution);
}

// Converts a distance from the measure's left edge into a share of the room after its leading
// part. With a leading width of 200 and a full width of 1200, offset 700 is (700 - 200) / 1000,
// half of kFractionScale. Offsets inside the leading part give 0 and those past the end the full
// scale.
int32_t CRecogPageResult::PositionFraction(const CMeasure* measure, int32_t offset) {
    if (!measure)
        return 0;
    const int32_t content = measure->GetLeadingWidth();
    const int32_t width = measure->GetStoredWidth();
    if (width == content)
        return 0;
    const double fraction =
        double(int64_t(offset) - content) * kFractionScale / double(int64_t(width) - content);
    if (!(fraction > 0))
        return 0;
    return fraction >= kFractionScale ? kFractionScale : int32_t(std::trunc(fraction));
}

// ---- Building
// ------------------------------------------------------------------------------------------------

void CRecogPageResult::BuildMeasures(const TStaveTable& table) {
    if (!m_part || !m_systems)
        return;
    // The stave count is held to the table's capacity so that no record index can leave the table.
    const int count = std::clamp(int(table.staveCount), 0, TStaveTable::kCapacity);
    int start = 0;
    // BuildSystem returns the record after its system, at least one further on, so the loop ends.
    while (start < count)
        start = BuildSystem(table, start);
    // Has to wait for the last system, because the space under a system is measured to the first
    // stave of the next.
    ComputeStaveSpacing();
    m_stage = 3;
}

// Adds one system to the grid, to the stave records and to the line starts, and returns the index
// of the first record after it. Staves must exist before the column is marked, and the marking
// must precede step 8, which reads visibility to pair measures with records.
int CRecogPageResult::BuildSystem(const TStaveTable& table, int start) {
    const int count = std::clamp(int(table.staveCount), 0, TStaveTable::kCapacity);
    CSystemManager* grid = m_part->GetSystemManager();

    // 1. The system's staves: each record whose predecessor says the next belongs to the same system.
    int end = start + 1;
    // With the flag on records 0 and 1 but not on 2, a start at 0 gives end 3 and a system of
    // three staves. A flag on the table's last record has no effect.
    while (end < count && (table.staves[size_t(end - 1)].systemWord & StaveSystem::NextInSystem) != 0)
        ++end;
    const int n = end - start;
    const TStave& lastStave = table.staves[size_t(end - 1)];
    const int32_t systemWidth = PixelsToUnits(lastStave.LastSection().x - lastStave.FirstSection().x);

    // 2. Staves the part lacks: below with linking on, above with it off; earlier columns get hidden
    // measures.
    while (grid->GetRegularStaffCount() < n) {
        // A staff added at index 0 pushes the existing rows down, so the row is asked from the new
        // staff afterwards and not assumed.
        const int index = m_partLinking ? grid->GetStaffCount() : 0;
        CStaff* staff = grid->CreateStaff(0, 0, index);
        grid->FillStaffRow(staff->GetRowIndex(), nullptr, nullptr);
        // Columns made before this system get the new row too, but no space is reserved around it
        // there.
        for (int s = 0; s < grid->GetSystemCount(); ++s) {
            if (CMeasure* measure = grid->GetSystem(s)->GetMeasure(staff->GetRowIndex())) {
                measure->SetParamDirect(CMeasure::ParamDistanceAbove, 0);
                measure->SetParamDirect(CMeasure::ParamDistanceBelow, 0);
            }
        }
    }

    // 3. The column: the part's only column for the page's first system, else a new one.
    CSystem* column = nullptr;
    // CreatePart leaves the part with a default grid; its one column is taken over here so that no
    // empty column stands before the music.
    if (m_firstColumns.empty() && grid->GetSystemCount() == 1)
        column = grid->GetSystem(0);
    else
        column =
            grid->InsertSystemAt(grid->GetSystemCount(), std::max(systemWidth, 1), CBarlineChunk::TypeSingle);

    // 4. Its place in the page's lines and its recognised measures.
    m_firstColumns.push_back(column);
    // The column may have more rows than the system has staves, when an earlier system was larger;
    // the surplus rows are hidden.
    MarkRecognisedMeasures(column, n);
    column->SetWidthValue(std::max(systemWidth, 1));

    // 5. The system's stave records, each as tall as a five-line stave at least.
    auto system = std::make_unique<TRecogSystem>();
    for (int i = start; i < end; ++i) {
        const TStave& record = table.staves[size_t(i)];
        const TStaveLines& first = record.FirstSection();
        auto stave = std::make_unique<TRecogStave>();
        const int lines = std::clamp(int(first.lineCount), 0, TStaveLines::kMaxLines);
        int top = lines > 0 ? first.y[0] : 0;
        int bottom = lines > 0 ? first.y[size_t(lines - 1)] : 0;
        // The box is widened evenly on both sides to four spacings. Two lines at y 100 and 110
        // with spacing 10 are widened by 3 * 10 / 2 = 15 and give 85 to 125; YToPosition counts on
        // this height.
        if (lines < 4) {
            const int widen = ((5 - lines) * record.spacing) / 2;
            top -= widen;
            bottom += widen;
        }
        stave->left = ToShort(first.x);
        stave->right = ToShort(record.LastSection().x);
        stave->top = ToShort(top);
        stave->bottom = ToShort(bottom);
        stave->staveNumber = i;
        stave->lineCount = lines;
        stave->spacing = record.spacing;
        // The back pointer holds because the system lives on the heap and only its owning pointer
        // is moved into the list.
        stave->owner = system.get();
        // The first stave sets the box outright; taking minimums against an unset box could keep
        // edges that belong to no stave.
        if (system->staves.empty()) {
            system->left = stave->left;
            system->top = stave->top;
            system->right = stave->right;
            system->bottom = stave->bottom;
        } else {
            system->left = std::min(system->left, stave->left);
            system->top = std::min(system->top, stave->top);
            system->right = std::max(system->right, stave->right);
            system->bottom = std::max(system->bottom, stave->bottom);
        }
        system->staves.push_back(std::move(stave));
    }
    m_systems->push_back(std::move(system));

    // 6. Statistics.
    ++m_systemsBuilt;
    // Sizes are counted in staves. The page number is one more than the pages finished, since the
    // current page is counted only in FinishPage.
    if (n < m_fewestStaves) {
        m_fewestStaves = n;
        m_systemsWithFewest = 1;
        m_pageOfFewest = m_pagesFinished + 1;
    } else if (n == m_fewestStaves) {
        ++m_systemsWithFewest;
    }
    if (n > m_mostStaves) {
        m_mostStaves = n;
        m_systemsWithMost = 1;
        m_pageOfMost = m_pagesFinished + 1;
    } else if (n == m_mostStaves) {
        ++m_systemsWithMost;
    }

    // 7. Indents.
    int leftmost = table.staves[size_t(start)].FirstSection().x;
    for (int i = start; i < end; ++i)
        leftmost = std::min<int>(leftmost, table.staves[size_t(i)].FirstSection().x);
    const int32_t leftIndent = PixelsToUnits(leftmost);
    column->SetPropertyValue(CSystem::PropertyLeftIndent, leftIndent);
    // What the page width leaves after indent and system: width 5000, indent 300 and system 4200
    // leave 499, one unit being held back.
    column->SetPropertyValue(CSystem::PropertyRightIndent,
                             ClampToInt32(int64_t(m_pageTemplate.width) - leftIndent - systemWidth - 1));

    // 8. Each regular measure takes its stave record's group flags, spacing, rectangle and line count.
    int record = start;
    for (int m = 0; m < column->GetMeasureCount(); ++m) {
        CMeasure* measure = column->GetMeasure(m);
        CStaff* staff = measure ? measure->GetStaff() : nullptr;
        if (!measure || !staff || staff->GetOssiaKind() != 0)
            continue;
        // Hidden measures below the last stave of the table find no record left and keep the
        // values they have.
        if (record >= count)
            continue;
        const TStave& stave = table.staves[size_t(record)];
        const TStaveLines& first = stave.FirstSection();
        const int lines = std::clamp(int(first.lineCount), 0, TStaveLines::kMaxLines);
        staff->SetGroupFlags(UpdateGroupFlags(staff->GetGroupFlags(), stave.connectionWord, stave.bracketWord,
                                              stave.braceWord));
        // One line gives no distance to measure, so the record's spacing serves. Otherwise the
        // outer lines are averaged: five lines from y 100 to 140 give 40 / 4 = 10 pixels. With no
        // lines the measure's spacing is left alone.
        if (lines == 1)
            measure->SetParamDirect(CMeasure::ParamLineSpacing, PixelsToUnits(stave.spacing));
        else if (lines > 1)
            measure->SetParamDirect(CMeasure::ParamLineSpacing,
                                    PixelsToUnits((first.y[size_t(lines - 1)] - first.y[0]) / (lines - 1)));
        tagRecogRect rect;
        // The rectangle runs from the first line to the last as found, without the widening that
        // the stave record gets.
        rect.Set(m_pageIndex, first.x, lines > 0 ? first.y[0] : 0, stave.LastSection().x,
                 lines > 0 ? first.y[size_t(lines - 1)] : 0);
        measure->SetRecognitionRectDirect(rect);
        if (lines > 0) {
            measure->SetLineCount(lines);
        } else {
            // A stave without lines takes the line count of the measure before it, or the default
            // at the start of the part.
            const CMeasure* previous = measure->GetPrev();
            measure->SetLineCount(previous ? previous->GetParam(CMeasure::ParamLineCount)
                                           : CMeasure::kDefaultLineCount);
        }
        // Advancing on visible measures alone pairs the k-th visible regular measure with record
        // start + k.
        if (measure->IsVisible())
            ++record;
    }
    return end;
}

// Counts regular staves from the side that stays fixed when BuildSystem adds missing ones. With
// four regular staves and n = 3 the top three are shown when linking is on and the bottom three
// when it is off. Ossia measures are hidden and not counted; CreateOssia shows the ones it makes.
void CRecogPageResult::MarkRecognisedMeasures(CSystem* column, int n) {
    const int count = column->GetMeasureCount();
    int met = 0;
    for (int k = 0; k < count; ++k) {
        const int m = m_partLinking ? k : count - 1 - k;
        CMeasure* measure = column->GetMeasure(m);
        if (!measure)
            continue;
        const CStaff* staff = measure->GetStaff();
        if (staff && staff->GetOssiaKind() != 0) {
            measure->SetVisibleDirect(false);
            continue;
        }
        measure->SetVisibleDirect(met < n);
        ++met;
    }
}

// Turns the pixel distances between neighbouring staves of the whole page into space above and
// below their measures. It works on cursor 3 and resets it, so a caller must not be walking with
// that cursor at the time.
void CRecogPageResult::ComputeStaveSpacing() {
    constexpr int c = 3;
    ResetCursor(c);
    CMeasure* previous = nullptr;
    const CSystem* previousColumn = nullptr;
    int previousBottom = 0;
    int i = 0;
    while (SelectSystem(c, kNext)) {
        while (SelectStave(c, kNext)) {
            const TRecogStave* stave = GetCursorStave(c);
            CMeasure* measure = GetCursorMeasure(c);
            if (!measure)
                continue;
            CSystem* column = measure->GetSystem();
            // The first stave is measured from the top edge of the page, the others from the
            // bottom of the stave before, even across a system boundary.
            int32_t gap = PixelsToUnits(i == 0 ? stave->top : stave->top - previousBottom);
            // Staves that overlap cannot have negative space between them, so the overlap becomes
            // the column's top offset and the space is 0.
            if (gap < 0) {
                column->SetPropertyValue(CSystem::PropertyTopOffset, gap);
                gap = 0;
            } else if (column != previousColumn) {
                // Cleared just at the first stave of a column. A later stave with a normal gap
                // must not wipe out an offset set earlier in the same column, while a value from
                // an earlier run has to go.
                column->SetPropertyValue(CSystem::PropertyTopOffset, 0);
            }
            if (previous) {
                // The gap is shared by the two staves: 60 units become 30 below the upper and 30
                // above the lower. An odd unit is dropped.
                gap /= 2;
                previous->SetParamDirect(CMeasure::ParamDistanceBelow, gap);
            }
            measure->SetParamDirect(CMeasure::ParamDistanceAbove, gap);
            previous = measure;
            previousColumn = column;
            previousBottom = stave->bottom;
            ++i;
        }
    }
    // The last stave gets the rest of the page below it, which FinishPage later divides into
    // margin and space.
    if (previous)
        previous->SetParamDirect(CMeasure::ParamDistanceBelow, ClampToInt32(int64_t(m_pageTemplate.height) -
                                                                            PixelsToUnits(previousBottom)));
    ResetCursor(c);
}

// Walks the staves in step with the table's rows. Take rows stave, ossia, stave and a page with
// two staves so far: at i = 1 the cursor is on the second stave, CreateOssia inserts its record
// before it and the cursor now names that record, numbered 1. The next step reaches the second
// stave again as i = 2.
void CRecogPageResult::BuildOssias(const TStaveTable& table) {
    constexpr int c = 3;
    if (!m_systems)
        return;
    const int count = std::clamp(int(table.staveCount), 0, TStaveTable::kCapacity);
    ResetCursor(c);
    int i = 0;
    while (SelectSystem(c, kNext)) {
        while (SelectStave(c, kNext)) {
            if (i < count && table.staves[size_t(i)].ossiaWord != 0)
                CreateOssia(table, i, c);
            // Renumbers each record as it is passed, because an inserted ossia shifts those after
            // it.
            GetCursorStave(c)->staveNumber = i;
            ++i;
        }
    }
    ResetCursor(c);
    // The ossia measures now shown stand between staves measured earlier, so the distances are
    // worked out again. The walk above must be over, as the same cursor is used.
    ComputeStaveSpacing();
}

// Null for the page's last system; the loops that use it as a stop mark then run to the end of the
// part's columns.
CSystem* CRecogPageResult::NextSystemStart(int s) const {
    return s + 1 < int(m_firstColumns.size()) ? m_firstColumns[size_t(s + 1)] : nullptr;
}

// Turns table row index into an ossia above the stave the cursor is on: a stave record, a staff
// row, visible measures and the symbol itself. Record and visible measures must come together, or
// lookups by stave index would land one stave off.
void CRecogPageResult::CreateOssia(const TStaveTable& table, int index, int c) {
    const TStave& record = table.staves[size_t(index)];
    TRecogSystem* system = GetCursorSystem(c);
    const int staveIndex = GetCursorStaveIndex(c);
    if (!system || staveIndex < 0 || !m_part)
        return;
    // 1. Start and end measures from the record's ends.
    int32_t startOffset = 0, endOffset = 0;
    CMeasure* startMeasure = FindMeasureAt(c, PixelsToUnits(record.leftEnd), startOffset);
    CMeasure* endMeasure = FindMeasureAt(c, PixelsToUnits(record.rightEnd), endOffset);
    // Nothing has been changed up to here, so a record whose ends meet no measure leaves page and
    // score as they were.
    if (!startMeasure || !endMeasure)
        return;
    // 2. The new stave record goes above the stave it belongs to, after the ossia records already there: the
    // records stay in page order (the ossia is printed above its stave) and in the order of the part's rows,
    // where the ossia staff also goes above, so that the k-th record keeps answering the k-th recognised
    // measure of a column and the table record of the same number.
    int place = staveIndex;
    while (place < int(system->staves.size()) && system->staves[size_t(place)]->ossia)
        ++place;
    const TStaveLines& first = record.FirstSection();
    const int lines = std::clamp(int(first.lineCount), 0, TStaveLines::kMaxLines);
    auto stave = std::make_unique<TRecogStave>();
    stave->left = ToShort(first.x);
    stave->top = ToShort(lines > 0 ? first.y[0] : 0);
    stave->right = ToShort(record.LastSection().x);
    stave->bottom = ToShort(lines > 0 ? first.y[size_t(lines - 1)] : 0);
    stave->staveNumber = system->staves[size_t(staveIndex)]->staveNumber;
    stave->ossia = 1;
    stave->lineCount = lines;
    stave->spacing = record.spacing;
    stave->owner = system;
    // Still valid after the move below, which hands over ownership but leaves the object where it
    // is.
    const TRecogStave* created = stave.get();
    system->staves.insert(system->staves.begin() + place, std::move(stave));
    // 3. The ossia staff above the start measure's staff, with a measure in every column.
    CSystemManager* grid = m_part->GetSystemManager();
    const int row = startMeasure->GetStaff() ? startMeasure->GetStaff()->GetRowIndex() : 0;
    CStaff* staff = grid->CreateStaff(0, 1, row);
    grid->FillStaffRow(staff->GetRowIndex(), nullptr, nullptr);
    // 4. Its measures in the cursor's system are recognised.
    const int s = GetCursorSystemIndex(c);
    const CSystem* stop = NextSystemStart(s);
    const int32_t spacing = PixelsToUnits(int(created->bottom) - int(created->top)) / 4;
    // Stops at the next system's first column, so the new row is shown in this system and not in
    // the following ones.
    for (CSystem* column = m_firstColumns[size_t(s)]; column && column != stop; column = column->GetNext()) {
        if (CMeasure* measure = column->GetMeasure(staff->GetRowIndex())) {
            measure->SetVisibleDirect(true);
            measure->SetParamDirect(CMeasure::ParamLineSpacing, spacing);
        }
    }
    // 5. The ossia symbol over the new staff from the start to the end offset.
    CMeasure* ossiaStart = startMeasure->GetSystem()->GetMeasure(staff->GetRowIndex());
    CMeasure* ossiaEnd = endMeasure->GetSystem()->GetMeasure(staff->GetRowIndex());
    // The offsets were found on the stave's own measures; the symbol is anchored in the ossia row
    // of the same columns, so they are turned into fractions of those measures.
    if (ossiaStart && ossiaEnd)
        ::CreateOssia(m_transaction.get(), ossiaStart, PositionFraction(ossiaStart, startOffset), ossiaEnd,
                      PositionFraction(ossiaEnd, endOffset));
    // 6. The cursor's index is restored: it names the new record, which takes the ossia record's number.
    m_cursorStave[size_t(c)] = staveIndex;
}

// Shares out the start and end markers of a measure that was split at cut. The old width is passed
// in because new positions are computed from the widths the two measures store now, so both must
// have their new widths before the call.
void CRecogPageResult::CarryMarkersAcrossSplit(CMeasure& left, CMeasure& right, int32_t width, int32_t cut,
                                               int32_t snap) {
    // Each marker's offset in the column before the cut, starts first so that an end can follow its start.
    struct TMarker {
        CLongChunkEnd* marker;
        int64_t offset;
    };
    // The markers are gathered first and moved afterwards, since moving one changes the chunk list
    // being read.
    std::vector<TMarker> markers;
    const int32_t lead = left.GetLeadingWidth();
    const int64_t content = std::max<int64_t>(0, int64_t(width) - lead);
    for (int i = 0; i < left.GetChunkCount(); ++i) {
        CMeasureChunk* chunk = left.GetChunk(i);
        auto* marker = chunk && chunk->IsLongChunkEnd() ? static_cast<CLongChunkEnd*>(chunk) : nullptr;
        if (marker && (marker->IsStart() || marker->IsEnd()))
            markers.push_back(
                {marker,
                 lead + (int64_t(marker->GetPosition()) * content + kFractionScale / 2) / kFractionScale});
    }
    // Starts go first because the test for an end asks whether its start has already reached the
    // right measure.
    std::stable_partition(markers.begin(), markers.end(),
                          [](const TMarker& m) { return m.marker->IsStart(); });
    std::vector<CLongChunkData*> symbols;
    for (const TMarker& m : markers) {
        CLongChunkData* data = m.marker->GetData();
        const CLongChunkEnd* start = data->GetStart();
        // With cut 1000 and snap 50, a start from 950 on goes right, while an end stays left up to
        // 1050. A symbol from 960 to 1030 would then end before it starts, so an end also follows
        // its start to the right. A start at 960 lands at fraction 0, and an end left at 1030 at
        // the full scale.
        const bool toRight = m.marker->IsStart()
                                 ? m.offset >= int64_t(cut) - snap
                                 : m.offset > int64_t(cut) + snap || (start && start->GetMeasure() == &right);
        if (toRight)
            m.marker->MoveToMeasureWithUndo(nullptr, &right,
                                            PositionFraction(&right, ClampToInt32(m.offset - cut)));
        else
            m.marker->SetPositionWithUndo(nullptr, PositionFraction(&left, ClampToInt32(m.offset)));
        if (std::find(symbols.begin(), symbols.end(), data) == symbols.end())
            symbols.push_back(data);
    }
    // The pieces are rebuilt after the last marker has moved, once per symbol, because both ends
    // of a symbol may have been in the measure.
    for (CLongChunkData* data : symbols)
        data->RebuildPieces();
}

// Drops the stave records and moves the space common to the page's lines out of the columns into
// the page margins. The line starts are kept until the next StartPage, so IsLineStart and
// IsLineEnd still answer afterwards. Without a part the page is neither given a template nor
// counted.
void CRecogPageResult::FinishPage() {
    m_stage = 1;
    m_systems.reset();
    for (int c = 0; c < kCursorCount; ++c)
        ResetCursor(c);
    if (!m_part)
        return;
    if (!m_firstColumns.empty()) {
        // Left and right margins: the smallest indents of the page's lines.
        int32_t left = m_firstColumns.front()->GetProperty(CSystem::PropertyLeftIndent);
        int32_t right = m_firstColumns.front()->GetProperty(CSystem::PropertyRightIndent);
        for (const CSystem* column : m_firstColumns) {
            left = std::min(left, column->GetProperty(CSystem::PropertyLeftIndent));
            right = std::min(right, column->GetProperty(CSystem::PropertyRightIndent));
        }
        m_pageTemplate.leftMargin = left;
        m_pageTemplate.rightMargin = right;
        // What the margin has taken is subtracted from each line: indents of 300 and 450 give a
        // margin of 300 and leave 0 and 150, so the lines keep their places on the page.
        for (CSystem* column : m_firstColumns) {
            column->SetPropertyValue(CSystem::PropertyLeftIndent,
                                     column->GetProperty(CSystem::PropertyLeftIndent) - left);
            column->SetPropertyValue(CSystem::PropertyNamePosition, kQuarterInch - left);
            column->SetPropertyValue(CSystem::PropertyRightIndent,
                                     column->GetProperty(CSystem::PropertyRightIndent) - right);
        }
        // Top margin from the first recognised measure's space above.
        if (CMeasure* top = m_firstColumns.front()->GetFirstVisibleMeasure()) {
            const int32_t above = top->GetParam(CMeasure::ParamDistanceAbove);
            // The margin takes at most kMarginLimit and the rest stays above the measure, so the
            // sum of the two is unchanged.
            const int32_t margin = std::min(above, kMarginLimit);
            m_pageTemplate.topMargin = margin;
            top->SetParamDirect(CMeasure::ParamDistanceAbove, above - margin);
        }
        // Bottom margin from the last recognised measure's space below, keeping four line spacings.
        if (CMeasure* bottom = m_firstColumns.back()->GetLastVisibleMeasure()) {
            const int32_t below = bottom->GetParam(CMeasure::ParamDistanceBelow);
            // The space is offered to the margin only beyond four line spacings. If those came to
            // 300 and the limit were 500, a space of 700 would give margin 400 and keep 300, one
            // of 1000 would give 500 and keep 500, and one under 300 would give no margin.
            const int64_t s = 4 * int64_t(bottom->GetParam(CMeasure::ParamLineSpacing));
            const int32_t margin =
                ClampToInt32(std::max<int64_t>(std::min<int64_t>(s + kMarginLimit, below) - s, 0));
            m_pageTemplate.bottomMargin = margin;
            bottom->SetParamDirect(CMeasure::ParamDistanceBelow, below - margin);
        }
    }
    // Added last, because the margins written above are part of the template.
    m_part->GetPageTemplates().AddRecognizedPageTemplate(m_pageTemplate);
    ++m_pagesFinished;
}

// ---- Cursors
// -------------------------------------------------------------------------------------------------

void CRecogPageResult::ResetCursor(int c) {
    if (!ValidCursor(c))
        return;
    // Minus one stands before the first entry, so the next step with kNext reaches index 0.
    m_cursorSystem[size_t(c)] = -1;
    m_cursorStave[size_t(c)] = -1;
}

void CRecogPageResult::ResetStaveCursor(int c) {
    if (ValidCursor(c))
        m_cursorStave[size_t(c)] = -1;
}

// Copies the position of c to d, so a search can go on from a place without moving the cursor that
// holds it.
void CRecogPageResult::CopyCursor(int c, int d) {
    if (!ValidCursor(c) || !ValidCursor(d))
        return;
    m_cursorSystem[size_t(d)] = m_cursorSystem[size_t(c)];
    m_cursorStave[size_t(d)] = m_cursorStave[size_t(c)];
}

// Choosing a system always takes the stave index back to before the first stave, which lets a
// nested walk start afresh. Running off the end resets the cursor, so over two systems kNext
// answers true, true, false and then begins again.
bool CRecogPageResult::SelectSystem(int c, int n) {
    if (!ValidCursor(c))
        return false;
    const int target = n == kNext ? m_cursorSystem[size_t(c)] + 1 : n;
    m_cursorStave[size_t(c)] = -1;
    if (target >= 0 && target < GetSystemCount()) {
        m_cursorSystem[size_t(c)] = target;
        return true;
    }
    m_cursorSystem[size_t(c)] = -1;
    return false;
}

// Works inside the cursor's present system and does not cross into the next. A step past either
// end returns false and leaves the system chosen but no stave.
bool CRecogPageResult::SelectStave(int c, int n) {
    const TRecogSystem* system = GetCursorSystem(c);
    if (!system)
        return false;
    int target = n;
    if (n == kNext)
        target = m_cursorStave[size_t(c)] + 1;
    else if (n == kPrevious)
        target = m_cursorStave[size_t(c)] - 1;
    if (target >= 0 && target < int(system->staves.size())) {
        m_cursorStave[size_t(c)] = target;
        return true;
    }
    m_cursorStave[size_t(c)] = -1;
    return false;
}

// Counts staves through the systems from the top of the page: with systems of three and two
// staves, number 4 is the second stave of the second system. Unlike the stepping methods, a number
// out of range leaves the cursor where it was.
bool CRecogPageResult::SelectStaveByNumber(int c, int n) {
    if (!ValidCursor(c) || n < 0 || !m_systems)
        return false;
    int remaining = n;
    for (int s = 0; s < GetSystemCount(); ++s) {
        const int staves = int((*m_systems)[size_t(s)]->staves.size());
        if (remaining < staves) {
            m_cursorSystem[size_t(c)] = s;
            m_cursorStave[size_t(c)] = remaining;
            return true;
        }
        remaining -= staves;
    }
    return false;
}

// The same count as SelectStaveByNumber without touching a cursor. It goes by position in the
// lists and does not look at the staveNumber field.
const TRecogStave* CRecogPageResult::GetStaveByNumber(int n) const {
    if (n < 0 || !m_systems)
        return nullptr;
    int remaining = n;
    for (int s = 0; s < GetSystemCount(); ++s) {
        const auto& staves = (*m_systems)[size_t(s)]->staves;
        if (remaining < int(staves.size()))
            return staves[size_t(remaining)].get();
        remaining -= int(staves.size());
    }
    return nullptr;
}

int CRecogPageResult::GetSystemCount() const {
    return m_systems ? int(m_systems->size()) : 0;
}

TRecogSystem* CRecogPageResult::GetCursorSystem(int c) const {
    if (!ValidCursor(c) || !m_systems)
        return nullptr;
    const int s = m_cursorSystem[size_t(c)];
    return s >= 0 && s < GetSystemCount() ? (*m_systems)[size_t(s)].get() : nullptr;
}

TRecogStave* CRecogPageResult::GetCursorStave(int c) const {
    const TRecogSystem* system = GetCursorSystem(c);
    if (!system)
        return nullptr;
    const int k = m_cursorStave[size_t(c)];
    return k >= 0 && k < int(system->staves.size()) ? system->staves[size_t(k)].get() : nullptr;
}

int CRecogPageResult::GetCursorStaveCount(int c) const {
    const TRecogSystem* system = GetCursorSystem(c);
    return system ? int(system->staves.size()) : 0;
}

// ---- Lookups
// -------------------------------------------------------------------------------------------------

CMeasure* CRecogPageResult::GetStaveMeasure(const CSystem* column, int staveIndex) const {
    if (!column || staveIndex < 0)
        return nullptr;
    // Hidden measures are passed over without counting, which is what ties a stave index to a row:
    // if rows 0 and 2 are visible, index 1 means row 2.
    int k = 0;
    for (int m = 0; m < column->GetMeasureCount(); ++m) {
        CMeasure* measure = column->GetMeasure(m);
        if (!measure || !measure->IsVisible())
            continue;
        if (k == staveIndex)
            return measure;
        ++k;
    }
    return nullptr;
}

// Walks the columns of the cursor's system, adding up widths. With columns of 400 and 600, x 700
// lies in the second at offset 300. An x left of the system stays in the first column with a
// negative offset, and one beyond the end stays in the last with an offset past its width.
CSystem* CRecogPageResult::FindColumnAt(int c, int32_t x, int32_t& offset) const {
    offset = 0;
    if (!GetCursorSystem(c))
        return nullptr;
    const int s = m_cursorSystem[size_t(c)];
    if (s >= int(m_firstColumns.size()))
        return nullptr;
    const CSystem* stop = NextSystemStart(s);
    CSystem* column = m_firstColumns[size_t(s)];
    int64_t passed = 0;
    while (column && x >= passed + column->GetStoredWidth()) {
        CSystem* next = column->GetNext();
        // Leaves before the width is added, so the offset still counts from the column that is
        // returned.
        if (!next || next == stop)
            break;
        passed += column->GetStoredWidth();
        column = next;
    }
    offset = ClampToInt32(int64_t(x) - passed);
    return column;
}

CMeasure* CRecogPageResult::FindMeasureAt(int c, int32_t x, int32_t& offset) const {
    const TRecogSystem* system = GetCursorSystem(c);
    offset = 0;
    if (!system)
        return nullptr;
    // The x given counts from the page's left edge, while FindColumnAt counts from the system's,
    // so the system's left edge is taken off after conversion to units.
    CSystem* column = FindColumnAt(c, ClampToInt32(int64_t(x) - PixelsToUnits(system->left)), offset);
    return GetStaveMeasure(column, m_cursorStave[size_t(c)]);
}

// Answers with the measure in the first column of the system; FindMeasureAt is the one that looks
// along the line.
CMeasure* CRecogPageResult::GetCursorMeasure(int c) const {
    if (!GetCursorSystem(c))
        return nullptr;
    const int s = m_cursorSystem[size_t(c)];
    if (s >= int(m_firstColumns.size()))
        return nullptr;
    return GetStaveMeasure(m_firstColumns[size_t(s)], m_cursorStave[size_t(c)]);
}

CStaff* CRecogPageResult::GetCursorStaff(int c) const {
    const CMeasure* measure = GetCursorMeasure(c);
    return measure ? measure->GetStaff() : nullptr;
}

// Gathers the events of one stave along the whole line, column by column. The list is emptied
// first, so it comes back empty when the cursor names no system.
void CRecogPageResult::CollectLineEvents(int c, std::vector<CVerticalEventChunk*>& list) const {
    list.clear();
    if (!GetCursorSystem(c))
        return;
    const int s = m_cursorSystem[size_t(c)];
    if (s >= int(m_firstColumns.size()))
        return;
    const CSystem* stop = NextSystemStart(s);
    for (CSystem* column = m_firstColumns[size_t(s)]; column && column != stop; column = column->GetNext()) {
        const CMeasure* measure = GetStaveMeasure(column, m_cursorStave[size_t(c)]);
        if (!measure)
            continue;
        std::vector<CMeasureChunk*> verticals;
        measure->CollectVerticals(verticals);
        for (CMeasureChunk* chunk : verticals) {
            // The cast passes over verticals that are not events.
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
                list.push_back(event);
        }
    }
}

bool CRecogPageResult::IsLineStart(const CSystem* column) const {
    return column && std::find(m_firstColumns.begin(), m_firstColumns.end(), column) != m_firstColumns.end();
}

// The last column of the part ends a line as well, as nothing follows it.
bool CRecogPageResult::IsLineEnd(const CSystem* column) const {
    if (!column)
        return false;
    const CSystem* next = column->GetNext();
    return !next || IsLineStart(next);
}

// The counters run from the construction of this object and are not cleared by StartPage; the
// system sizes are numbers of staves.
TRecogStatistics CRecogPageResult::GetStatistics() const {
    TRecogStatistics s;
    s.systemsFound = m_systemsBuilt;
    s.pagesFinished = m_pagesFinished;
    s.largestSystem = m_mostStaves;
    s.systemsWithLargest = m_systemsWithMost;
    s.pageOfLargest = m_pageOfMost;
    s.smallestSystem = m_fewestStaves;
    s.systemsWithSmallest = m_systemsWithFewest;
    s.pageOfSmallest = m_pageOfFewest;
    return s;
}
