// The NIFF import driver: what it refuses before building anything, the units it scales by, what it takes
// from the setup section, how it pairs NIFF staves with staff slots, and how it survives bad input.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/StringTable.h"
#include "score/instruments/InstrumentTable.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/PageTemplate.h"
#include "score/model/ClefChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/exchange/niff/import/NiffImportTestSupport.h"

using niff_import_test::CShownMessages;
using niff_import_test::ImportBytes;
using niff_import_test::MakeFile;
using niff_test::CNiffTestFile;
using niff_test::CNiffTestNode;
using niff_test::TimeSlice;

namespace {

const std::string kUnsupported = "Not supported number of pages/systems/staves/staff lines.";

// A staff LIST of the given size and id (-1: none) whose content is one measure across it, with the chunk
// given (when not empty) at its start.
CNiffTestNode& AddPlainStaff(CNiffTestNode& system, int top, int width, int height, int id,
                             const CNiffTestNode& atStart = CNiffTestNode()) {
    CNiffTestNode& staff = CNiffTestFile::AddStaff(system, 150, top, width, height, id);
    staff.Add(TimeSlice(1, 0, 1, 0, 0));
    if (!atStart.id.empty())
        staff.Add(atStart);
    staff.Add(TimeSlice(1, 1, 1, std::max(width - 1, 0), 0));
    return staff;
}

} // namespace

// Structures the importer does not build are refused with one message, before the score changes at all.
TEST(NiffImportDriver, UnsupportedStructuresAreRefusedBeforeAnyScoreObjectExists) {
    struct SCase {
        const char* what;
        CNiffTestFile file;
    };
    std::vector<SCase> cases;
    cases.push_back({"101 systems on a page", MakeFile(std::vector<std::vector<int>>(101, {-1}))});
    {
        CNiffTestFile file = MakeFile({});
        CNiffTestNode& system = CNiffTestFile::AddSystem(file.data.children.front());
        CNiffTestNode header = CNiffTestNode::Chunk("sthd").AbsPlace(150, 300).Width(2200).Height(36);
        header.TagByte(niff_test::tag::NumStaffLines, 4);
        CNiffTestFile::AddStaff(system, header).Add(TimeSlice(1, 0, 1, 0, 0));
        cases.push_back({"a 4-line staff", file});
    }
    {
        CNiffTestFile file = MakeFile({{-1}});
        file.standardUnits = 0;
        file.absoluteUnits = 300;
        cases.push_back({"standard units 0 with 300 absolute units", file});
    }
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CGridTestDocument document;
        const int instruments = document.score->GetInstrumentTable().GetCount();
        const int32_t ids = document.counter.load();
        CShownMessages messages;
        EXPECT_FALSE(ImportBytes(document, c.file.Bytes()));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, kUnsupported);
        EXPECT_EQ(messages.shown[0].style & MessageBoxStyle::IconMask, MessageBoxStyle::IconAsterisk);
        EXPECT_EQ(document.score->GetPartCount(), 0);
        EXPECT_EQ(document.score->GetInstrumentTable().GetCount(), instruments);
        EXPECT_EQ(document.counter.load(), ids);
    }
}

// The page scale is 9144 page units per inch over the file's units per inch, in integer arithmetic; the
// recognised page template shows it in the page size and the left margin (the staff's left edge).
TEST(NiffImportDriver, PageScaleFollowsTheFilesUnits) {
    struct SCase {
        int standardUnits;
        int absoluteUnits;
        int32_t scale;
    } const cases[] = {
        {1, 300, 30},  // inches: 9144 / 300
        {1, 600, 15},  // finer inches
        {2, 118, 30},  // centimetres: trunc(118 × 2.54) = 299 units per inch
        {3, 1, 127},   // points: 72 units per inch
        {1, 20000, 1}, // more units per inch than page units: at least 1
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.standardUnits) + "/" + std::to_string(c.absoluteUnits));
        CNiffTestFile file = MakeFile({{-1}});
        file.standardUnits = c.standardUnits;
        file.absoluteUnits = c.absoluteUnits;
        CGridTestDocument document;
        CShownMessages messages;
        ASSERT_TRUE(ImportBytes(document, file.Bytes()));
        ASSERT_EQ(document.score->GetPartCount(), 1);
        const std::vector<CPageTemplate>& templates =
            document.score->GetPart(0)->GetPageTemplates().GetPageTemplates();
        ASSERT_FALSE(templates.empty());
        EXPECT_EQ(templates.back().width, 2550 * c.scale);
        EXPECT_EQ(templates.back().height, 3300 * c.scale);
        EXPECT_EQ(templates.back().leftMargin, 150 * c.scale);
        EXPECT_EQ(templates.back().topMargin, 0);
        EXPECT_TRUE(messages.shown.empty());
    }
}

// The part descriptions become instrument entries (names cut to the table's fields), 'INFO' gives title and
// composer, and a font becomes a text style only when no style equals it.
TEST(NiffImportDriver, TakesOverInstrumentsTitleComposerAndNewFonts) {
    CGridTestDocument document;
    CETextStyleMgr& styles = document.score->GetTextStyles();
    ASSERT_GT(styles.GetSize(), 0);
    const tagETextStyle existing = styles.GetAt(0);
    const int styleCount = styles.GetSize();
    const int instrumentCount = document.score->GetInstrumentTable().GetCount();

    CNiffTestFile file = MakeFile({{-1}}, "6b");
    file.AddPart(1, "Contrabass Clarinet in B flat", "Cb. Cl. in Bb", 1, -14);
    file.AddInfo("INAM", "Serenade");
    file.AddInfo("IART", "A. Composer");
    // The same as style 0, then the same but italic.
    const int bold = existing.font.weight == 700 ? 1 : 0;
    const int underline = existing.font.underline ? 4 : 0;
    const int italic = existing.font.italic ? 2 : 0;
    file.AddFont(existing.font.GetFaceName(), -20 * existing.font.height, bold | italic | underline);
    file.AddFont(existing.font.GetFaceName(), -20 * existing.font.height, bold | (italic ^ 2) | underline);

    CShownMessages messages;
    ASSERT_TRUE(ImportBytes(document, file.Bytes()));
    const CInstrumentTable& instruments = document.score->GetInstrumentTable();
    ASSERT_EQ(instruments.GetCount(), instrumentCount + 2);
    EXPECT_EQ(instruments.GetName(instrumentCount), "Flute");
    EXPECT_EQ(instruments.GetAbbreviation(instrumentCount), "Fl.");
    EXPECT_EQ(instruments.GetName(instrumentCount + 1), "Contrabass Clarinet in B ");
    EXPECT_EQ(instruments.GetAbbreviation(instrumentCount + 1), "Cb. Cl. in ");
    EXPECT_EQ(instruments.GetTransposition(instrumentCount + 1), -14);
    EXPECT_EQ(document.score->GetTitle(), "Serenade");
    EXPECT_EQ(document.score->GetComposer(), "A. Composer");

    ASSERT_EQ(styles.GetSize(), styleCount + 1);
    const tagETextStyle& added = styles.GetAt(styleCount);
    EXPECT_EQ(added.GetName(), existing.font.GetFaceName());
    EXPECT_EQ(added.font.GetFaceName(), existing.font.GetFaceName());
    EXPECT_EQ(added.font.height, existing.font.height);
    EXPECT_EQ(added.font.italic != 0, italic == 0);
    EXPECT_EQ(added.font.charSet, 1);
}

// Staves without ids take their index as slot; ids 1, 0 fill slots 1 and 0 in the layout pass, and the
// content pass pairs every NIFF staff with its own slot, so each staff's clef lands in its own row.
TEST(NiffImportDriver, StavesArePairedWithTheirSlots) {
    {
        CGridTestDocument document;
        ASSERT_TRUE(ImportBytes(document, MakeFile({{-1, -1}}).Bytes()));
        const CSystemManager* grid = document.Grid();
        ASSERT_EQ(grid->GetStaffCount(), 2);
        EXPECT_TRUE(grid->GetSystem(0)->GetMeasure(0)->IsVisible());
        EXPECT_TRUE(grid->GetSystem(0)->GetMeasure(1)->IsVisible());
    }
    {
        // Id 3 alone: four staves, only the fourth shown.
        CGridTestDocument document;
        ASSERT_TRUE(ImportBytes(document, MakeFile({{3}}).Bytes()));
        const CSystem* column = document.Grid()->GetSystem(0);
        ASSERT_EQ(column->GetMeasureCount(), 4);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(column->GetMeasure(row)->IsVisible(), row == 3) << row;
    }
    CNiffTestFile file = MakeFile({});
    CNiffTestNode& system = CNiffTestFile::AddSystem(file.data.children.front());
    // Id 1 first: a 48-unit staff with a bass clef; then id 0: a 64-unit staff with a treble clef.
    AddPlainStaff(system, 300, 2200, 48, 1, CNiffTestNode::Chunk("clef").Byte(2).Byte(6).Byte(0));
    AddPlainStaff(system, 500, 2200, 64, 0, CNiffTestNode::Chunk("clef").Byte(1).Byte(2).Byte(0));
    CGridTestDocument document;
    CShownMessages messages;
    ASSERT_TRUE(ImportBytes(document, file.Bytes()));
    const CSystemManager* grid = document.Grid();
    ASSERT_EQ(grid->GetStaffCount(), 2);
    CMeasure* slot0 = grid->GetSystem(0)->GetMeasure(0);
    CMeasure* slot1 = grid->GetSystem(0)->GetMeasure(1);
    // 30 page units per NIFF unit; a quarter of the staff's height.
    EXPECT_EQ(slot0->GetParam(CMeasure::ParamLineSpacing), 63 * 30 / 4);
    EXPECT_EQ(slot1->GetParam(CMeasure::ParamLineSpacing), 47 * 30 / 4);
    ASSERT_NE(slot0->GetStartClef(), nullptr);
    ASSERT_NE(slot1->GetStartClef(), nullptr);
    EXPECT_EQ(slot0->GetStartClef()->GetKind(), 1);
    EXPECT_EQ(slot1->GetStartClef()->GetKind(), 2);
}

// Space above a staff is half the gap to the staff above it (the first staff of the page: its top); space
// below is half the gap to the next staff, the next system's first included (the page's last: to the page's
// bottom edge).
TEST(NiffImportDriver, StaffDistancesComeFromTheNeighboursOnThePage) {
    CGridTestDocument document;
    ASSERT_TRUE(ImportBytes(document, MakeFile({{-1, -1}, {-1}}).Bytes()));
    const CSystemManager* grid = document.Grid();
    ASSERT_EQ(grid->GetSystemCount(), 2);
    // Staves at 300, 500 (first system) and 900 (second), each 47 units from top to bottom, 30 per unit.
    const CMeasure* first = grid->GetSystem(0)->GetMeasure(0);
    const CMeasure* second = grid->GetSystem(0)->GetMeasure(1);
    const CMeasure* third = grid->GetSystem(1)->GetMeasure(0);
    EXPECT_EQ(first->GetParam(CMeasure::ParamDistanceAbove), 300 * 30);
    EXPECT_EQ(first->GetParam(CMeasure::ParamDistanceBelow), (500 - 347) * 30 / 2);
    EXPECT_EQ(second->GetParam(CMeasure::ParamDistanceAbove), (500 - 347) * 30 / 2);
    EXPECT_EQ(second->GetParam(CMeasure::ParamDistanceBelow), (900 - 547) * 30 / 2);
    EXPECT_EQ(third->GetParam(CMeasure::ParamDistanceAbove), (900 - 547) * 30 / 2);
    EXPECT_EQ(third->GetParam(CMeasure::ParamDistanceBelow), 3300 * 30 - 947 * 30 - 1);
    EXPECT_FALSE(grid->GetSystem(1)->GetMeasure(1)->IsVisible());
}

// Bad input: ids outside 0..99 take the staff's index; a page without width and a staff without width or
// height import without a division by zero.
TEST(NiffImportDriver, BadGeometryAndIdsImportSafely) {
    {
        SCOPED_TRACE("staff ids 30000 and -5");
        CNiffTestFile file = MakeFile({{30000, 0xFFFB}});
        CGridTestDocument document;
        CShownMessages messages;
        ASSERT_TRUE(ImportBytes(document, file.Bytes()));
        const CSystemManager* grid = document.Grid();
        ASSERT_EQ(grid->GetStaffCount(), 2);
        EXPECT_TRUE(grid->GetSystem(0)->GetMeasure(0)->IsVisible());
        EXPECT_TRUE(grid->GetSystem(0)->GetMeasure(1)->IsVisible());
    }
    {
        SCOPED_TRACE("a staff of width 0");
        CNiffTestFile file = MakeFile({});
        CNiffTestNode& system = CNiffTestFile::AddSystem(file.data.children.front());
        AddPlainStaff(system, 300, 0, 48, -1, CNiffTestNode::Chunk("clef").Byte(1).Byte(2).Byte(0));
        CGridTestDocument document;
        CShownMessages messages;
        EXPECT_TRUE(ImportBytes(document, file.Bytes()));
        EXPECT_EQ(document.score->GetPartCount(), 1);
    }
    {
        SCOPED_TRACE("a staff of height 0");
        CNiffTestFile file = MakeFile({});
        CNiffTestNode& system = CNiffTestFile::AddSystem(file.data.children.front());
        AddPlainStaff(system, 300, 2200, 0, -1, CNiffTestNode::Chunk("clef").Byte(1).Byte(2).Byte(0));
        CGridTestDocument document;
        CShownMessages messages;
        EXPECT_TRUE(ImportBytes(document, file.Bytes()));
        ASSERT_EQ(document.score->GetPartCount(), 1);
        EXPECT_EQ(document.Measure(0, 0)->GetParam(CMeasure::ParamLineSpacing), 1);
    }
    {
        SCOPED_TRACE("a page 0 units wide");
        CNiffTestFile file = MakeFile({{-1}});
        file.data.children.front().children.front() = CNiffTestNode::Chunk("pghd").Width(0).Height(3300);
        CGridTestDocument document;
        CShownMessages messages;
        // The reader turns it on its side (its staves reach beyond it); nothing divides by its width.
        EXPECT_TRUE(ImportBytes(document, file.Bytes()));
        EXPECT_EQ(document.score->GetPartCount(), 1);
    }
}

// A system that fails (here a time slice without placement on its first staff) stops the import there: the
// part keeps the systems before it, and a warning names the system.
TEST(NiffImportDriver, AFailingSystemKeepsThePartWithAWarning) {
    CNiffTestFile file = MakeFile({{-1}});
    CNiffTestNode& system = CNiffTestFile::AddSystem(file.data.children.front());
    CNiffTestNode& staff = AddPlainStaff(system, 700, 2200, 48, -1);
    staff.Add(CNiffTestNode::Chunk("tmsl").Byte(2).Rational(1, 4));
    CGridTestDocument document;
    CShownMessages messages;
    EXPECT_TRUE(ImportBytes(document, file.Bytes()));
    EXPECT_EQ(document.score->GetPartCount(), 1);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().text, LoadString(57369, "2"));
    EXPECT_EQ(messages.shown.back().style & MessageBoxStyle::IconMask, MessageBoxStyle::IconExclamation);
}
