// The rulers: the ruler bar's conversions, hit test, drag and drop and drawing on a view stand-in; the
// editor's markers of the current page and printed system and the layout change of each dropped marker,
// as one undo step; and the view's rulers drawn in its bands and dragged with the mouse.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/RulerBar.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ViewRuler.h"

namespace {

// ---- The ruler bar on a view stand-in

class CFakeRulerOwner : public IRulerOwner {
public:
    int32_t scrollX = 0, scrollY = 0;
    double zoom = 100.0;
    int32_t originX = 0, originY = 0;
    int32_t pageWidth = 77724, pageHeight = 100584;
    double unit = 9144.0;
    int32_t length = 400;
    std::vector<std::pair<int32_t, int32_t>> dropped;
    int repaints = 0;

    void GetRulerScroll(int32_t& x, int32_t& y) const override {
        x = scrollX;
        y = scrollY;
    }
    double GetRulerZoom() const override { return zoom; }
    void GetRulerPageOrigin(int32_t& x, int32_t& y) const override {
        x = originX;
        y = originY;
    }
    void GetRulerPageSize(int32_t& width, int32_t& height) const override {
        width = pageWidth;
        height = pageHeight;
    }
    double GetRulerUnit() const override { return unit; }
    int32_t GetRulerClientLength(bool) const override { return length; }
    void OnRulerMarkerMoved(int32_t id, int32_t position) override { dropped.emplace_back(id, position); }
    void RepaintRulers() override { ++repaints; }
};

TEST(RulerBar, ConvertsPositionsHitsTheLatestMarkerOfTheRowAndDrops) {
    CFakeRulerOwner owner;
    owner.zoom = 1.0; // one pixel per 100 units
    owner.originX = 50;
    owner.scrollX = 10;
    CRulerBar ruler(false);
    ruler.SetOwner(&owner);
    ruler.AddDefaultMarker(-300, 1, 0, 0);
    EXPECT_EQ(ruler.GetMarkers()[0].position, 0) << "a negative position becomes 0";
    EXPECT_EQ(ruler.MarkerPixel(10000), 100 + 50 - 10);

    // Two inner-row markers within 5 pixels of the press, one outer-row marker right under it.
    ruler.ClearMarkers();
    ruler.AddDefaultMarker(10000, 256, 0, 0);
    ruler.AddDefaultMarker(10300, 512, 0, 0);
    ruler.AddDefaultMarker(10100, 768, 1, 0);
    const int32_t x = CRulerBar::kThickness + ruler.MarkerPixel(10100);
    ruler.HitTest(x, 15);
    EXPECT_EQ(ruler.GetDraggedId(), 512) << "the marker added later wins";
    ruler.HitTest(x, 3);
    EXPECT_EQ(ruler.GetDraggedId(), 768) << "the outer half picks only the outer row";
    ruler.AddDefaultMarker(15000, 1024, 0, 0);
    ruler.HitTest(CRulerBar::kThickness + ruler.MarkerPixel(15000), 3);
    EXPECT_EQ(ruler.GetDraggedId(), 0) << "inner markers are not picked from the outer half";

    // A drag left of the page origin stops at 0; the drop reports the marker once.
    ruler.HitTest(x, 3);
    ruler.Drag(CRulerBar::kThickness + 5);
    EXPECT_EQ(ruler.FindMarker(768)->position, 0);
    ruler.Drag(CRulerBar::kThickness + ruler.MarkerPixel(20000));
    EXPECT_EQ(ruler.FindMarker(768)->position, 20000);
    EXPECT_EQ(owner.repaints, 2);
    ruler.Drop();
    ruler.Drop();
    ASSERT_EQ(owner.dropped.size(), 1u);
    EXPECT_EQ(owner.dropped[0], std::make_pair(768, 20000));
    // A release without a hit reports nothing.
    ruler.HitTest(CRulerBar::kThickness + 390, 15);
    ruler.Drop();
    EXPECT_EQ(owner.dropped.size(), 1u);
}

TEST(RulerBar, ScaleLabelsKeepThirtyPixelsApartAndTicksOnlyAtEveryUnit) {
    CFakeRulerOwner owner;
    owner.originX = 75;
    CRulerBar ruler(false);
    ruler.SetOwner(&owner);
    struct Case {
        double unit;
        int k;
        double first;
    } cases[] = {{20.0, 2, 15.0}, {100.0, 1, 75.0}, {30.0, 1, 15.0}, {7.0, 5, 5.0}};
    for (const Case& c : cases) {
        owner.unit = c.unit;
        const CRulerBar::SScale scale = ruler.ComputeScale();
        EXPECT_EQ(scale.k, c.k) << c.unit;
        EXPECT_DOUBLE_EQ(scale.step, c.k * c.unit) << c.unit;
        EXPECT_DOUBLE_EQ(scale.first, c.first) << c.unit;
    }
}

TEST(RulerBar, DrawsThePageBandTheMarkersAndTheCorner) {
    CFakeRulerOwner owner;
    owner.zoom = 0.2; // 0.2 pixels per 100 units: a Letter page is 155 pixels wide
    owner.originX = 40;
    owner.originY = 30;
    owner.unit = 18.288;
    CRulerBar horizontal(false);
    horizontal.SetOwner(&owner);
    horizontal.AddMarker(10000, 1536, 0, 0, 0xFF0000, 0x330000, 0xFFCCCC); // blue
    const QImage strip = horizontal.Render();
    ASSERT_EQ(strip.size(), QSize(400, CRulerBar::kThickness));
    // The page band is white from the origin on, the face colour before it.
    EXPECT_EQ(strip.pixel(CRulerBar::kThickness + 40 + 100, 16), qRgb(255, 255, 255));
    EXPECT_NE(strip.pixel(CRulerBar::kThickness + 30, 16), qRgb(255, 255, 255));
    // The inner-row marker is filled with its colour, just inside its base.
    const int p = CRulerBar::kThickness + horizontal.MarkerPixel(10000);
    EXPECT_EQ(strip.pixel(p, 14), qRgb(0, 0, 255));

    CRulerBar vertical(true);
    vertical.SetOwner(&owner);
    vertical.AddMarker(10000, 1280, 0, 0, 0x0000FF, 0x000033, 0xCCCCFF); // red
    const QImage left = vertical.Render();
    ASSERT_EQ(left.size(), QSize(CRulerBar::kThickness, 400));
    EXPECT_EQ(left.pixel(16, CRulerBar::kThickness + 30 + 100), qRgb(255, 255, 255));
    EXPECT_EQ(left.pixel(14, CRulerBar::kThickness + vertical.MarkerPixel(10000)), qRgb(255, 0, 0));
    // The corner box's dark edge.
    EXPECT_EQ(left.pixel(18, 10), strip.pixel(18, 10));
}

// ---- The editor's markers and their changes

constexpr int32_t kColumnWidth = 20000;
constexpr int32_t kSpace = 1500;
constexpr uint32_t kChangePosition = 44134;

class CSettingsView : public CQuietEditorView {
public:
    int32_t partNames = 0;
    int32_t keepBreaks = 0;
    bool preview = false;
    int32_t GetDocumentSettingInt(int32_t id) const override {
        return id == 8240 ? partNames : id == 8251 ? keepBreaks : 0;
    }
    bool IsInPrintPreview() const override { return preview; }
};

// One part of the staves asked for (their ossia kinds), four columns, laid out, the editor on the first
// printed system.
struct RulerScore : CGridTestDocument {
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    CSettingsView view;
    CPaletteManager palette;
    std::unique_ptr<CScoreEditor> editor;
    CRulerBar vertical{true};
    CRulerBar horizontal{false};
    int32_t id = 700000;

    explicit RulerScore(const std::vector<int32_t>& ossiaKinds = {0, 0}) {
        history.SetOwner(this);
        AddTestPart(*score, id, ossiaKinds, 4, kColumnWidth, kSpace);
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        score->Relayout(nullptr);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetPalette(&palette);
        editor->SetIndices(0, 0, 0);
        EXPECT_TRUE(editor->RefreshLayoutState());
    }
    ~RulerScore() override { editor.reset(); }

    std::vector<int32_t> Ids(const CRulerBar& ruler) const {
        std::vector<int32_t> ids;
        for (const SRulerMarker& marker : ruler.GetMarkers())
            ids.push_back(marker.id);
        return ids;
    }
    int32_t At(const CRulerBar& ruler, int32_t markerId) const {
        const SRulerMarker* marker = ruler.FindMarker(markerId);
        return marker != nullptr ? marker->position : -1;
    }
    CSystemLine* Line() { return editor->GetCurrentSystemLine(); }
    CStaffLine* Staff(int i) { return Line()->GetStaffLine(i); }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }
    uint32_t LastLabel() const { return history.GetCurrent() ? history.GetCurrent()->GetLabel() : 0; }
};

TEST(RulerMarkers, TheCurrentSystemGivesIndentsOffsetAndAPairPerStaff) {
    RulerScore s;
    s.editor->FillRulers(s.vertical, s.horizontal);
    EXPECT_EQ(s.Ids(s.horizontal), (std::vector<int32_t>{256, 512, 768}));
    EXPECT_EQ(s.Ids(s.vertical), (std::vector<int32_t>{1024, 1280, 1536, 1281, 1537, 1793}));
    const CPageTemplate& page = s.editor->GetCurrentPage()->GetTemplate();
    EXPECT_EQ(s.At(s.horizontal, 256), page.leftMargin + s.Line()->GetLeftIndent());
    EXPECT_EQ(s.At(s.horizontal, 512), page.width - page.rightMargin - s.Line()->GetRightIndent());
    EXPECT_EQ(s.At(s.vertical, 1024), s.Line()->GetTop() + s.Line()->GetTopOffset());
    const int32_t top1 = s.Line()->GetStaffTop(s.Staff(1));
    EXPECT_EQ(s.At(s.vertical, 1281), top1);
    EXPECT_EQ(s.At(s.vertical, 1537), top1 + s.Staff(1)->GetStaffHeight());
    EXPECT_EQ(s.vertical.FindMarker(1281)->fill, 0x0000FFu);
    EXPECT_EQ(s.vertical.FindMarker(1537)->fill, 0xFF0000u);

    // Part names shown nowhere (mode 5): no name indent.
    s.view.partNames = 5;
    s.editor->FillRulers(s.vertical, s.horizontal);
    EXPECT_EQ(s.Ids(s.horizontal), (std::vector<int32_t>{256, 512}));

    // No markers in the Zoom and Hand modes; in print preview only the margins, and only for pages centred
    // on the paper.
    s.palette.SetToolMode(CPaletteManager::ModeZoom);
    s.editor->FillRulers(s.vertical, s.horizontal);
    EXPECT_TRUE(s.vertical.GetMarkers().empty());
    EXPECT_TRUE(s.horizontal.GetMarkers().empty());
    s.palette.SetToolMode(CPaletteManager::ModeInsert);
    s.view.preview = true;
    s.editor->FillRulers(s.vertical, s.horizontal);
    EXPECT_TRUE(s.vertical.GetMarkers().empty());
}

TEST(RulerMarkers, EachDropIsOneChangePositionStep) {
    struct Case {
        const char* name;
        int32_t markerId;
        // The position dropped, from the fixture's layout.
        std::function<int32_t(RulerScore&)> position;
        std::function<void(RulerScore&)> check;
    };
    const Case cases[] = {
        {"staff size below one space gives 2", 1536,
         [](RulerScore& s) { return s.Line()->GetStaffTop(s.Staff(0)) + 10; },
         [](RulerScore& s) { EXPECT_EQ(s.Staff(0)->GetLineSpacing(), 2); }},
        {"staff size doubled", 1536,
         [](RulerScore& s) { return s.Line()->GetStaffTop(s.Staff(0)) + 2 * s.Staff(0)->GetStaffHeight(); },
         [](RulerScore& s) {
             RulerScore fresh;
             EXPECT_EQ(s.Staff(0)->GetLineSpacing(), 2 * fresh.Staff(0)->GetLineSpacing());
         }},
        {"staff gap above the previous staff gives 0", 1281,
         [](RulerScore& s) { return s.Line()->GetStaffTop(s.Staff(0)); },
         [](RulerScore& s) {
             EXPECT_EQ(s.Staff(0)->GetSpaceBelow(), 0);
             EXPECT_EQ(s.Staff(1)->GetSpaceAbove(), 0);
         }},
        {"staff gap widened is shared", 1281,
         [](RulerScore& s) { return s.Line()->GetStaffTop(s.Staff(1)) + 1000; },
         [](RulerScore& s) {
             EXPECT_EQ(s.Staff(0)->GetSpaceBelow(), kSpace + 500);
             EXPECT_EQ(s.Staff(1)->GetSpaceAbove(), kSpace + 500);
         }},
        {"space below the last staff", 1793,
         [](RulerScore& s) {
             return s.Line()->GetStaffTop(s.Staff(1)) + s.Staff(1)->GetStaffHeight() + 4000;
         },
         [](RulerScore& s) { EXPECT_EQ(s.Staff(1)->GetSpaceBelow(), 4000); }},
        {"left indent", 256,
         [](RulerScore& s) { return s.editor->GetCurrentPage()->GetTemplate().leftMargin + 3000; },
         [](RulerScore& s) { EXPECT_EQ(s.Line()->GetLeftIndent(), 3000); }},
        {"right indent", 512,
         [](RulerScore& s) {
             const CPageTemplate& page = s.editor->GetCurrentPage()->GetTemplate();
             return page.width - page.rightMargin - 2000;
         },
         [](RulerScore& s) { EXPECT_EQ(s.Line()->GetRightIndent(), 2000); }},
        {"system offset", 1024, [](RulerScore& s) { return s.Line()->GetTop() + 700; },
         [](RulerScore& s) { EXPECT_EQ(s.Line()->GetTopOffset(), 700); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RulerScore s;
        const int32_t position = c.position(s);
        ExpectOneStep(
            s, kChangePosition, [&] { s.editor->MoveRulerMarker(c.markerId, position); },
            [&] {
                s.editor->CheckLayoutGeneration();
                c.check(s);
            });
    }
}

TEST(RulerMarkers, TheFirstPagesTitleAndHeaderBlocksEndAtTheirTextsAndMoveThem) {
    RulerScore s;
    // A page without the blocks has neither marker, and a drop of one changes nothing.
    s.editor->MoveRulerMarker(2560, 9000);
    s.editor->MoveRulerMarker(2816, 9000);
    EXPECT_EQ(s.history.CountUndoable(), 0);

    CPart* part = s.score->GetPart(0);
    part->SetParamDirect(CPart::ParamShowTitle, 1);
    part->SetParamDirect(CPart::ParamShowComposer, 1);
    part->SetParamDirect(CPart::ParamTitleOffset, 100);
    s.score->Relayout(nullptr);
    s.editor->FillRulers(s.vertical, s.horizontal);
    EXPECT_EQ(s.Ids(s.vertical), (std::vector<int32_t>{2560, 2816, 1024, 1280, 1536, 1281, 1537, 1793}));
    const int32_t top = s.editor->GetCurrentPage()->GetTemplate().topMargin;
    EXPECT_EQ(s.At(s.vertical, 2560), top + CScorePage::kTitleHeight + 100);
    EXPECT_EQ(s.At(s.vertical, 2816), top + CScorePage::kTitleHeight + CScorePage::kComposerHeight);
    // On the inner row: the system's top marker, on the outer row, may stand at the same place.
    EXPECT_EQ(s.vertical.FindMarker(2816)->side, 0);

    ExpectOneStep(
        s, kChangePosition, [&] { s.editor->MoveRulerMarker(2560, top + CScorePage::kTitleHeight + 900); },
        [&] { EXPECT_EQ(part->GetParam(CPart::ParamTitleOffset), 900); });
    // Back to the page as it was, with an empty history.
    ASSERT_EQ(s.history.Undo(), 1);
    s.history.DiscardRedo();
    s.score->Relayout(nullptr);
    ExpectOneStep(
        s, kChangePosition,
        [&] {
            s.editor->MoveRulerMarker(2816,
                                      top + CScorePage::kTitleHeight + CScorePage::kComposerHeight - 200);
        },
        [&] {
            EXPECT_EQ(part->GetParam(CPart::ParamComposerOffset), -200);
            EXPECT_EQ(part->GetParam(CPart::ParamTitleOffset), 100);
        });
    // The marker comes back where it was dropped.
    s.editor->FillRulers(s.vertical, s.horizontal);
    EXPECT_EQ(s.At(s.vertical, 2816), top + CScorePage::kTitleHeight + CScorePage::kComposerHeight - 200);
}

// ---- The view's rulers

class CViewPreferences : public IPropertiesOwner {
public:
    CViewPreferences() { RegisterProgramSettings(*this); }
};

struct RulerViewFixture : ::testing::Test {
    FixtureScore fixture;
    CQuillora4Doc document;
    CViewPreferences preferences;
    std::unique_ptr<CQuillora4View> view;

    void SetUp() override {
        document.SetScore(std::move(fixture.score));
        document.GetIdCounter()->store(fixture.counter.load());
        document.GetScore()->Relayout(nullptr);
        view = std::make_unique<CQuillora4View>();
        view->SetPreferenceSource(&preferences);
        view->SetProgramSettings(&preferences);
        view->resize(900, 700);
        view->SetDocument(&document);
        view->OnInitialUpdate();
        ASSERT_NE(view->GetEditor(), nullptr);
    }
    void TearDown() override { view.reset(); }

    void Send(QEvent::Type type, QPoint point, Qt::MouseButtons buttons) {
        QMouseEvent event(type, point, view->mapToGlobal(point),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
};

TEST_F(RulerViewFixture, TheRulersShowThePageAndTheMarkersInTheirBands) {
    const CViewRuler& horizontal = view->GetHorizontalRuler();
    const CViewRuler& vertical = view->GetVerticalRuler();
    ASSERT_NE(horizontal.FindMarker(256), nullptr);
    ASSERT_NE(horizontal.FindMarker(512), nullptr);
    ASSERT_NE(vertical.FindMarker(1024), nullptr);
    for (int32_t staff : {0, 1}) {
        EXPECT_NE(vertical.FindMarker(1280 + staff), nullptr);
        EXPECT_NE(vertical.FindMarker(1536 + staff), nullptr);
    }
    // Inches by default: one unit is the zoom × 9144 / 100 pixels.
    EXPECT_DOUBLE_EQ(view->GetRulerUnit(), view->GetZoom() * 91.44);

    view->OnDraw();
    const QImage& buffer = view->GetBackBuffer();
    ASSERT_FALSE(buffer.isNull());
    // The page's white band in both rulers, just inside the page's corner.
    int32_t x = 0, y = 0;
    view->GetPageOrigin(true, x, y);
    int32_t scrollX = 0, scrollY = 0;
    view->GetScrollPosition(scrollX, scrollY);
    x -= scrollX;
    y -= scrollY;
    EXPECT_EQ(buffer.pixel(CRulerBar::kThickness + x + 3, 16), qRgb(255, 255, 255));
    EXPECT_EQ(buffer.pixel(16, CRulerBar::kThickness + y + 3), qRgb(255, 255, 255));
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/score-view-rulers.png";
    EXPECT_TRUE(buffer.save(QString::fromStdString(path)));
    std::printf("score view with rulers: %s\n", path.c_str());
}

TEST_F(RulerViewFixture, DraggingTheSystemMarkerMovesTheSystemInOneStep) {
    CViewRuler& vertical = view->GetVerticalRuler();
    const int32_t before = vertical.FindMarker(1024)->position;
    const QPoint press(5, CRulerBar::kThickness + vertical.MarkerPixel(before));
    Send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    ASSERT_EQ(vertical.GetDraggedId(), 1024);
    Send(QEvent::MouseMove, press + QPoint(0, 30), Qt::LeftButton);
    const int32_t moved = vertical.FindMarker(1024)->position;
    EXPECT_GT(moved, before);
    Send(QEvent::MouseButtonRelease, press + QPoint(0, 30), Qt::NoButton);
    EXPECT_FALSE(vertical.IsDragging());
    ASSERT_EQ(document.GetHistory().CountUndoable(), 1);
    EXPECT_EQ(document.GetHistory().GetCurrent()->GetLabel(), kChangePosition);
    CSystemLine* line = view->GetEditor()->GetCurrentSystemLine();
    EXPECT_EQ(line->GetTopOffset(), moved - line->GetTop());
    // A press in the band away from every marker changes nothing.
    Send(QEvent::MouseButtonPress, QPoint(5, 690), Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, QPoint(5, 690), Qt::NoButton);
    EXPECT_EQ(document.GetHistory().CountUndoable(), 1);
}

TEST_F(RulerViewFixture, TheArrowShowsOverTheRulerBandsAndTheToolsCursorOverTheScore) {
    CPaletteManager palette;
    view->GetEditor()->SetPalette(&palette);
    palette.SetToolMode(CPaletteManager::ModeHand);
    view->RefreshCursor();
    // Before the pointer has been over the view its last position says nothing: the tool's cursor.
    EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor);
    struct Case {
        QPoint point;
        Qt::CursorShape shape;
    } cases[] = {{{5, 300}, Qt::ArrowCursor},
                 {{300, 5}, Qt::ArrowCursor},
                 {{5, 5}, Qt::ArrowCursor},
                 {{300, 300}, Qt::BitmapCursor},
                 {{CRulerBar::kThickness, CRulerBar::kThickness}, Qt::BitmapCursor},
                 {{CRulerBar::kThickness - 1, 300}, Qt::ArrowCursor}};
    for (const Case& c : cases) {
        Send(QEvent::MouseMove, c.point, Qt::NoButton);
        EXPECT_EQ(view->cursor().shape(), c.shape) << c.point.x() << "," << c.point.y();
    }
    // A tool chosen while the pointer rests on a ruler keeps the arrow there.
    palette.SetToolMode(CPaletteManager::ModePasteReplace);
    view->RefreshCursor();
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    // Leaving the view forgets the place: the tool's cursor is what the next entry starts from.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    view->RefreshCursor();
    EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor);
    view->GetEditor()->SetPalette(nullptr);
}

// The dark pixels of a ruler band in a picture, away from the band's markers: what its scale draws. The band
// starts at the view's corner in the picture; along the band the corner box is left out.
int ScalePixels(const QImage& picture, QPoint corner, const CRulerBar& ruler, int32_t length) {
    int count = 0;
    for (int32_t along = CRulerBar::kThickness; along < length; ++along) {
        bool nearMarker = false;
        for (const SRulerMarker& marker : ruler.GetMarkers())
            nearMarker = nearMarker ||
                         std::abs(CRulerBar::kThickness + ruler.MarkerPixel(marker.position) - along) <= 7;
        if (nearMarker)
            continue;
        for (int32_t across = 2; across < CRulerBar::kThickness - 2; ++across) {
            const QPoint at = corner + (ruler.IsVertical() ? QPoint(across, along) : QPoint(along, across));
            if (picture.valid(at) && qGray(picture.pixel(at)) < 80)
                ++count;
        }
    }
    return count;
}

// The program's own arrangement: the view in a score window frame of the main window's document area. Both
// bands show their scale in the picture of the whole window, as the user sees them.
TEST(RulersInTheWindow, BothBandsShowTheirScaleInTheMainWindow) {
    FixtureScore fixture;
    CQuillora4Doc document;
    document.SetScore(std::move(fixture.score));
    document.GetIdCounter()->store(fixture.counter.load());
    document.GetScore()->Relayout(nullptr);
    CViewPreferences preferences;
    CPaletteManager palette;
    CMainFrame frame;
    frame.resize(1200, 900);
    frame.show();
    CZudFrame* zud = nullptr;
    CQuillora4View* view = OpenScoreWindow(frame, document, preferences, &palette, &zud);
    ASSERT_NE(view, nullptr);
    zud->resize(900, 700);
    QTest::qWait(50);
    const QImage picture = frame.grab().toImage();
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/score-window-rulers.png";
    EXPECT_TRUE(picture.save(QString::fromStdString(path)));
    std::printf("score window with rulers: %s\n", path.c_str());

    const QPoint corner = view->mapTo(&frame, QPoint(0, 0));
    const int horizontal = ScalePixels(picture, corner, view->GetHorizontalRuler(), view->GetClientWidth());
    const int vertical = ScalePixels(picture, corner, view->GetVerticalRuler(), view->GetClientHeight());
    EXPECT_GT(horizontal, 20);
    EXPECT_GT(vertical, 20);
}

} // namespace
