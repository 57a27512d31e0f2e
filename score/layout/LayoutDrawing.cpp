// Registration of pages, printed systems and staff lines with the painter, and their drawing.

#include "platform/Arithmetic.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/LayoutEditor.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

namespace {

// Document setting 8240: which part names the printed systems show.
constexpr int32_t kSettingPartNames = 8240;
// Program preference 66: the margins are shown as a frame.
constexpr int32_t kPreferenceShowMargins = 66;
// Document settings of the page numbers: which pages, which side, which edge, the first page's number.
constexpr int32_t kSettingPageNumbering = 8244;
constexpr int32_t kSettingPageNumberSide = 8245;
constexpr int32_t kSettingPageNumberEdge = 8246;
constexpr int32_t kSettingFirstPageNumber = 8300;

// A staff position word on the current staff.
constexpr int32_t OwnStaff(int32_t word) {
    return 0x80000 | word;
}

} // namespace

// Draws the staff and its ledger lines only; CSystemLine::Draw calls this for its whole set of
// staff lines first and then DrawItems and DrawLyrics in a second pass. The painter's x origin is
// the running position: each measure is drawn at it and then moves it on by its own width. What is
// pushed here, origin and chunk colours, is popped again before the end.
void CStaffLine::Draw(CScorePainter& painter, const ILayoutEditor* editor) {
    painter.PushOrigin();
    // The staff line is made current before the painter is asked for the staff origin, the same
    // order DrawOverlays keeps.
    painter.SetCurrentStaffLine(this);
    painter.UseStaffOrigin();
    // Items are built on the first draw that finds them missing, before the ossia regions are
    // handed to the painter and the geometry is taken.
    if (!m_itemsBuilt)
        BuildItems(false);
    painter.StoreOssiaRegions(m_ossiaRegions);
    TakeGeometry(painter);
    // An ossia staff shows only where its ossias stand: its staff and attachments are drawn in those strips.
    const bool ossia = IsOssiaStaff();
    // The flag is read once into a constant, so the clip begun here and the EndOssiaClip below run
    // under the same condition.
    if (ossia)
        painter.ClipToOssiaRegions(m_ossiaRegions);
    // Printing passes no editor, so the links appear only on screen, in Nudge mode, and on the one
    // staff line the editor has as its current.
    if (editor && (editor->GetToolMode() & ILayoutEditor::kToolNudge) &&
        editor->GetCurrentStaffLine() == this) {
        if (!m_handlesBuilt)
            BuildHandles();
        if (m_handlePool) {
            // m_handles holds pool indices, not pointers, because the pool's records move when it
            // grows. The pointer is fetched anew for each index and dropped at once; an index
            // outside the pool gives null and is passed over.
            for (int32_t index : m_handles) {
                if (const CChunkPlacement* handle = m_handlePool->GetRecord(index))
                    painter.DrawHandleLink(*handle);
            }
        }
    }
    // Pushed before the staff and popped with a count of 1 after the ledger lines, so both are
    // drawn in the same colours.
    painter.PushChunkColors(GetDrawFlags(painter, editor), -1, 0);
    // With the origin at 100 and measures 300 and 250 wide, the staves are drawn at 100 and 400,
    // and the origin ends at 650.
    for (const CMeasure* measure : m_measures) {
        const int32_t width = measure->GetWidth();
        painter.DrawMeasureStaff(
            measure->GetParam(CMeasure::ParamLineCount), OwnStaff(measure->GetParam(CMeasure::ParamLineBase)),
            uint32_t(measure->GetParam(CMeasure::ParamHiddenLines)), width, false,
            measure->IsMeasureSelected() || measure->IsMeasureHighlighted(), false, false);
        // A column that stands for several bars of rest shows its bar and count once per staff, centred on
        // the content between the leading symbols and the trailing ones.
        if (const CSystem* system = measure->GetSystem(); system && system->GetMultiRestCount() > 0)
            painter.DrawMultiRest(
                ClampToInt32(int64_t{measure->GetLeadingWidth()} + measure->GetContentWidth() / 2),
                system->GetMultiRestCount());
        painter.SetOriginX(painter.GetOriginX() + width);
    }
    // The right end of the last measure has to be saved here, because the next step sets the
    // origin back to the left edge.
    m_runningX = painter.GetOriginX();
    // The ledger lines stand with the staff lines; the chords' records hold x from the line's left edge.
    painter.SetOriginX(m_leftX);
    for (CMeasure* measure : m_measures)
        measure->DrawVoiceParts(painter);
    painter.PopChunkColors(1);
    // The clip ends only after the ledger lines, so on an ossia staff they are confined to the
    // same strips as the staff.
    if (ossia)
        painter.EndOssiaClip();
    painter.PopOrigin();
}

// Hands the staff lines to the painter from top to bottom, all with the same width and left
// indent. The painter's y origin is moved and not restored: CScorePage::RegisterWithPainter runs
// through its lines with one painter, so each printed system starts from the y the one before it
// left behind.
void CSystemLine::RegisterWithPainter(CScorePainter& painter) {
    painter.SetOriginY(painter.GetOriginY() + m_topOffset + m_margin);
    // The staff width is the sum of the laid-out column widths: columns of 200, 150 and 250 give
    // 600 for each staff of the system.
    int32_t width = 0;
    for (const Column& column : m_columns)
        width += column.system->GetLaidOutWidth();
    for (size_t i = 0; i < m_staffLines.size(); ++i) {
        const CStaffLine& staffLine = *m_staffLines[i];
        const uint32_t flags = staffLine.GetGroupFlags();
        PainterStaffLineDesc desc;
        // A staff line without a staff is still registered, under staff number 0.
        desc.staffNumber = staffLine.GetStaff() ? staffLine.GetStaff()->GetIndex() : 0;
        desc.staffLine = &staffLine;
        desc.indent = m_leftIndent;
        desc.spaceAbove = staffLine.GetSpaceAbove();
        desc.lineSpacing = staffLine.GetLineSpacing();
        desc.spaceBelow = staffLine.GetSpaceBelow();
        desc.width = width;
        desc.systemStaffCount = int32_t(m_staffLines.size());
        // A barline-group member that does not start the group joins the staff above.
        desc.joinsAbove = i > 0 && (flags & CStaff::GroupBarline) && !(flags & CStaff::GroupBarlineStart);
        // With a single staff line both firstInSystem and lastInSystem are true.
        desc.firstInSystem = i == 0;
        desc.lastInSystem = i + 1 == m_staffLines.size();
        desc.topCode = staffLine.GetTopLine();
        desc.bottomCode = staffLine.GetBottomLine();
        desc.ossia = staffLine.IsOssiaStaff();
        desc.ossiaRegions = staffLine.GetOssiaRegions();
        painter.AddStaffLine(desc);
    }
    // The margin was added once above the first staff and is added again here, so it stands on
    // both sides of the system.
    painter.SetOriginY(painter.GetOriginY() + m_margin);
    // Comes last, when the whole set of staff lines has been added to the painter.
    BuildStaffRecords();
}

// The order of the steps is the order of painting: brackets and labels, all staves, then symbols
// and lyrics, the system's own items, the overlays and finally the editor's handles. An empty
// system returns before the chunk colours are pushed, which keeps push and pop in balance and lets
// the call on the last staff line rely on there being one.
void CSystemLine::Draw(CScorePainter& painter, const ILayoutEditor* editor, const tagLayoutRect* clip) const {
    if (m_staffLines.empty())
        return;
    painter.PushChunkColors(SymbolState::FullStrength, -1, 0);

    // Brackets and braces from their start and end marks; a brace beside a bracket moves left of it.
    size_t bracketStart = 0;
    size_t braceStart = 0;
    // Start and end marks are tested separately and the start first, so a staff that carries both
    // gets a bracket or brace of its own. An end mark with no start before it reaches back to the
    // first staff line.
    for (size_t i = 0; i < m_staffLines.size(); ++i) {
        const uint32_t flags = m_staffLines[i]->GetGroupFlags();
        if (flags & CStaff::GroupBracketStart)
            bracketStart = i;
        if (flags & CStaff::GroupBracketEnd)
            painter.DrawSystemBracket(m_staffLines[bracketStart].get(), m_staffLines[i].get());
        if (flags & CStaff::GroupBraceStart)
            braceStart = i;
        if (flags & CStaff::GroupBraceEnd) {
            // The brace is shifted when a staff within its span has a bracket flag. With a bracket
            // over staves 0 to 3 and a brace over 1 to 2, the bracket flag on staff 1 or 2 is
            // enough.
            bool shifted = false;
            for (size_t j = braceStart; j <= i; ++j)
                shifted =
                    shifted || (m_staffLines[j]->GetGroupFlags() &
                                (CStaff::GroupBracket | CStaff::GroupBracketStart | CStaff::GroupBracketEnd));
            painter.DrawSystemBrace(m_staffLines[braceStart].get(), m_staffLines[i].get(), shifted);
        }
    }

    DrawStaffLabels(painter);

    // Every staff line starts at its registered origin, which includes the left indent.
    painter.PushOrigin();
    // All staves are drawn before the first DrawItems call, so a symbol that reaches into a
    // neighbouring staff is not painted over by that staff's lines.
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines)
        staffLine->Draw(painter, editor);

    painter.PopOrigin();

    // The symbols, lyrics and the barline records over the staves (each barline drawn once, from the last
    // staff line, across the staves it joins), then the handles of the editor's staff line in Nudge mode.
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        staffLine->DrawItems(painter, editor, clip);
        staffLine->DrawLyrics(painter);
    }
    m_staffLines.back()->DrawSystemItems(painter, clip);
    if (editor)
        DrawOverlays(painter, *editor);
    if (editor && editor->GetCurrentSystemLine() == this) {
        if (editor->GetToolMode() & ILayoutEditor::kToolNudge) {
            // The editor's current staff line must belong to this system: a negative index means
            // it does not, and no handles are drawn.
            if (const CStaffLine* current = editor->GetCurrentStaffLine();
                current && IndexOfStaffLine(current) >= 0)
                current->DrawHandles(painter);
        }
        if (editor->GetToolMode() & ILayoutEditor::kToolPageStructure)
            DrawStaffHandles(painter);
    }
    painter.PopChunkColors(1);
}

// Velocity is drawn on each staff line, but the tempo graph only once per system, on the first
// staff line that is not an ossia. Each drawing sets the staff origin for itself and restores it
// afterwards. A system made up of ossia staves alone gets no tempo graph.
void CSystemLine::DrawOverlays(CScorePainter& painter, const ILayoutEditor& editor) const {
    const bool velocity = editor.ShowsVelocityOverlay();
    const bool tempo = editor.ShowsTempoOverlay();
    if (!velocity && !tempo)
        return;
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        painter.PushOrigin();
        painter.SetCurrentStaffLine(staffLine.get());
        painter.UseStaffOrigin();
        if (velocity)
            staffLine->DrawVelocityOverlay(painter);
        painter.PopOrigin();
    }
    if (!tempo)
        return;
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        if (staffLine->IsOssiaStaff())
            continue;
        painter.PushOrigin();
        painter.SetCurrentStaffLine(staffLine.get());
        painter.UseStaffOrigin();
        staffLine->DrawTempoGraph(painter, m_columns, GetFirstSystem());
        painter.PopOrigin();
        // Ends the search once the graph is drawn; without it the graph would be repeated on the
        // other staves.
        break;
    }
}

// The setting is reached through page, part and score, and a gap in that chain leaves the system
// without labels. Getting past the settings check also proves that m_page is set, which the margin
// below depends on.
void CSystemLine::DrawStaffLabels(CScorePainter& painter) const {
    const CPart* part = m_page ? m_page->GetPart() : nullptr;
    const CScore* score = part ? part->GetScore() : nullptr;
    const IPropertiesOwner* settings = score ? score->GetSettings() : nullptr;
    if (!settings)
        return;
    const int32_t mode = settings->GetPreferenceInt(kSettingPartNames);
    const bool first = IsFirstOfPart();
    // The labels share one x, added up in 64 bits and clamped only when it is passed on.
    const int64_t x = int64_t(m_page->GetTemplate().leftMargin) + m_nameOffset;
    for (const std::unique_ptr<CStaffLine>& staffLine : m_staffLines) {
        const CStaff* staff = staffLine->GetStaff();
        if (!staff)
            continue;
        const StaffLabelChoice label = ChooseStaffLabel(mode, first, staff->GetName(),
                                                        staff->GetAbbreviation(), staff->GetRegularIndex());
        if (label.shown)
            painter.DrawStaffLabel(staffLine.get(), label.text, ClampToInt32(x), label.small);
    }
}

// Picks the text and size of a label from the mode. Mode 0 shows the full name on the part's first
// system and the small abbreviation on later ones; mode 1 only the name on the first; mode 2 the
// abbreviation on all; mode 3 the abbreviation on the first only; mode 4 a number.
StaffLabelChoice ChooseStaffLabel(int32_t mode, bool firstOfPart, const std::string& name,
                                  const std::string& abbreviation, int regularIndex) {
    StaffLabelChoice label;
    // A negative regular index means no label, whatever the mode; this also keeps mode 4 from
    // counting below 1.
    if (regularIndex < 0)
        return label;
    const auto show = [&label](const std::string& text, bool small) {
        label.shown = true;
        label.text = text;
        label.small = small;
    };
    switch (mode) {
    case 0:
        if (firstOfPart)
            show(name, false);
        else
            show(abbreviation, true);
        break;
    case 1:
        if (firstOfPart)
            show(name, false);
        break;
    case 2:
        show(abbreviation, true);
        break;
    case 3:
        if (firstOfPart)
            show(abbreviation, true);
        break;
    case 4:
        // The index counts from zero and the label from one, so index 2 shows as "3.".
        show(std::to_string(regularIndex + 1) + ".", true);
        break;
    default:
        break;
    }
    return label;
}

// The page goes in before its printed systems. Pages are registered in the order of the score's
// page list, and DrawPages later addresses them by that position.
void CScorePage::RegisterWithPainter(CScorePainter& painter) {
    PainterPageDesc desc;
    desc.page = this;
    desc.width = m_template.width;
    desc.height = m_template.height;
    desc.leftMargin = m_template.leftMargin;
    desc.topMargin = m_template.topMargin;
    desc.rightMargin = m_template.rightMargin;
    desc.bottomMargin = m_template.bottomMargin;
    desc.titleHeight = m_titleHeight;
    desc.subtitleHeight = m_composerHeight;
    // The comparison binds tighter than the conditional: side values 1 and 3 give kind 1, all
    // others kind 0.
    desc.kind = m_template.sideValue == 1 || m_template.sideValue == 3 ? 1 : 0;
    painter.AddPage(desc);
    for (const std::unique_ptr<CSystemLine>& line : m_lines)
        line->RegisterWithPainter(painter);
}

// Draws the sheet, margin frame, page number and titles first, and the printed systems last, on
// top of them. painterPage is the page's number in the painter, not m_pageIndex, which serves the
// page numbering.
void CScorePage::Draw(CScorePainter& painter, int32_t painterPage, bool onScreen, const ILayoutEditor* editor,
                      const tagLayoutRect* clip) const {
    // The sheet is left out only when drawing is neither on screen nor for an editor.
    if (onScreen || editor)
        painter.DrawPageSheet(painterPage, false);
    const CScore* score = m_part ? m_part->GetScore() : nullptr;
    if (editor && !editor->IsRenderingToBitmap()) {
        // Outside the print preview the program preference decides about the margin frame; in the
        // preview the preference is ignored and only the centre-on-page mode shows it.
        const bool preview = editor->IsPrintPreview();
        const int32_t mode = m_part ? m_part->GetPageTemplates().GetMode() : 0;
        if ((!preview && painter.GetProgramPreference(kPreferenceShowMargins) != 0) ||
            (preview && mode == CPageTemplateSet::ModeCenterOnPage))
            painter.DrawMarginFrame(painterPage, m_template.topMargin, m_template.bottomMargin,
                                    m_template.leftMargin, m_template.rightMargin);
    }
    if (const IPropertiesOwner* settings = score ? score->GetSettings() : nullptr) {
        const PageNumberPlace place = PlacePageNumber(settings->GetPreferenceInt(kSettingPageNumbering),
                                                      settings->GetPreferenceInt(kSettingPageNumberSide),
                                                      settings->GetPreferenceInt(kSettingPageNumberEdge),
                                                      m_pageIndex, m_template.sideValue);
        // The printed number is the first page's number plus the page index: with 5 as the first
        // number, index 2 shows 7.
        if (place.shown)
            painter.DrawPageNumber(
                painterPage, place.atTop, place.atTop ? m_template.topMargin : m_template.bottomMargin,
                m_template.leftMargin, m_template.rightMargin, place.side,
                ClampToInt32(int64_t(settings->GetPreferenceInt(kSettingFirstPageNumber)) + m_pageIndex));
    }
    // The title, with the part's name when the score has several parts, and the composer line under it.
    if (score && m_part && m_titleHeight != 0) {
        std::string title = score->GetTitle();
        // The part's name is added only when there are at least two parts and the name is not
        // empty, as in "Suite - Flute".
        if (score->GetPartCount() >= 2 && !m_part->GetName().empty())
            title += " - " + m_part->GetName();
        painter.DrawPageTitle(
            painterPage, ClampToInt32(int64_t(m_part->GetParam(CPart::ParamTitleOffset)) + m_titleHeight),
            title);
    }
    // The title's height is part of the offset, so the composer line moves down with it: heights
    // of 100 and 60 with a part offset of 0 give 160.
    if (score && m_part && m_composerHeight != 0)
        painter.DrawPageSubtitle(painterPage,
                                 ClampToInt32(int64_t(m_part->GetParam(CPart::ParamComposerOffset)) +
                                              m_composerHeight + m_titleHeight),
                                 score->GetComposer());
    const auto [pageX, pageY] = painter.GetPageOrigin(painterPage);
    (void)pageY;
    painter.PushOrigin();
    // Only x is set here; the y positions come from the origins the staff lines were registered
    // with.
    painter.SetOriginX(pageX + m_template.leftMargin);
    if (editor && editor->GetCurrentPage() == this) {
        const CSystemLine* current = editor->GetCurrentSystemLine();
        // The current system must stand on this page and have staff lines, because the band and
        // the bars run from its first to its last. Both are drawn before the systems and so lie
        // beneath them.
        if (current && GetLineIndex(current) >= 0 && current->GetStaffLineCount() > 0) {
            if (editor->IsHighlightBandOn())
                painter.DrawSystemBand(current->GetFirstStaffLine(), current->GetLastStaffLine());
            if (editor->IsStaffBarsOn())
                painter.DrawStaffSpacingBars(current->GetFirstStaffLine(), current->GetLastStaffLine());
        }
    }
    for (const std::unique_ptr<CSystemLine>& line : m_lines)
        line->Draw(painter, editor, clip);
    painter.PopOrigin();
}

PageNumberPlace PlacePageNumber(int32_t numbering, int32_t side, int32_t edge, int32_t pageIndex,
                                int32_t pageSide) {
    PageNumberPlace place;
    // Numbering 0 shows the number on all pages, 1 on all but the first, and other values on none.
    place.shown = numbering == 0 || (numbering == 1 && pageIndex != 0);
    place.atTop = edge == 0;
    const bool leftPage = pageSide == 2;
    switch (side) {
    case 0:
        place.side = -1;
        break;
    case 1:
        place.side = 1;
        break;
    // Sides 3 and 4 depend on the page. With page side 2, side 3 gives 1 and side 4 gives -1; with
    // other page sides the two results swap. Sides 0 and 1 are the same on all pages, and the
    // remaining values give 0.
    case 3:
        place.side = leftPage ? 1 : -1;
        break;
    case 4:
        place.side = leftPage ? -1 : 1;
        break;
    default:
        place.side = 0;
        break;
    }
    return place;
}

// Has to run before DrawPages, and again after the page list changes. The painter is reset first
// so that page numbers start afresh, and the reference spacing is computed last, when the staff
// lines of all pages are known.
void CScore::CollectPageLayouts(CScorePainter& painter, uint32_t mode) const {
    painter.ResetLayout(mode);
    for (CScorePage* page : m_pageList)
        page->RegisterWithPainter(painter);
    painter.ComputeReferenceSpacing();
}

void CScore::DrawPages(CScorePainter& painter, bool onScreen, const ILayoutEditor* editor,
                       const tagLayoutRect* clip) const {
    // The position in the list serves as the painter's page number, which holds because
    // CollectPageLayouts registered the same list in the same order.
    for (size_t i = 0; i < m_pageList.size(); ++i)
        m_pageList[i]->Draw(painter, int32_t(i), onScreen, editor, clip);
}
