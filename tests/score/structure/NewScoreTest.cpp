/*
 * Checks how a new score is built from a system type and what is left in the document afterwards.
 * The first fixture loads the shipped list of types, hands settings, staff layout and page
 * template to the score and looks at the resulting grid, pages and undo history. The second writes
 * a small list and a single usable template file of its own, so that the choice of file and the
 * failures can be tested. Both set the program folder, which outlives a single test, before they
 * create a score, and reset it afterwards.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/ShellUtilities.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/PageTemplateSet.h"
#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/SystemTemplates.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace fs = std::filesystem;

namespace {

// Goes up two folders from the test data. lexically_normal resolves the ".." parts in the text of
// the path alone, without looking at the disk.
fs::path ShippedTemplatesFolder() {
    return (fs::path(QUILLORA_TEST_DATA) / ".." / ".." / "resources" / "templates").lexically_normal();
}

// A document whose editor keeps an undo history, to show that building a new score records nothing in it.
class CNewScoreDocument : public CGridTestDocument {
public:
    // The transaction stores the addresses of the history and the counter. The history learns its
    // owner in the body, once the document's members exist, so that Undo and Redo work on this
    // document.
    CNewScoreDocument() : transaction(this, &history, &counter) { history.SetOwner(this); }
    COperationTransaction* GetTransaction() override { return &transaction; }

    // Must stay declared before the transaction: members are destroyed in reverse order, so the
    // history outlives the transaction that points to it.
    COperationHistory history;
    COperationTransaction transaction;
};

// Every printed line of the part with its number of columns.
std::vector<int> ColumnsPerLine(const CPart& part) {
    std::vector<int> columns;
    // Lines are listed in page order with no sign of where a page ends, so tests that care about
    // pages check GetPageCount as well.
    for (int p = 0; p < part.GetPageCount(); ++p)
        for (int l = 0; l < part.GetPage(p)->GetLineCount(); ++l)
            columns.push_back(part.GetPage(p)->GetLine(l)->GetColumnCount());
    return columns;
}

class NewScore : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before a score is created, because template files are looked up from this folder.
        SetProgramFolder(ShippedTemplatesFolder());
        templates.Load(ShippedTemplatesFolder() / CSystemTemplates::kFileName);
    }
    // The setting is shared by the whole program, so it is put back to an empty path for the tests
    // that follow.
    void TearDown() override { SetProgramFolder({}); }

    bool Create(const CNewScoreSettings& settings, const TStaffLayout& layout,
                std::string* message = nullptr) {
        return document.score->CreateFromSystemTemplate(&document, pageTemplate, settings, layout, pages,
                                                        templates, message);
    }
    // Sets the type and the three sizes; title, keys, clefs and spacing keep the defaults of
    // CNewScoreSettings, on which the expected numbers below depend.
    static CNewScoreSettings Custom(int staves, int systems, int measures) {
        CNewScoreSettings settings;
        settings.templateIndex = CSystemTemplates::kCustomIndex;
        settings.stavesPerSystem = staves;
        settings.systems = systems;
        settings.measuresPerSystem = measures;
        return settings;
    }
    // Gives the number of staves alone. For a custom score the systems and measures come from the
    // settings, as the test with 4 systems of 2 measures shows.
    static TStaffLayout LayoutOf(int staves) {
        TStaffLayout layout;
        layout.staves = int16_t(staves);
        return layout;
    }

    CNewScoreDocument document;
    CPageTemplate pageTemplate;
    CPageTemplateSet pages;
    CSystemTemplates templates{fs::path{}};
};

} // namespace

TEST_F(NewScore, ShippedListHasTheEighteenTypesWithCustomAtSeven) {
    // The count bounds the loop below, which reads kTypeNames with the same index, so a wrong
    // count ends the test here.
    ASSERT_EQ(templates.GetCount(), 18);
    EXPECT_EQ(templates.FindByName("IDR_ST_SYSTEM_SOLO_PART"), 0);
    EXPECT_EQ(templates.FindByName("IDR_ST_SYSTEM_PIANO"), 1);
    EXPECT_EQ(templates.FindByName("IDR_ST_SYSTEM_CUSTOM"), CSystemTemplates::kCustomIndex);
    EXPECT_EQ(templates.FindByName("IDR_ST_SYSTEM_DRUM"), 16);
    for (int i = 0; i < templates.GetCount(); ++i) {
        // The five-character code of the type list says how many staves each type has, and which are
        // tablature and percussion types.
        const std::string code = CSystemTemplates::kTypeNames[i];
        const CSystemTemplate& entry = templates.GetTemplate(i);
        // Characters 1 and 2 are the staff count in decimal, so "02" stands for two staves. The
        // characters after them are T for tablature and P for percussion.
        EXPECT_EQ(entry.staffCount, std::stoi(code.substr(1, 2))) << code;
        EXPECT_EQ(entry.tablature, code[3] == 'T') << code;
        EXPECT_EQ(entry.percussion, code[4] == 'P') << code;
    }
}

TEST_F(NewScore, EveryShippedTemplateLoadsWithItsStaves) {
    for (int i = 0; i < templates.GetCount(); ++i) {
        // The custom type takes its size from the settings and has tests of its own below.
        if (i == CSystemTemplates::kCustomIndex)
            continue;
        // A new document for each type, so the part count of 1 and the empty history belong to
        // this type and not to the ones before it.
        CNewScoreDocument fresh;
        CNewScoreSettings settings;
        settings.templateIndex = i;
        settings.title = "Study";
        settings.composer = "Someone";
        settings.tempoRate = 96;
        TStaffLayout layout;
        ASSERT_TRUE(templates.FillStaffLayout(i, 0, layout));
        std::string message;
        ASSERT_TRUE(fresh.score->CreateFromSystemTemplate(&fresh, pageTemplate, settings, layout, pages,
                                                          templates, &message))
            << templates.GetTemplate(i).fileName << ": " << message;
        ASSERT_EQ(fresh.score->GetPartCount(), 1);
        const CSystemManager* grid = fresh.score->GetPart(0)->GetSystemManager();
        EXPECT_EQ(grid->GetStaffCount(), templates.GetTemplate(i).staffCount) << i;
        // Each column of the grid is one measure across all staves, so the template file must hold
        // as many columns as the list entry promises: systems times measures per system.
        EXPECT_EQ(grid->GetSystemCount(), layout.systems * layout.measuresPerSystem) << i;
        EXPECT_EQ(fresh.score->GetTitle(), "Study");
        EXPECT_EQ(fresh.score->GetComposer(), "Someone");
        int32_t unit = 0, dots = 0, rate = 0;
        fresh.score->GetDefaultTempo(unit, dots, rate);
        EXPECT_EQ(rate, 96);
        // The document offers a transaction that records, and still nothing is recorded: a new
        // score cannot be undone step by step.
        EXPECT_EQ(fresh.history.GetCount(), 0);
    }
}

TEST_F(NewScore, PianoIsAGrandStaffOnOnePage) {
    CNewScoreSettings settings;
    settings.templateIndex = 1;
    TStaffLayout layout;
    templates.FillStaffLayout(1, 0, layout);
    ASSERT_TRUE(Create(settings, layout));
    const CPart* part = document.score->GetPart(0);
    const CSystemManager* grid = part->GetSystemManager();
    ASSERT_EQ(grid->GetStaffCount(), 2);
    EXPECT_TRUE(grid->GetStaff(0)->IsInSameBrace(grid->GetStaff(1)));
    EXPECT_EQ(grid->GetStaff(0)->GetInstrumentIndex(), 0);
    EXPECT_EQ(grid->GetStaff(1)->GetInstrumentIndex(), 1);
    EXPECT_EQ(part->GetPageCount(), 1);
    // The page has four lines of four columns, so the piano template holds 16 measures.
    EXPECT_EQ(ColumnsPerLine(*part), (std::vector<int>{4, 4, 4, 4}));
    EXPECT_EQ(grid->GetStaff(1)->GetMeasure(0)->FindStartClefChunk()->GetKind(), CClefChunk::KindBass);
}

TEST_F(NewScore, CustomScoreHasSystemsTimesMeasuresColumns) {
    ASSERT_TRUE(Create(Custom(3, 4, 2), LayoutOf(3)));
    ASSERT_EQ(document.score->GetPartCount(), 1);
    const CPart* part = document.score->GetPart(0);
    const CSystemManager* grid = part->GetSystemManager();
    EXPECT_EQ(grid->GetStaffCount(), 3);
    ASSERT_EQ(grid->GetSystemCount(), 8);
    for (int i = 0; i < 8; ++i) {
        // The first column alone has a value in property 1; it is not repeated at the start of
        // each printed line.
        EXPECT_EQ(grid->GetSystem(i)->GetProperty(1), i == 0 ? 6705 : 0) << i;
        EXPECT_EQ(grid->GetSystem(i)->GetProperty(3), -4572) << i;
        // (system spacing - staff spacing) x 127 / 2 with the defaults 400 and 317.
        EXPECT_EQ(grid->GetSystem(i)->GetProperty(0), 5270) << i;
        for (int row = 0; row < 3; ++row)
            EXPECT_TRUE(grid->GetSystem(i)->GetMeasure(row)) << i << "," << row;
    }
    // The 8 columns are broken into lines after every second one, which gives the 4 systems that
    // were asked for.
    EXPECT_EQ(ColumnsPerLine(*part), (std::vector<int>{2, 2, 2, 2}));
    // Common time at the start.
    const CTimeSignatureChunk* time = grid->GetSystem(0)->GetTimeSignature();
    ASSERT_TRUE(time);
    EXPECT_EQ(time->GetNumerator(), 4);
    // Distances and line spacing in page units: 317 x 0.5 / 10 x 127 and 50 / 10 x 127.
    const CMeasure* measure = grid->GetStaff(2)->GetMeasure(5);
    // Fractions are cut off, not rounded: 317 x 0.5 / 10 x 127 is 2012.95 and becomes 2012. The
    // values are read from column 5 of the last staff to show that they are not limited to the
    // first measure.
    EXPECT_EQ(measure->GetParam(0), 2012);
    EXPECT_EQ(measure->GetParam(1), 2012);
    EXPECT_EQ(measure->GetParam(2), 635);
    // Nothing went into the document's history.
    EXPECT_EQ(document.history.GetCount(), 0);
}

TEST_F(NewScore, CustomStavesTakeTheSecondClefAndNoKey) {
    CNewScoreSettings settings = Custom(3, 1, 1);
    ASSERT_TRUE(Create(settings, LayoutOf(3)));
    const CSystemManager* grid = document.score->GetPart(0)->GetSystemManager();
    for (int row = 0; row < 3; ++row) {
        const CMeasure* first = grid->GetStaff(row)->GetMeasure(0);
        ASSERT_TRUE(first->FindStartClefChunk()) << row;
        EXPECT_EQ(first->FindStartClefChunk()->GetKind(), CClefChunk::KindTreble) << row;
        // There is no key chunk at all, which differs from a key value of 0: in the next test that
        // gives a chunk with a count of 0.
        EXPECT_FALSE(first->GetKeySignature()) << row;
    }
}

// A negative value gives flats and a positive one sharps, with the absolute value as the count: -3
// becomes 3 flats. 0 is stored as kFlats with count 0, and 12 is limited to 7 sharps.
TEST_F(NewScore, KeyValuesGiveFlatsOrSharps) {
    CNewScoreSettings settings;
    settings.templateIndex = 0;
    settings.stavesPerSystem = 4;
    settings.systems = 1;
    settings.measuresPerSystem = 1;
    settings.keys = {-3, 2, 0, 12};
    settings.clefs = {1, 2, 4, 1};
    COperationTransaction transaction(&document, nullptr, &document.counter);
    transaction.Begin(0);
    // Called directly, so no template file is read and the four staves come from the values given
    // here, although type 0 is the solo type. The transaction has no history, and Begin and End
    // enclose the whole creation.
    CPart* part = document.score->CreatePart(0, &transaction, pageTemplate, settings, LayoutOf(4), pages);
    transaction.End();
    ASSERT_TRUE(part);
    const struct {
        int32_t count;
        uint8_t kind;
        int32_t clef;
    } expected[] = {{3, CKeySignatureChunk::kFlats, CClefChunk::KindTreble},
                    {2, CKeySignatureChunk::kSharps, CClefChunk::KindBass},
                    {0, CKeySignatureChunk::kFlats, CClefChunk::KindAlto},
                    {7, CKeySignatureChunk::kSharps, CClefChunk::KindTreble}};
    for (int row = 0; row < 4; ++row) {
        const CMeasure* first = part->GetSystemManager()->GetStaff(row)->GetMeasure(0);
        const CKeySignatureChunk* key = first->GetKeySignature();
        ASSERT_TRUE(key) << row;
        EXPECT_EQ(key->GetCount(), expected[row].count) << row;
        EXPECT_EQ(key->GetKind(), expected[row].kind) << row;
        EXPECT_EQ(key->GetMode(), 1) << row;
        EXPECT_EQ(first->FindStartClefChunk()->GetKind(), expected[row].clef) << row;
    }
}

TEST_F(NewScore, NewPartWithHistoryIsOneUndoStep) {
    ASSERT_TRUE(Create(Custom(1, 1, 1), LayoutOf(1)));
    // Creating the score left the history empty, so the one entry counted below comes from the new
    // part alone.
    const std::string before = DumpGrid(*document.Grid(0));
    CNewScoreSettings settings = Custom(2, 2, 2);
    settings.partName = "Strings";
    document.transaction.Begin(0);
    CPart* part =
        document.score->CreatePart(1, &document.transaction, pageTemplate, settings, LayoutOf(2), pages);
    document.transaction.End();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetName(), "Strings");
    EXPECT_EQ(part->GetSystemManager()->GetSystemCount(), 4);
    EXPECT_EQ(document.history.GetCount(), 1);
    // Dumped before Undo takes the part away. After Redo the part is fetched again by its index,
    // since the old pointer need not refer to it any more.
    const std::string added = DumpGrid(*document.score->GetPart(1)->GetSystemManager());
    document.history.Undo();
    EXPECT_EQ(document.score->GetPartCount(), 1);
    EXPECT_EQ(DumpGrid(*document.Grid(0)), before);
    document.history.Redo();
    ASSERT_EQ(document.score->GetPartCount(), 2);
    EXPECT_EQ(DumpGrid(*document.score->GetPart(1)->GetSystemManager()), added);
}

// The chosen set brings a mode, a paper and a front page but no recognised pages. Copying it as a
// whole would lose the part's own Legal page; that page has to stay while everything else is taken
// over.
TEST_F(NewScore, PageTemplatesKeepEachPartsOwnPages) {
    ASSERT_TRUE(Create(Custom(1, 1, 1), LayoutOf(1)));
    CPart* part = document.score->GetPart(0);
    CPageTemplate recognised;
    recognised.SetPaper(CPageTemplate::kPaperLegal, CPageTemplate::kPortrait);
    part->GetPageTemplates().AddRecognizedPageTemplate(recognised);
    CPageTemplateSet chosen;
    chosen.SetMode(CPageTemplateSet::ModeFacing);
    chosen.SetPaper(CPageTemplate::kPaperA4, CPageTemplate::kLandscape);
    CPageTemplate front;
    front.SetPaper(CPageTemplate::kPaperA4, CPageTemplate::kLandscape);
    front.topMargin = 9000;
    chosen.SetFixedTemplate(CPageTemplateSet::kFrontPage, front);
    document.score->ApplyPageTemplates(nullptr, chosen, true, nullptr);
    const CPageTemplateSet& result = part->GetPageTemplates();
    EXPECT_EQ(result.GetMode(), CPageTemplateSet::ModeFacing);
    EXPECT_EQ(result.GetPaperKind(), CPageTemplate::kPaperA4);
    EXPECT_EQ(result.GetOrientation(), CPageTemplate::kLandscape);
    EXPECT_EQ(result.GetFixedTemplate(CPageTemplateSet::kFrontPage).topMargin, 9000);
    ASSERT_EQ(result.GetPageTemplates().size(), 1u);
    EXPECT_EQ(result.GetPageTemplates()[0].paperKind, CPageTemplate::kPaperLegal);
}

// The template files come from a program folder of the test's own.
class NewScoreFromFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder name, so two tests of this fixture do not write
        // into the same folder.
        folder = fs::temp_directory_path() /
                 ("newscore-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(folder / "Templates");
        // The stream is a temporary and closes at the end of the statement, so the list is
        // complete on disk when Load reads it. Its three entries have 1, 2 and 3 staves, with one
        // indented line for each staff.
        std::ofstream(folder / "SysTempl.dat") << "3\n"
                                                  "IDR_ST_SYSTEM_SOLO_PART Solo.zud 3 3 1 4 - -\n"
                                                  " 50 50 0 400 400 0x0007 1 0\n"
                                                  "IDR_ST_SYSTEM_PIANO Piano.zud 3 3 2 4 - -\n"
                                                  " 50 50 0 317 317 0x0303 1 0\n"
                                                  " 50 50 1 400 400 0x0505 2 0\n"
                                                  "IDR_OTHER Other.zud 3 3 3 4 - -\n"
                                                  " 50 50 0 317 317 0x0007 1 0\n"
                                                  " 50 50 0 317 317 0x0007 1 0\n"
                                                  " 50 50 0 400 400 0x0007 1 0\n";
        // The solo template: one part whose name shows that this file was read.
        CGridTestDocument source;
        source.AddPart(1, 1, 2)->SetName("solo file");
        // Solo.zud is the only template file written here; Piano.zud and Other.zud are listed but
        // absent. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(CScoreFile::SaveFile(*source.score, folder / "Templates" / "Solo.zud").ok);
        SetProgramFolder(folder);
        templates.Load(folder / "SysTempl.dat");
    }
    void TearDown() override {
        SetProgramFolder({});
        fs::remove_all(folder);
    }
    bool Create(int index, int staves, std::string* message) {
        CNewScoreSettings settings;
        settings.templateIndex = index;
        TStaffLayout layout;
        layout.staves = int16_t(staves);
        return document.score->CreateFromSystemTemplate(&document, CPageTemplate(), settings, layout,
                                                        CPageTemplateSet(), templates, message);
    }

    fs::path folder;
    CGridTestDocument document;
    CSystemTemplates templates{fs::path{}};
};

// The last entry is listed with three staves. Asked for one staff, it falls back on the entry that
// has one, and the part name proves which file was read.
TEST_F(NewScoreFromFiles, LastEntryWithOneStaffLoadsTheSoloTemplate) {
    std::string message;
    ASSERT_TRUE(Create(2, 1, &message)) << message;
    ASSERT_EQ(document.score->GetPartCount(), 1);
    EXPECT_EQ(document.score->GetPart(0)->GetName(), "solo file");
}

TEST_F(NewScoreFromFiles, MissingTemplateFileFailsWithTheFilesMessage) {
    const struct {
        int index;
        int staves;
        // The name in the error message shows which file was chosen. The last type with 2 staves
        // goes to Piano.zud and with 3 to its own Other.zud, while type 1 uses its own file.
        const char* file;
    } cases[] = {{2, 2, "Piano.zud"}, {2, 3, "Other.zud"}, {1, 2, "Piano.zud"}};
    for (const auto& c : cases) {
        CGridTestDocument fresh;
        CNewScoreSettings settings;
        settings.templateIndex = c.index;
        TStaffLayout layout;
        layout.staves = int16_t(c.staves);
        std::string message;
        EXPECT_FALSE(fresh.score->CreateFromSystemTemplate(&fresh, CPageTemplate(), settings, layout,
                                                           CPageTemplateSet(), templates, &message));
        EXPECT_NE(message.find(c.file), std::string::npos) << message;
        // A failed load must not leave a half-built part behind in the score.
        EXPECT_EQ(fresh.score->GetPartCount(), 0);
    }
}

TEST_F(NewScoreFromFiles, DamagedTemplateFileOrUnknownTypeFails) {
    // Here the file exists but does not hold a complete score, so the failure comes from reading
    // it and not from finding it. Binary mode writes the bytes unchanged.
    std::ofstream(folder / "Templates" / "Other.zud", std::ios::binary) << "ZUD \x02\x49 cut off";
    std::string message;
    EXPECT_FALSE(Create(2, 3, &message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(document.score->GetPartCount(), 0);
    // Cleared so that the next check cannot pass on the text of the first failure. Index 9 lies
    // beyond the three entries of the list.
    message.clear();
    EXPECT_FALSE(Create(9, 3, &message));
    EXPECT_FALSE(message.empty());
    // A negative index is refused as well, and a caller may pass null when it does not want the
    // message.
    EXPECT_FALSE(Create(-1, 3, nullptr));
}
