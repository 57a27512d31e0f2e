/*
 * Builds a fixed four-measure page of two staves and draws it by direct painter calls, with the
 * notes and rests held in literal tables. Draw registers the page and both staff lines first, then
 * opens the pass on the drawing context, selects each staff line and closes the pass. A staff line
 * is drawn in one sweep that moves the origin right measure by measure, so x values in the tables
 * count from the start of their measure. Two file-level variables lend their addresses as the keys
 * that tie registration to drawing.
 */
#include "tests/score/layout/SmallScorePage.h"

#include <vector>

#include "platform/DrawContext.h"
#include "score/layout/ScorePainter.h"

namespace {

// Staff position words of the current staff.
constexpr int32_t Pos(int32_t step) {
    // Adding 0x8000 before the OR keeps the low part positive for steps below the staff: Pos(4) is
    // 0x88004 and Pos(-2) is 0x87FFE, so the 0x80000 bit stays intact.
    return 0x80000 | (0x8000 + step);
}

// Only the addresses matter: two variables with static storage give two distinct keys that hold
// for the whole run, and their values are not used here.
char g_trebleKey;
char g_bassKey;

struct Note {
    int32_t x;
    int32_t code; // note-value code
    int32_t step;
    bool stemUp;
    uint8_t accidental = 0;
    int32_t dots = 0;
};

struct Rest {
    int32_t x;
    int32_t code;
};

struct Measure {
    std::vector<Note> notes;
    std::vector<Rest> rests;
};

void DrawNote(CScorePainter& painter, const Note& n) {
    const int32_t s = SmallScorePage::kLineSpacing;
    // Stems are 3.5 spaces long and stand at x: a head with its stem up ends there (drawn on the stem side),
    // a head with its stem down starts there.
    const int32_t stemX = n.x;
    // The offset is 377 at a line spacing of 640 (integer division), so a stem-up note at 6000 has
    // its head centre at 5623 and a stem-down one at 9000 has it at 9377.
    const int32_t headCentreX = n.stemUp ? n.x - s * 59 / 100 : n.x + s * 59 / 100;
    const int32_t tipStep = n.stemUp ? n.step + 7 : n.step - 7;
    if (n.accidental)
        painter.DrawAccidental(headCentreX - s * 3 / 2, Pos(n.step), n.accidental);
    painter.DrawNoteHead(n.x, n.code, Pos(n.step), n.stemUp, 0);
    if (n.code >= 3)
        painter.DrawStem(stemX, n.code, Pos(tipStep), Pos(n.step), n.stemUp ? 0 : -1, false, 0, false);
    if (n.step < 0 || n.step > 8)
        painter.DrawLedgerLines(headCentreX, Pos(n.step), Pos(n.step), Pos(n.step), Pos(n.step), 0, Pos(0),
                                Pos(8));
    if (n.dots > 0) {
        // Even steps are staff or ledger lines, so their dot moves up into the space; step 1 is a
        // space already and keeps it. This holds below the staff too, as -1 % 2 is -1, not 0.
        const int32_t dotStep = n.step % 2 == 0 ? n.step + 1 : n.step;
        const int32_t positions[] = {Pos(dotStep)};
        painter.DrawDots(headCentreX + s, n.dots, positions);
    }
}

void DrawStaffLine(CScorePainter& painter, const CStaffLine* line, bool treble,
                   const Measure (&measures)[4]) {
    painter.PushOrigin();
    painter.SetCurrentStaffLine(line);
    painter.UseStaffOrigin();
    painter.PushChunkColors(0x08, -1, 0);
    const int32_t barlines[4] = {1, 5, 1, 3};
    for (int m = 0; m < 4; ++m) {
        const int32_t width = SmallScorePage::kMeasureWidths[m];
        painter.DrawMeasureStaff(5, Pos(0), 0, width, false, false, false, false);
        if (m == 0) {
            painter.DrawClef(treble ? 1 : 2, 300, Pos(treble ? 2 : 6), false);
            const int32_t trebleSharps[] = {Pos(8), Pos(5)};
            const int32_t bassSharps[] = {Pos(6), Pos(3)};
            painter.DrawKeySignature(2400, 0x80, {}, treble ? trebleSharps : bassSharps);
            painter.DrawTimeSignature(4700, 3, 4, false);
        } else if (treble) {
            painter.DrawMeasureNumber(m + 1);
        }
        for (const Note& n : measures[m].notes)
            DrawNote(painter, n);
        for (const Rest& r : measures[m].rests)
            painter.DrawRest(r.x, r.code, Pos(4));
        // Moving the origin before the barline puts it at the measure's right edge: 18000, 31000,
        // 44000 and 58000 from the staff's start.
        painter.SetOriginX(painter.GetOriginX() + width);
        // The barlines span the system; the top staff draws them.
        if (treble)
            painter.DrawBarline(barlines[m], false, m == 3);
    }
    painter.PopChunkColors(1);
    painter.PopOrigin();
}

} // namespace

const CStaffLine* SmallScorePage::Treble() {
    return reinterpret_cast<const CStaffLine*>(&g_trebleKey);
}
const CStaffLine* SmallScorePage::Bass() {
    return reinterpret_cast<const CStaffLine*>(&g_bassKey);
}

void SmallScorePage::Register(CScorePainter& painter, double zoom) {
    painter.SetZoom(zoom);
    painter.ResetLayout(kLayoutSingle);
    PainterPageDesc page;
    page.width = kPageWidth;
    page.height = kPageHeight;
    page.leftMargin = page.rightMargin = page.topMargin = page.bottomMargin = kMargin;
    page.titleHeight = 4000;
    painter.AddPage(page);
    painter.SetOriginY(painter.GetOriginY() + 1000);
    int32_t width = 0;
    for (int32_t w : kMeasureWidths)
        width += w;
    // One description serves both staff lines: indent, line spacing, width and staff count carry
    // over to the bass, so only the fields that differ are set again before the second
    // AddStaffLine.
    PainterStaffLineDesc staff;
    staff.indent = kIndent;
    staff.spaceAbove = 3000;
    staff.lineSpacing = kLineSpacing;
    staff.spaceBelow = 2500;
    staff.width = width;
    staff.systemStaffCount = 2;
    staff.staffLine = Treble();
    staff.staffNumber = 0;
    staff.firstInSystem = true;
    painter.AddStaffLine(staff);
    // The bass staff's barlines join the treble staff's (a grand staff).
    staff.staffLine = Bass();
    staff.staffNumber = 1;
    staff.firstInSystem = false;
    staff.lastInSystem = true;
    staff.joinsAbove = true;
    // The indent belongs to the printed system: both staff lines start at the same x.
    staff.spaceAbove = 2000;
    painter.AddStaffLine(staff);
    painter.ComputeReferenceSpacing();
}

void SmallScorePage::Draw(CScorePainter& painter, IDrawContext& dc, IPropertiesOwner& settings, double zoom) {
    Register(painter, zoom);
    painter.SetProgramSettings(&settings);
    painter.Begin(&dc, false, false);
    const int32_t s = kLineSpacing;
    const Measure treble[4] = {
        {{{6000, 4, 3, true}, {9000, 4, 5, false, 0x0C}, {12500, 5, 2, true}, {15000, 5, 10, false}}, {}},
        {{{2000, 3, 1, true, 0x80, 1}}, {}},
        {{{2000, 4, -2, true}, {5500, 4, 6, false, 0x20}}, {{9500, 4}}},
        {{{2000, 3, 4, false}, {8000, 4, 7, false}}, {}},
    };
    const Measure bass[4] = {
        {{{9000, 3, 2, true}}, {{6000, 4}}},
        {{{9000, 4, -2, true}}, {{2000, 3}}},
        {{{7000, 3, 5, false}}, {{2000, 5}, {4500, 6}}},
        {{}, {{5000, 2}}},
    };
    (void)s;
    painter.DrawPageSheet(0, false);
    painter.PushColors(painter.ColorFor(-1, 0x08, 0));
    painter.DrawSystemBrace(Treble(), Bass(), false);
    painter.PopChunkColors(1);
    DrawStaffLine(painter, Treble(), true, treble);
    DrawStaffLine(painter, Bass(), false, bass);
    painter.End();
}
