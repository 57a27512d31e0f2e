/*
 * Draws glyphs, text and whole score pages through the Qt drawing context into images and a PDF,
 * then judges the result by the pixels left behind. A global environment supplies the Qt
 * application and loads the music font once; tests that begin with the font macro skip themselves
 * when that load failed. The glyph tests draw on a blank white image and reduce it to the bounding
 * box of its ink, which is compared with positions counted in staff spaces. The page tests take
 * their expected positions from the painter's own page records or from a recording context given
 * the same drawing. Pictures meant for a person to look at are written to the output directory
 * along the way.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/LogFont.h"
#include "platform/RecordingDrawContext.h"
#include "platform/qt/QtDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/MusicFontCache.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/model/PropertiesOwner.h"
#include "tests/score/layout/ChordSymbolsFixture.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/layout/SmallScorePage.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

namespace {

namespace fs = std::filesystem;

// Both paths come from macros that the build must define. The font may be absent at run time,
// which the environment checks before loading it.
const fs::path kMusicFont = QUILLORA_MUSIC_FONT;
const fs::path kOutputDir = QUILLORA_TEST_OUTPUT_DIR;

// One offscreen application for the suite, with the music font loaded as the program loads it at start-up.
class QtEnvironment : public ::testing::Environment {
public:
    // Runs once before the first test, so the font id is settled before a test reads it.
    void SetUp() override {
        // The suite's main makes the application object; a run without it makes its own.
        if (!QCoreApplication::instance()) {
            // Qt reads this variable while the application object is built, so it has to be set
            // first. It lets the suite run on a machine without a display.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            // QGuiApplication keeps a reference to argc and the argv pointer for its whole life.
            // Statics outlive this function, where plain locals would leave the application with
            // dangling references.
            static int argc = 1;
            static char name[] = "platform_qt_tests";
            static char* argv[] = {name, nullptr};
            m_app = std::make_unique<QGuiApplication>(argc, argv);
        }
        // Loading needs the application object made above. A missing file leaves the id at -1, and
        // Qt also returns -1 for a font it cannot load, so both cases lead to the same skip.
        if (fs::exists(kMusicFont))
            s_fontId = QFontDatabase::addApplicationFont(QString::fromStdString(kMusicFont.string()));
    }
    // Destroys the application if SetUp made one. When main made it the pointer is null and
    // nothing happens.
    void TearDown() override { m_app.reset(); }
    static int s_fontId;

private:
    std::unique_ptr<QGuiApplication> m_app;
};
// Negative means that no font is loaded; Qt numbers loaded fonts from 0.
int QtEnvironment::s_fontId = -1;
// The registration runs during static initialisation, ahead of main. GoogleTest takes ownership of
// the environment and deletes it, so the pointer kept here must not be deleted.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body;
// inside a helper it would leave the helper and let the test carry on. The caller's semicolon ends
// the statement.
#define REQUIRE_MUSIC_FONT()                                                                                 \
    if (QtEnvironment::s_fontId < 0)                                                                         \
    GTEST_SKIP() << "the music font was not built (run scripts/setup)"

// Bounding box in image pixels with all four edges inclusive, so ink in columns 3 to 7 has a width
// of 7 - 3 + 1 = 5. The default box is empty.
struct InkBox {
    int left = 0;
    int top = 0;
    int right = -1; // inclusive
    int bottom = -1;
    // Check this before using the other figures: the box of a blank image 400 wide has left 400
    // and right -1, which would give a width of -400.
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    double centreY() const { return (top + bottom) / 2.0; }
};

// The box of every pixel that is not white, optionally limited to rows [fromRow, toRow).
InkBox FindInk(const QImage& image, int fromRow = 0, int toRow = -1) {
    // Starts inside out, with left and top past the far edges and right and bottom at -1. The
    // first inked pixel then sets all four through min and max, and a blank image stays empty.
    InkBox box{image.width(), image.height(), -1, -1};
    // A negative toRow stands for the bottom of the image.
    if (toRow < 0)
        toRow = image.height();
    for (int y = std::max(0, fromRow); y < std::min(toRow, image.height()); ++y) {
        // Reading a scan line as QRgb relies on 32 bits per pixel, which WhiteImage provides
        // through Format_RGB32.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the top byte, which holds no colour. Anything short of pure white
            // counts, so the faint edge pixels of smoothed glyphs widen the box.
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

QImage WhiteImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels; without the fill FindInk could take leftover memory
    // for ink.
    image.fill(Qt::white);
    return image;
}

// Draws through the font cache on an image at staff space s and returns the image.
QImage DrawWithCache(int32_t s, const std::function<void(CMusicFontCache&)>& draw) {
    QImage image = WhiteImage(400, 400);
    QPainter painter(&image);
    CQtDrawContext dc(painter, false);
    CMusicFontCache cache;
    // The cache has to be prepared for this context and staff space before the callback draws with
    // it. Being declared last, it is also destroyed before the context and the painter.
    cache.Prepare(&dc, s, s, 100.0);
    draw(cache);
    return image;
}

TEST(MusicFont, LoadsAsVelmor11AndEveryDrawnCodeHasInk) {
    REQUIRE_MUSIC_FONT();
    const QStringList families = QFontDatabase::applicationFontFamilies(QtEnvironment::s_fontId);
    // Exactly one family is expected, so a font file that brought a second name would fail here.
    ASSERT_EQ(families, QStringList{QStringLiteral("Velmor11")});
    QFont font(QStringLiteral("Velmor11"));
    font.setPixelSize(100);
    // QRawFont shows the font Qt really resolved. Comparing its family name catches a silent
    // substitution, which would make the glyph checks below examine another font.
    QRawFont raw = QRawFont::fromFont(font);
    ASSERT_EQ(raw.familyName(), QStringLiteral("Velmor11"));
    // Entries no operation selects stay empty.
    auto unused = [](int entry) {
        // Leaves out entry 30, the eight entries 59 to 66 and the eleven entries 77 to 87: 20 in
        // all, so 124 of the 144 table entries are tested.
        return entry == 30 || (entry >= 59 && entry <= 66) || (entry >= 77 && entry <= 87);
    };
    std::vector<uint8_t> codes;
    for (int entry = 0; entry < 144; ++entry)
        if (!unused(entry))
            codes.push_back(MusicGlyphCodes[static_cast<size_t>(entry)]);
    // Adds nine codes each from rows 1 and 2 of the tempo mark table, bringing the list to 124 +
    // 18 = 142 codes. Repeated codes do no harm, they are just tested again.
    for (int i = 0; i < 9; ++i) {
        codes.push_back(TempoMarkGlyphs[1][i]);
        codes.push_back(TempoMarkGlyphs[2][i]);
    }
    for (uint8_t code : codes) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(code));
        // The table holds one-byte codes, while the font carries their glyphs at a fixed offset,
        // so the base is added before a lookup.
        const char32_t cp = kMusicFontCodeBase + code;
        ASSERT_TRUE(raw.supportsCharacter(cp));
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&cp, 1));
        ASSERT_EQ(glyphs.size(), 1);
        // A character can be mapped to a glyph without an outline. The path check is what proves
        // that something would be drawn.
        EXPECT_FALSE(raw.pathForGlyph(glyphs[0]).isEmpty());
    }
}

TEST(MusicFont, LicenceShipsBesideTheFont) {
    REQUIRE_MUSIC_FONT();
    std::ifstream in(kMusicFont.parent_path() / "Velmor11-OFL.txt");
    // If the licence file cannot be opened the text stays empty, so both searches below fail and
    // the test reports it.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
    EXPECT_NE(text.find("Liberation"), std::string::npos);
}

// Glyph size and placement at staff space 20 px, measured on the ink.
TEST(MusicFont, GlyphsStandWhereEngravingPutsThem) {
    REQUIRE_MUSIC_FONT();
    // With a space of 20 pixels on a 400 pixel image, the reference point (150, 200) leaves 200
    // pixels, or ten spaces, above and below; the tallest case, the G clef, needs about 4.4 above
    // and 2.6 below.
    const int32_t s = 20;
    const int32_t y = 200;
    const int32_t x = 150;
    {
        QImage image = WhiteImage(10, 10);
        QPainter painter(&image);
        CQtDrawContext dc(painter, false);
        CMusicFontCache cache;
        cache.Prepare(&dc, s, s, 100.0);
        cache.SelectFont(0);
        // At a space of 20 the slot is 128 pixels high, which is 6.4 spaces.
        EXPECT_EQ(cache.GetSlotHeight(0), 128);
    }
    // An expectation left empty is not checked. Positions are absolute image rows growing
    // downwards, so y minus something lies above the reference point. The tolerance covers top,
    // bottom and centre; the height has its own fixed one.
    struct Case {
        const char* what;
        std::function<void(CMusicFontCache&)> draw;
        std::optional<double> top, bottom, centre, height;
        double tolerance;
    };
    const double sp = s;
    // The factors are in staff spaces. For the sharp, top is 200 - 1.4 * 20 = 172 and bottom is
    // 200 + 1.392 * 20 = 227.84. Glyphs that sit evenly about the reference row give a centre and
    // a height instead, as the C clef does with 4.048 * 20 = 80.96 pixels.
    const Case cases[] = {
        {"filled head",
         [&](CMusicFontCache& c) { c.DrawNoteHead(x, y, 0, false, false, 1); },
         {},
         {},
         y,
         sp,
         1.5},
        {"open head",
         [&](CMusicFontCache& c) { c.DrawNoteHead(x, y, 0, false, true, 1); },
         {},
         {},
         y,
         sp,
         1.5},
        {"whole head", [&](CMusicFontCache& c) { c.DrawLongHead(x, y, 2, false); }, {}, {}, y, sp, 1.5},
        {"x head", [&](CMusicFontCache& c) { c.DrawNoteHead(x, y, 1, false, false, 1); }, {}, {}, y, sp, 1.5},
        {"diamond head",
         [&](CMusicFontCache& c) { c.DrawNoteHead(x, y, 2, false, false, 1); },
         {},
         {},
         y,
         sp,
         1.5},
        {"triangle head",
         [&](CMusicFontCache& c) { c.DrawNoteHead(x, y, 3, false, false, 1); },
         {},
         {},
         y,
         sp,
         1.5},
        {"slash head",
         [&](CMusicFontCache& c) { c.DrawNoteHead(x, y, 4, false, false, 1); },
         {},
         {},
         y,
         sp,
         1.5},
        {"square head",
         [&](CMusicFontCache& c) { c.DrawNoteHead(x, y, 5, false, false, 1); },
         {},
         {},
         y,
         sp,
         1.5},
        {"sharp",
         [&](CMusicFontCache& c) { c.DrawAccidental(x, y, 0x80, false); },
         y - 1.4 * sp,
         y + 1.392 * sp,
         {},
         {},
         1.5},
        {"flat",
         [&](CMusicFontCache& c) { c.DrawAccidental(x, y, 0x20, false); },
         y - 1.756 * sp,
         y + 0.7 * sp,
         {},
         {},
         1.5},
        {"natural",
         [&](CMusicFontCache& c) { c.DrawAccidental(x, y, 0x08, false); },
         y - 1.364 * sp,
         y + 1.34 * sp,
         {},
         {},
         1.5},
        {"G clef",
         [&](CMusicFontCache& c) { c.DrawClef(1, false, x, y); },
         y - 4.392 * sp,
         y + 2.632 * sp,
         {},
         {},
         1.5},
        {"F clef",
         [&](CMusicFontCache& c) { c.DrawClef(2, false, x, y); },
         y - 1.048 * sp,
         y + 2.54 * sp,
         {},
         {},
         1.5},
        {"C clef", [&](CMusicFontCache& c) { c.DrawClef(4, false, x, y); }, {}, {}, y, 4.048 * sp, 1.5},
        {"quarter rest", [&](CMusicFontCache& c) { c.DrawRest(x, y, 4); }, {}, {}, y, 3 * sp, 2},
        {"whole rest",
         [&](CMusicFontCache& c) { c.DrawRest(x, y, 2); },
         y - sp - 0.036 * sp,
         {},
         {},
         {},
         1.5},
        {"half rest", [&](CMusicFontCache& c) { c.DrawRest(x, y, 3); }, {}, y + 0.008 * sp, {}, {}, 1.5},
        {"up flag",
         [&](CMusicFontCache& c) { c.DrawFlags(x, y, 1, false); },
         y - 0.035 * sp,
         {},
         {},
         {},
         1.5},
        {"down flag",
         [&](CMusicFontCache& c) { c.DrawFlags(x, y, 1, true); },
         {},
         y + 0.058 * sp,
         {},
         {},
         1.5},
        {"common time", [&](CMusicFontCache& c) { c.DrawTimeSignature(x, y, 4, 0); }, {}, {}, y, 2 * sp, 1.5},
        {"dot", [&](CMusicFontCache& c) { c.DrawDot(x, y); }, {}, {}, y, 0.4 * sp, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh image for each case keeps the ink of one glyph out of the box of the next.
        const InkBox ink = FindInk(DrawWithCache(s, c.draw));
        // An empty box would turn the figures below into nonsense, so the test stops here.
        ASSERT_FALSE(ink.empty());
        if (c.top) {
            EXPECT_NEAR(ink.top, *c.top, c.tolerance);
        }
        if (c.bottom) {
            // The box's bottom is the last inked row, while the expected value is the edge beneath
            // it, hence the added 1.
            EXPECT_NEAR(ink.bottom + 1, *c.bottom, c.tolerance);
        }
        if (c.centre) {
            // The same 1 enters the centre: ink in rows 190 to 209 gives (190 + 209 + 1) / 2 =
            // 200, where the plain average would be half a pixel high.
            EXPECT_NEAR((ink.top + ink.bottom + 1) / 2.0, *c.centre, c.tolerance);
        }
        if (c.height) {
            EXPECT_NEAR(ink.height(), *c.height, 2);
        }
    }
    // The time signature's numerator fills the two spaces above the middle line, the denominator those below.
    const QImage time = DrawWithCache(s, [&](CMusicFontCache& c) { c.DrawTimeSignature(x, y, 3, 8); });
    // The scan is split at the middle line, so the numerator is searched in rows 0 to 199 and the
    // denominator from row 200 down. The digits should then span 160 to 200 and 200 to 240.
    const InkBox numerator = FindInk(time, 0, y);
    const InkBox denominator = FindInk(time, y, -1);
    EXPECT_NEAR(numerator.top, y - 2 * s, 1.5);
    EXPECT_NEAR(numerator.bottom + 1, y, 1.5);
    EXPECT_NEAR(denominator.top, y, 1.5);
    EXPECT_NEAR(denominator.bottom + 1, y + 2 * s, 1.5);
    // Centre-aligned glyphs are centred on x.
    const InkBox sharp =
        FindInk(DrawWithCache(s, [&](CMusicFontCache& c) { c.DrawAccidental(x, y, 0x80, false); }));
    EXPECT_NEAR((sharp.left + sharp.right + 1) / 2.0, x, 1.5);
}

// Every entry of the glyph table and the metronome notes in a grid, each on a five-line staff fragment with
// its baseline on the middle line, written as glyph-table.png for a person to look at.
TEST(MusicFont, GlyphTablePicture) {
    REQUIRE_MUSIC_FONT();
    const int cell = 110;
    const int columns = 12;
    const int32_t s = 12;
    // 146 cells in 12 columns need 146 / 12 + 1 = 13 rows, which makes the picture 1320 by 1430
    // pixels.
    QImage image = WhiteImage(columns * cell, (146 / columns + 1) * cell);
    {
        QPainter painter(&image);
        CQtDrawContext dc(painter, false);
        CMusicFontCache cache;
        cache.Prepare(&dc, s, s, 100.0);
        for (int i = 0; i < 146; ++i) {
            // The cell's origin sits 30 pixels in from its left edge and halfway down. Cell 145
            // falls in column 1 of row 12, so its glyph stands at (140, 1375).
            const int cx = (i % columns) * cell + 30;
            const int cy = (i / columns) * cell + cell / 2;
            dc.SelectBrush(0xC0C0C0);
            // Five lines, two on either side of the baseline, each filled one pixel high and
            // reaching from 20 pixels left of the glyph's origin to 70 right of it.
            for (int line = -2; line <= 2; ++line)
                dc.FillRect({cx - 20, cy + line * s, cx + 70, cy + line * s + 1});
            // The table ends at entry 143. The last two cells take their codes directly, which
            // also keeps the index inside the array.
            const uint8_t code = i < 144 ? MusicGlyphCodes[static_cast<size_t>(i)] : (i == 144 ? 0x3E : 0x40);
            // Selected anew for each cell because the number label below switches to font 14.
            cache.SelectFont(0);
            dc.SetTextAlign(TextAlign::Baseline | TextAlign::Left);
            dc.TextOut(cx, cy, MusicCodesToText(std::string(1, static_cast<char>(code))));
            cache.SelectFont(14);
            // Prints the entry number in the upper left corner of the cell, 43 pixels above the
            // baseline and 25 to the left of the origin.
            dc.TextOut(cx - 25, cy - cell / 2 + 12, Utf8ToCodePoints(std::to_string(i)));
        }
    }
    const fs::path png = kOutputDir / "glyph-table.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    std::printf("glyph table: %s\n", png.c_str());
}

// Reads the big-endian 16-bit value at an offset of a table of a TrueType file.
struct FontTables {
    // All measures are in font design units. Both descents are kept as positive distances below
    // the baseline, so ascent plus descent is the height of the cell.
    int unitsPerEm = 0;
    int ascent = 0;
    int descent = 0;
    bool useTypo = false;
    int typoAscent = 0;
    int typoDescent = 0;
};

// Parses the file by hand so that the expected sizes do not come from Qt, whose metrics are under
// test. Returns nothing when the file is shorter than its header or lacks the head or hhea table.
std::optional<FontTables> ReadFontTables(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // TrueType numbers are big-endian. A read past the end of the data gives 0, and the signed and
    // 32-bit readers inherit this because they are built on it.
    auto u16 = [&](size_t o) { return o + 2 <= b.size() ? (b[o] << 8) | b[o + 1] : 0; };
    auto s16 = [&](size_t o) { return static_cast<int16_t>(u16(o)); };
    auto u32 = [&](size_t o) { return (static_cast<uint32_t>(u16(o)) << 16) | u16(o + 2); };
    if (b.size() < 12)
        return std::nullopt;
    FontTables t;
    const int count = u16(4);
    size_t head = 0, hhea = 0, os2 = 0;
    for (int i = 0; i < count; ++i) {
        // The table directory follows the 12-byte header in records of 16 bytes, so record 2
        // starts at 12 + 32 = 44. A record holds a four-letter tag and, 8 bytes in, the table's
        // offset.
        const size_t rec = 12 + 16 * static_cast<size_t>(i);
        const std::string tag(b.begin() + static_cast<long>(rec), b.begin() + static_cast<long>(rec) + 4);
        const size_t offset = u32(rec + 8);
        if (tag == "head")
            head = offset;
        else if (tag == "hhea")
            hhea = offset;
        else if (tag == "OS/2")
            os2 = offset;
    }
    // Offset 0 is the file header and can never be a table, so 0 serves as the mark for a table
    // not found.
    if (!head || !hhea)
        return std::nullopt;
    t.unitsPerEm = u16(head + 18);
    t.ascent = s16(hhea + 4);
    // The file stores the descent as a negative number below the baseline; the sign is turned
    // here.
    t.descent = -s16(hhea + 6);
    if (os2) {
        // Bit 7 of the selection flags asks for the typographic ascent and descent in place of the
        // hhea ones. Without an OS/2 table the flag stays false and the hhea values are used.
        t.useTypo = (u16(os2 + 62) & 0x80) != 0;
        t.typoAscent = s16(os2 + 68);
        t.typoDescent = -s16(os2 + 70);
    }
    return t;
}

TEST(QtDrawContext, LogFontHeightsMatchEachFontsOwnMetrics) {
    struct Case {
        const char* face;
        fs::path file;
    };
    const Case cases[] = {
        {"Velmor11", kMusicFont},
        {"Times New Roman", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
        {"Arial", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        if (!fs::exists(c.file)) {
            // A missing font counts as a failure rather than a skip, but the remaining faces are
            // still tested.
            ADD_FAILURE() << c.file << " is missing";
            continue;
        }
        const std::optional<FontTables> tables = ReadFontTables(c.file);
        ASSERT_TRUE(tables);
        // Picks the same pair of metrics that the font asks its users to apply; the wrong pair
        // would shift the expected em for fonts where the two differ.
        const int cellUnits =
            tables->useTypo ? tables->typoAscent + tables->typoDescent : tables->ascent + tables->descent;
        for (int32_t h : {40, 128, 300}) {
            tagLogFont description;
            description.SetFaceName(c.face);
            // A positive height asks for the whole cell, ascent plus descent, to be that many
            // pixels tall. A negative one, tried further down, gives the em itself.
            description.height = h;
            const QFont cell = CQtDrawContext::MakeQFont(description);
            // Times New Roman and Arial must resolve to a Liberation family, since the golden
            // values are read from those files. The music font is exempt.
            EXPECT_EQ(QFontInfo(cell).family().toStdString().find("Liberation") != std::string::npos ||
                          std::string(c.face) == "Velmor11",
                      true);
            // Golden: the em in pixels that makes the table's cell h pixels tall.
            const double em = static_cast<double>(h) * tables->unitsPerEm / cellUnits;
            // With 1000 units per em and a cell of 1250 units, a height of 40 would give an em of
            // 40 * 1000 / 1250 = 32. Pixel sizes are whole numbers, so half a pixel covers the
            // rounding.
            EXPECT_NEAR(cell.pixelSize(), em, 0.5) << h;
            QFontMetricsF metrics(cell);
            EXPECT_NEAR(metrics.ascent() + metrics.descent(), h, 2.0) << h;
            description.height = -h;
            EXPECT_EQ(CQtDrawContext::MakeQFont(description).pixelSize(), h);
        }
    }
    tagLogFont unknown;
    unknown.SetFaceName("No Such Face 123");
    // An unknown face together with an absurd height tests two things at once: the fallback family
    // and the upper limit on the pixel size.
    unknown.height = 2000000000;
    const QFont fallback = CQtDrawContext::MakeQFont(unknown);
    EXPECT_EQ(fallback.family(), QStringLiteral("Liberation Sans"));
    EXPECT_LE(fallback.pixelSize(), 0x7FFF);
}

// A family that two foundries provide (a Type 1 and an OpenType copy of its faces, say) is listed as
// "Family [foundry]"; its plain name still draws it rather than the fallback.
TEST(QtDrawContext, AFamilyOfTwoFoundriesIsDrawnByItsPlainName) {
    QString plain;
    for (const QString& family : QFontDatabase::families()) {
        const qsizetype bracket = family.indexOf(QStringLiteral(" ["));
        // The plain name must fit the face name field, or it would be cut short. Liberation Sans
        // is passed over because it is the fallback: finding it would not show that the plain name
        // had worked.
        if (bracket > 0 && bracket < qsizetype(tagLogFont::kFaceNameSize) &&
            !family.startsWith(QStringLiteral("Liberation Sans"))) {
            plain = family.left(bracket);
            break;
        }
    }
    if (plain.isEmpty())
        GTEST_SKIP() << "no font family here comes from two foundries";
    tagLogFont description;
    description.SetFaceName(plain.toStdString());
    description.height = -40;
    // QFontInfo reports the font actually chosen, not the one requested. A prefix is compared
    // because the reported name may still carry the foundry in brackets.
    EXPECT_TRUE(QFontInfo(CQtDrawContext::MakeQFont(description)).family().startsWith(plain))
        << plain.toStdString();
}

TEST(QtDrawContext, XorActsOnImagesOnly) {
    QImage image = WhiteImage(20, 20);
    {
        QPainter painter(&image);
        CQtDrawContext dc(painter, false);
        dc.SelectBrush(0xFFFFFF);
        dc.SetRasterMode(RasterMode::XorPen);
        // White XOR white gives black, so the first fill blackens the square from (0, 0) to (9,
        // 9). The second turns its lower right quarter back to white, while (15, 15) is never
        // touched.
        dc.FillRect({0, 0, 10, 10});
        dc.FillRect({5, 5, 10, 10}); // XOR twice restores white
    }
    EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(image.pixel(7, 7) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(15, 15) & 0xFFFFFF, 0xFFFFFFu);
    // Text is smoothed; XOR text drawn twice still leaves the picture as it was.
    QImage text = WhiteImage(80, 40);
    // The temporary painter ends with this statement, which frees the image for the painters
    // opened below. White digits need this black ground to show up.
    QPainter(&text).fillRect(QRect(0, 0, 40, 40), Qt::black);
    // Opens a painter and a context of its own on every call, so no state carries over and two
    // calls with the same mode draw exactly the same thing.
    auto drawEights = [&text](RasterMode mode) {
        QPainter painter(&text);
        CQtDrawContext dc(painter, false);
        tagLogFont arial;
        arial.SetFaceName("Arial");
        arial.height = 30;
        dc.SelectFont(dc.CreateFont(arial));
        dc.SetTextColor(0xFFFFFF);
        dc.SetRasterMode(mode);
        dc.TextOut(5, 30, U"88");
    };
    drawEights(RasterMode::CopyPen);
    int greys = 0;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x)
            greys += qGray(text.pixel(x, y)) > 0 && qGray(text.pixel(x, y)) < 255 ? 1 : 0;
    // Grey pixels prove that the text is smoothed. Without them the XOR check below would cover
    // nothing but pure black and white.
    EXPECT_GT(greys, 0);
    const QImage before = text.copy();
    drawEights(RasterMode::XorPen);
    // The first XOR pass must change the picture; otherwise the final comparison would also pass
    // if nothing were drawn at all.
    EXPECT_NE(text, before);
    drawEights(RasterMode::XorPen);
    EXPECT_EQ(text, before);
    // Filled rectangles exclude their right and bottom edges.
    QImage edges = WhiteImage(20, 20);
    {
        QPainter painter(&edges);
        CQtDrawContext dc(painter, false);
        dc.SelectBrush(0);
        // Covers columns 2 to 4 and rows 2 to 5, one short of the given right and bottom edges.
        dc.FillRect({2, 2, 5, 6});
    }
    const InkBox box = FindInk(edges);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.bottom, 5);
    // Thin lines stop before their end point.
    QImage lines = WhiteImage(20, 20);
    {
        QPainter painter(&lines);
        CQtDrawContext dc(painter, false);
        dc.SelectPen({0, 0, PenStyle::Solid});
        // Inks columns 3 to 7 of row 10 and leaves column 8 white, so lines joined end to end do
        // not paint the shared point twice.
        dc.Line(3, 10, 8, 10);
    }
    const InkBox line = FindInk(lines);
    EXPECT_EQ(line.left, 3);
    EXPECT_EQ(line.right, 7);
    EXPECT_EQ(line.height(), 1);
}

// Takes any paint device, so the image and the PDF go through the same drawing code and differ
// just in the printing flag and the zoom. The painter ends when the function returns, before the
// caller reads or closes the device.
void DrawSmallPage(QPaintDevice& device, bool printing, double zoom) {
    QPainter painter(&device);
    CQtDrawContext dc(painter, printing);
    IPropertiesOwner settings;
    settings.CreatePreferenceSet(false);
    RegisterScoreColourSettings(settings);
    CScorePainter scorePainter;
    SmallScorePage::Draw(scorePainter, dc, settings, zoom);
}

TEST(SmallScorePage, DrawsIntoAPngAndAOnePagePdf) {
    REQUIRE_MUSIC_FONT();
    const double zoom = 2.2;
    // A zoom of 2.2 makes 0.022 pixels of one page unit. With 9144 units to the inch that is about
    // 201 pixels per inch.
    const int width = static_cast<int>(SmallScorePage::kPageWidth * zoom / 100);
    const int height = static_cast<int>(SmallScorePage::kPageHeight * zoom / 100);
    QImage image = WhiteImage(width, height);
    DrawSmallPage(image, false, zoom);
    const fs::path png = kOutputDir / "small-score.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    std::printf("small score page: %s\n", png.c_str());
    // Ink on the first staff's top line.
    CScorePainter probe;
    // The painter that drew the page was local to DrawSmallPage and is gone. Registering the same
    // page at the same zoom in a second one yields the staff positions without drawing.
    SmallScorePage::Register(probe, zoom);
    const PainterStaffRecord& treble = probe.GetPages()[0].staffs[0];
    const InkBox line = FindInk(image, treble.topY, treble.topY + 1);
    ASSERT_FALSE(line.empty());
    // One row of pixels is scanned. Ink spanning more than half the page there points to a staff
    // line rather than a stray glyph.
    EXPECT_GT(line.width(), width / 2);

    const fs::path pdf = kOutputDir / "small-score.pdf";
    {
        // The inner scope matters: the writer completes the file when it is destroyed, and poppler
        // opens that file right after.
        QPdfWriter writer(QString::fromStdString(pdf.string()));
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Has to agree with the 300 in the zoom below. That zoom comes to about 3.18, so an inch
        // of 9144 units takes 291 dots, 97 % of 300.
        writer.setResolution(300);
        // The print zoom: printer dots per inch at 97 % of true size, in page units of 1/9144 inch.
        DrawSmallPage(writer, true, 300 * 0.97 * 100 / 9144);
    }
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdf.string()));
    ASSERT_TRUE(document);
    // A stray page break in the drawing would show up as a second page.
    ASSERT_EQ(document->pages(), 1);
    std::unique_ptr<poppler::page> page(document->create_page(0));
    poppler::page_renderer renderer;
    const poppler::image rendered = renderer.render_page(page.get(), 100, 100);
    ASSERT_TRUE(rendered.is_valid());
    // The staves at 100 dpi: find dark pixels in the upper part of the page.
    int dark = 0;
    for (int y = 0; y < rendered.height() / 3; ++y) {
        // Rows are stepped by the image's own stride, which may exceed four bytes times the width.
        const auto* row =
            reinterpret_cast<const uint8_t*>(rendered.const_data()) + y * rendered.bytes_per_row();
        for (int x = 0; x < rendered.width(); ++x)
            dark += row[4 * x] < 128 ? 1 : 0;
    }
    // A low bar on purpose: it shows that staves reached the PDF, not that they stand in the right
    // place.
    EXPECT_GT(dark, 1000);
}

// The fixture score laid out by pagination and drawn page by page: page 1 goes to layout-page1.png.
TEST(LayoutPage, FirstPageOfTheFixtureScoreDrawsIntoAPng) {
    REQUIRE_MUSIC_FONT();
    FixtureScore fixture;
    const double zoom = 2.2;
    CScorePainter painter;
    painter.SetZoom(zoom);
    // Lays the pages out at the painter's zoom and fills the page records, so the zoom is set
    // before this call. The staff positions checked at the end come from those records.
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    QImage image = WhiteImage(int(CPageTemplate::kLetterWidth * zoom / 100) + 8,
                              int(CPageTemplate::kLetterHeight * zoom / 100) + 8);
    {
        QPainter qp(&image);
        CQtDrawContext dc(qp, false);
        IPropertiesOwner settings;
        settings.CreatePreferenceSet(false);
        RegisterScoreColourSettings(settings);
        painter.SetProgramSettings(&settings);
        painter.Begin(&dc, false, false);
        fixture.score->GetPage(0)->Draw(painter, 0, true);
        painter.End();
    }
    const fs::path png = kOutputDir / "layout-page1.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    std::printf("layout page 1: %s\n", png.c_str());
    // Ink on the first and the last staff's top line, across the usable width.
    const auto& staffs = painter.GetPages()[0].staffs;
    // The front and back staves used below rely on this count, and a change in pagination shows up
    // here first.
    ASSERT_EQ(staffs.size(), 16u);
    for (const PainterStaffRecord* staff : {&staffs.front(), &staffs.back()}) {
        const InkBox line = FindInk(image, staff->topY, staff->topY + 1);
        ASSERT_FALSE(line.empty());
        // Staff lines must cover more than three quarters of the image width, so a system that was
        // cut short fails.
        EXPECT_GT(line.width(), image.width() * 3 / 4);
    }
}

// The fixture with an arpeggio chain across both staves and a guitar chord, drawn on page 1 through the
// recording backend and through Qt into arpeggio-guitar-chord-page1.png: the picture holds ink inside the box
// of every element the recording drew, and none in a band of the page the recording left empty.
TEST(ChordSymbolsPage, ArpeggioAndGuitarChordDrawIntoAPng) {
    REQUIRE_MUSIC_FONT();
    ChordSymbolsFixture fixture;
    const double zoom = 2.2;
    CScorePainter painter;
    painter.SetZoom(zoom);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    QImage image = WhiteImage(int(CPageTemplate::kLetterWidth * zoom / 100) + 8,
                              int(CPageTemplate::kLetterHeight * zoom / 100) + 8);
    // Receives the same page as the image, so the rectangles it records can be used directly as
    // pixel positions in the picture.
    CRecordingDrawContext recording;
    {
        QPainter qp(&image);
        CQtDrawContext dc(qp, false);
        IPropertiesOwner settings;
        settings.CreatePreferenceSet(false);
        RegisterScoreColourSettings(settings);
        painter.SetProgramSettings(&settings);
        painter.Begin(&dc, false, true);
        fixture.score->GetPage(0)->Draw(painter, 0, false);
        painter.End();
        // The second pass reuses the painter with the same zoom, settings and Draw arguments. If
        // one of these differed between the passes, the recorded boxes would no longer match the
        // picture.
        painter.Begin(&recording, false, true);
        fixture.score->GetPage(0)->Draw(painter, 0, false);
        painter.End();
    }
    const fs::path png = kOutputDir / "arpeggio-guitar-chord-page1.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    std::printf("arpeggio and guitar chord page 1: %s\n", png.c_str());

    // Tells whether the box holds any pixel that is not white. All four edges are inclusive here
    // and are clamped to the image, so boxes that reach past the border are allowed.
    auto inkIn = [&image](int left, int top, int right, int bottom) {
        for (int y = std::max(0, top); y <= std::min(bottom, image.height() - 1); ++y)
            for (int x = std::max(0, left); x <= std::min(right, image.width() - 1); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    return true;
        return false;
    };
    // The arpeggio: the wave column between the two boxes' ends.
    const std::u32string wave(1, kMusicFontCodeBase + MusicGlyphCodes[128]);
    const std::vector<DrawCall> segments = recording.TextCalls(wave);
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(segments.empty());
    for (const DrawCall& segment : segments)
        // Each segment is drawn baseline-right at its point: ink left of it and above its baseline.
        EXPECT_TRUE(
            inkIn(segment.rect.left - 20, segment.rect.top - 30, segment.rect.left + 2, segment.rect.top + 2))
            << segment.rect.top;
    // The guitar chord: the name, the grid's nut, the dots and the barre.
    const std::vector<DrawCall> names = recording.TextCalls(U"Am");
    ASSERT_EQ(names.size(), 1u);
    // Looks at a box 12 pixels wide and 10 high that ends at the recorded point, since the name
    // stands above it.
    EXPECT_TRUE(
        inkIn(names[0].rect.left - 6, names[0].rect.top - 10, names[0].rect.left + 6, names[0].rect.top));
    for (const DrawCall& fill : recording.CallsOf(DrawCall::Kind::FillRect)) {
        // The nut: two pixels thick across the six strings.
        if (fill.rect.bottom - fill.rect.top == 2 && fill.rect.right - fill.rect.left > 40) {
            // Fill rectangles exclude their right and bottom edges while inkIn includes them, so 1
            // is taken off both.
            EXPECT_TRUE(inkIn(fill.rect.left, fill.rect.top, fill.rect.right - 1, fill.rect.bottom - 1));
        }
    }
    const std::vector<DrawCall> dots = recording.CallsOf(DrawCall::Kind::Ellipse);
    ASSERT_EQ(dots.size(), 3u);
    for (const DrawCall& dot : dots)
        EXPECT_TRUE(inkIn(dot.rect.left, dot.rect.top, dot.rect.right, dot.rect.bottom));
    const std::vector<DrawCall> barre = recording.CallsOf(DrawCall::Kind::Bezier);
    // Fixes the number of curves on the page, because the barre is picked out by its index as the
    // fifth and last.
    ASSERT_EQ(barre.size(), 5u);
    const DcPoint top = barre[4].points[1];
    // Points 1 and 2 are the inner control points, which a cubic curve is pulled towards without
    // generally touching. With both at one height its crest stays short of them, so the box
    // reaches 6 pixels below that height but just 2 above.
    EXPECT_TRUE(inkIn(top.x - 2, top.y - 2, barre[4].points[2].x + 2, top.y + 6));
    // The recording draws nothing in the right margin: neither does the picture.
    EXPECT_FALSE(inkIn(image.width() - 40, 0, image.width() - 1, image.height() - 1));
}

} // namespace
