// The page margins dialog: lengths in the display unit, paper and orientation, spin steps, the margin lines
// dragged on the thumbnail, and the dialog answered by script.

#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "score/layout/PageTemplate.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/PageTemplateSettings.h"

namespace {

using M = CPageMarginsModel;

CPageTemplate LetterPortrait() {
    CPageTemplate t;
    t.paperKind = CPageTemplate::kPaperLetter;
    t.orientation = CPageTemplate::kPortrait;
    t.name = "Letter page";
    return t;
}

// The program settings with lengths in centimetres (setting 48 = 1) or inches.
struct SUnits {
    explicit SUnits(int metric) {
        settings.CreatePreferenceSet(false);
        settings.AddInt(CPageTemplate::kSettingMetricUnits, false, metric);
    }
    IPropertiesOwner settings;
};

// Answers the dialog with the actions and button given; message boxes are answered OK and recorded.
class CScriptedUser : public IUiAnswerer {
public:
    CScriptedUser(std::vector<std::string> paths, int button = 1)
        : m_paths(std::move(paths)), m_button(button) {
        SetUiAnswerer(this);
    }
    ~CScriptedUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            return answer;
        }
        answer.button = m_button;
        answer.paths = m_paths;
        return answer;
    }
    std::vector<SUiQuestion> questions;
    std::vector<std::string> messages;

private:
    std::vector<std::string> m_paths;
    int m_button;
};

} // namespace

TEST(PageMarginsModel, ShowsLengthsInTheDisplayUnit) {
    struct SCase {
        bool metric;
        int32_t units;
        const char* text;
        int32_t position;
    };
    // 4572 units are 1.27 cm or half an inch; the spin counts rounded tenths.
    const SCase cases[] = {
        {true, 4572, "1.3", 13}, {false, 4572, "0.5", 5}, {true, 0, "0.0", 0}, {false, 13716, "1.5", 15}};
    for (const SCase& c : cases) {
        M model(c.metric);
        CPageTemplate t = LetterPortrait();
        t.topMargin = c.units;
        model.Open(t);
        EXPECT_EQ(model.GetText(M::Top), c.text) << c.units;
        EXPECT_EQ(model.GetSpinPosition(M::Top), c.position) << c.units;
    }
    M metric(true);
    metric.Open(LetterPortrait());
    EXPECT_EQ(metric.GetSpinMin(M::Width), 100);
    EXPECT_EQ(metric.GetSpinMax(M::Height), 400);
    EXPECT_EQ(metric.GetSpinMax(M::Left), 400);
    M inches(false);
    EXPECT_EQ(inches.GetSpinMin(M::Width), 40);
    EXPECT_EQ(inches.GetSpinMax(M::Width), 160);
    EXPECT_EQ(inches.GetSpinMin(M::Right), 0);
}

TEST(PageMarginsModel, PaperAndOrientation) {
    M model;
    model.Open(LetterPortrait());
    EXPECT_FALSE(model.IsSizeEnabled());
    model.ChooseOrientation(CPageTemplate::kLandscape);
    EXPECT_EQ(model.GetTemplate().width, 100584);
    EXPECT_EQ(model.GetTemplate().height, 77724);
    EXPECT_EQ(model.GetText(M::Width), "11.0");
    model.ChooseOrientation(CPageTemplate::kPortrait);
    EXPECT_EQ(model.GetTemplate().width, 77724);
    EXPECT_EQ(model.GetTemplate().height, 100584);

    model.ChoosePaper(CPageTemplate::kPaperCustom);
    EXPECT_TRUE(model.IsSizeEnabled());
    EXPECT_EQ(model.GetTemplate().width, 77724);
    model.ChoosePaper(CPageTemplate::kPaperA4);
    EXPECT_FALSE(model.IsSizeEnabled());
    EXPECT_EQ(model.GetTemplate().width, 75600);
    EXPECT_EQ(model.GetTemplate().height, 106920);
    EXPECT_EQ(model.GetPaperIndex(), 1);

    // Legal chosen in landscape comes turned.
    model.ChooseOrientation(CPageTemplate::kLandscape);
    model.ChoosePaper(CPageTemplate::kPaperLegal);
    EXPECT_EQ(model.GetTemplate().width, 128016);
    EXPECT_EQ(model.GetTemplate().height, 77724);

    // A template whose paper or orientation is not set shows no row; out-of-range choices change nothing.
    CPageTemplate unset;
    model.Open(unset);
    EXPECT_EQ(model.GetPaperIndex(), -1);
    EXPECT_EQ(model.GetOrientationIndex(), -1);
    model.ChoosePaper(7);
    model.ChooseOrientation(-1);
    EXPECT_EQ(model.GetTemplate(), unset);
}

TEST(PageMarginsModel, TypingAndSpinSteps) {
    M model;
    model.Open(LetterPortrait());
    model.TypeText(M::Top, "2.5");
    EXPECT_EQ(model.GetTemplate().topMargin, 22860);
    EXPECT_EQ(model.GetSpinPosition(M::Top), 25);
    // Typed numbers stay within the spin's range; a text that is no number changes nothing.
    model.TypeText(M::Left, "99");
    EXPECT_EQ(model.GetTemplate().leftMargin, 146304);
    EXPECT_EQ(model.GetText(M::Left), "99");
    model.TypeText(M::Right, "-1");
    EXPECT_EQ(model.GetTemplate().rightMargin, 0);
    model.TypeText(M::Bottom, "abc");
    EXPECT_EQ(model.GetTemplate().bottomMargin, 4572);
    // Width and height are not typed into unless the paper is custom.
    model.TypeText(M::Width, "5");
    EXPECT_EQ(model.GetTemplate().width, 77724);
    EXPECT_EQ(model.GetText(M::Width), "8.5");

    // A step inside the range moves the spin and the length by a tenth; past either end it does nothing.
    model.TypeText(M::Bottom, "0.5");
    EXPECT_TRUE(model.Step(M::Bottom, 1));
    EXPECT_EQ(model.GetText(M::Bottom), "0.6");
    EXPECT_EQ(model.GetTemplate().bottomMargin, 5486);
    EXPECT_FALSE(model.Step(M::Right, -1));
    EXPECT_EQ(model.GetTemplate().rightMargin, 0);
    EXPECT_EQ(model.GetText(M::Right), "0.0");
    EXPECT_FALSE(model.Step(M::Left, 1));
    EXPECT_EQ(model.GetSpinPosition(M::Left), 160);
    EXPECT_FALSE(model.Step(M::Width, 1)); // disabled for Letter
    model.ChoosePaper(CPageTemplate::kPaperCustom);
    model.TypeText(M::Width, "4");
    EXPECT_FALSE(model.Step(M::Width, -1));
    EXPECT_EQ(model.GetTemplate().width, 36576);
    EXPECT_TRUE(model.Step(M::Width, 1));
    EXPECT_EQ(model.GetTemplate().width, 37490);
}

TEST(PageMarginsModel, OkTakesTheNameAndKeepsExactLengths) {
    M model(true);
    CPageTemplate a4 = LetterPortrait();
    a4.paperKind = CPageTemplate::kPaperA4;
    a4.width = CPageTemplate::kA4Width;
    a4.height = CPageTemplate::kA4Height;
    a4.name = "  Wide margins  ";
    model.Open(a4);
    EXPECT_EQ(model.GetNameText(), "Wide margins");
    model.SetNameText("Narrow");
    EXPECT_FALSE(model.Accept());
    // The texts show tenths ("21.0" cm for 75600), but the exact lengths are kept.
    EXPECT_EQ(model.GetTemplate().width, 75600);
    EXPECT_EQ(model.GetTemplate().height, 106920);
    EXPECT_EQ(model.GetTemplate().topMargin, a4.topMargin);
    EXPECT_EQ(model.GetTemplate().name, "Narrow");

    model.TypeText(M::Top, "");
    EXPECT_EQ(model.Accept(), M::Top);
    model.TypeText(M::Top, " 1,5");
    EXPECT_EQ(model.Accept(), M::Top);
    model.TypeText(M::Top, " 1.5 ");
    EXPECT_FALSE(model.Accept());
    EXPECT_EQ(model.GetTemplate().topMargin, 5400);
}

TEST(PageMarginsModel, DraggingMarginLines) {
    M model;
    model.Open(LetterPortrait());
    const int32_t m = CPageTemplate::kDefaultMargin;
    const double w = 77724, h = 100584;
    struct SCase {
        double x, y;
        int32_t flags;
        M::ECursor cursor;
    };
    const SCase cases[] = {
        {m, m, M::DragTop | M::DragLeft, M::CursorDiagonalNwSe},
        {w - m, h - m, M::DragBottom | M::DragRight, M::CursorDiagonalNwSe},
        {w - m, m, M::DragTop | M::DragRight, M::CursorDiagonalNeSw},
        {m, h - m, M::DragBottom | M::DragLeft, M::CursorDiagonalNeSw},
        {w / 2, m, M::DragTop, M::CursorVertical},
        {w / 2, h - m, M::DragBottom, M::CursorVertical},
        {m, h / 2, M::DragLeft, M::CursorHorizontal},
        {w - m, h / 2, M::DragRight, M::CursorHorizontal},
        {w / 2, h / 2, 0, M::CursorArrow},
        // Tolerance is an eighth of the width beyond the lines' ends.
        {m - w / 8 - 1, h / 2, 0, M::CursorArrow},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(model.HitTest(c.x, c.y), c.flags) << c.x << "," << c.y;
        EXPECT_EQ(M::CursorFor(c.flags), c.cursor) << c.flags;
    }

    // The top-left corner moves two margins; their texts and spins follow.
    model.Drag(M::DragTop | M::DragLeft, 9144, 18288);
    EXPECT_EQ(model.GetTemplate().leftMargin, 9144);
    EXPECT_EQ(model.GetTemplate().topMargin, 18288);
    EXPECT_EQ(model.GetTemplate().rightMargin, m);
    EXPECT_EQ(model.GetText(M::Top), "2.0");
    EXPECT_EQ(model.GetSpinPosition(M::Left), 10);
    model.Drag(M::DragBottom | M::DragRight, w - 1000, h - 2000);
    EXPECT_EQ(model.GetTemplate().rightMargin, 1000);
    EXPECT_EQ(model.GetTemplate().bottomMargin, 2000);
    // Dragged off the page, a margin stops at the page's edge.
    model.Drag(M::DragTop | M::DragLeft, -500, h + 500);
    EXPECT_EQ(model.GetTemplate().leftMargin, 0);
    EXPECT_EQ(model.GetTemplate().topMargin, 100584);
}

TEST(PagePreviewWnd, PageRectangleAndDrawing) {
    QRectF page;
    EXPECT_DOUBLE_EQ(ComputePreviewPageRect(QRectF(0, 0, 200, 200), 100, 200, page), 0.95);
    EXPECT_EQ(page, QRectF(52.5, 5, 95, 190));
    EXPECT_EQ(ComputePreviewPageRect(QRectF(0, 0, 200, 200), 0, 200, page), 0.0);

    CPagePreviewWnd preview;
    preview.resize(200, 200);
    // A page 100000 units high: 1.9 pixels per thousand units, 100000 x 100000 placed at (5, 5).
    preview.SetPage(100000, 100000, 10000, 20000, 30000, 40000, true);
    const QPointF point = preview.ClientToPage(QPointF(5 + 19, 5 + 38));
    EXPECT_NEAR(point.x(), 10000, 1);
    EXPECT_NEAR(point.y(), 20000, 1);
    const QImage image = preview.Render();
    const QColor line = preview.palette().color(QPalette::Dark);
    EXPECT_EQ(image.pixelColor(5 + 19, 100), line); // left margin line
    EXPECT_EQ(image.pixelColor(100, 5 + 38), line); // top margin line
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(1, 1), preview.palette().color(QPalette::Button));
    EXPECT_EQ(image.pixelColor(197, 197), line); // the shadow
}

TEST(PageTemplateSettings, DraggingTheCornerWithTheMouse) {
    SUnits units(0);
    CPageTemplateSettings dialog(nullptr, &units.settings);
    dialog.SetTemplate(LetterPortrait());
    dialog.resize(dialog.sizeHint());
    dialog.show();
    CPagePreviewWnd* preview = dialog.GetPreview();
    QRectF page;
    const double scale = preview->PageRect(QRectF(preview->rect()), page);
    ASSERT_GT(scale, 0);
    const auto client = [&](double x, double y) {
        return (page.topLeft() + QPointF(x, y) * scale).toPoint();
    };
    const int32_t m = CPageTemplate::kDefaultMargin;
    QTest::mouseMove(preview, client(m, m));
    EXPECT_EQ(preview->cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mousePress(preview, Qt::LeftButton, {}, client(m, m));
    QMouseEvent move(QEvent::MouseMove, client(2 * m, 3 * m), preview->mapToGlobal(client(2 * m, 3 * m)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(preview, &move);
    QTest::mouseRelease(preview, Qt::LeftButton, {}, client(2 * m, 3 * m));
    // A pixel of the thumbnail is about 500 units.
    EXPECT_NEAR(dialog.GetModel().GetTemplate().leftMargin, 2 * m, 1.0 / scale);
    EXPECT_NEAR(dialog.GetModel().GetTemplate().topMargin, 3 * m, 1.0 / scale);
    EXPECT_EQ(dialog.GetModel().GetTemplate().rightMargin, m);
    EXPECT_EQ(dialog.GetEdit(M::Top)->text().toStdString(), dialog.GetModel().GetText(M::Top));
}

TEST(PageTemplateSettings, AnsweredByScript) {
    SUnits metric(1);
    {
        // The width is not typed into: it is disabled for Letter paper.
        CScriptedUser user({"Orientation=Landscape", "Top=2", "Page Width=50", "Name=Wide"});
        CPageTemplate t = LetterPortrait();
        ASSERT_TRUE(RunPageTemplateSettings(t, &metric.settings));
        ASSERT_EQ(user.questions.size(), 1u);
        EXPECT_EQ(user.questions[0].caption, "Page Margins");
        EXPECT_EQ(user.questions[0].text, "Letter page");
        EXPECT_EQ(t.width, 100584);
        EXPECT_EQ(t.height, 77724);
        EXPECT_EQ(t.topMargin, 7200);
        EXPECT_EQ(t.name, "Wide");
    }
    {
        // Cancel leaves the template as it was.
        CScriptedUser user({"Top=2"}, 2);
        CPageTemplate t = LetterPortrait();
        EXPECT_FALSE(RunPageTemplateSettings(t, &metric.settings));
        EXPECT_EQ(t, LetterPortrait());
    }
    {
        // A text that is no number is refused with a message, and the scripted dialog ends cancelled.
        CScriptedUser user({"Bottom=two"});
        CPageTemplate t = LetterPortrait();
        EXPECT_FALSE(RunPageTemplateSettings(t, &metric.settings));
        ASSERT_EQ(user.messages.size(), 1u);
        EXPECT_EQ(user.messages[0], "Please enter a number.");
        EXPECT_EQ(t, LetterPortrait());
    }

    // The dialog as a user sees it, in centimetres, with a custom page.
    CPageTemplateSettings dialog(nullptr, &metric.settings);
    CPageTemplate custom = LetterPortrait();
    custom.paperKind = CPageTemplate::kPaperCustom;
    custom.topMargin = 4572;
    dialog.SetTemplate(custom);
    EXPECT_EQ(dialog.GetEdit(M::Top)->text(), "1.3");
    EXPECT_TRUE(dialog.GetEdit(M::Width)->isEnabled());
    dialog.adjustSize();
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/page-margins.png";
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path)));
    std::printf("page margins dialog: %s\n", path.c_str());
}
