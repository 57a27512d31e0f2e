// Writes the seed corpora of the fuzz targets with the program's own writers: small scores as ZUD files,
// small pages as TIFF files of every save code and as BMP files of the depths the writer takes, and small
// 1-bit rectangles for the text-line finder; the NIFF reader's seeds are its tests' hand-made files.
//   fuzz_make_seeds <corpus folder>   (writes <folder>/zud, <folder>/tiff, <folder>/bmp, <folder>/textlines,
//                                      <folder>/niff)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/FuzzDocument.h"
#include "fuzz/TextLineSeeds.h"
#include "image/BmpFile.h"
#include "image/ImageFiles.h"
#include "image/ImageGrey.h"
#include "image/PageImage.h"
#include "score/model/BarlineChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/Staff.h"
#include "score/undo/OperationTransaction.h"
#include "tests/exchange/niff/import/NiffReadBuffers.h"

namespace fs = std::filesystem;

namespace {

// Counts failed checks over the whole run; main turns a nonzero count into exit code 1.
int failures = 0;

// Reports a failure and carries on, so one seed that cannot be written does not keep the others
// from being made.
void Check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_make_seeds: %s failed\n", what.c_str());
        ++failures;
    }
}

CPart* AddPart(CScore& score, int32_t partId, int staffCount, int systemCount) {
    auto part = std::make_unique<CPart>(partId);
    part->SetScore(&score);
    CSystemManager* grid = part->GetSystemManager();
    for (int row = 0; row < staffCount; ++row)
        grid->CreateStaff(0, 0, row);
    for (int column = 0; column < systemCount; ++column)
        grid->InsertSystemAt(column, CSystem::kDefaultWidth, CBarlineChunk::TypeSingle);
    // The raw pointer is taken before the move, because ownership then passes to the score and the
    // local pointer is empty.
    CPart* added = part.get();
    score.AddPart(std::move(part));
    return added;
}

// A chord of one note or a rest in voice 0 at the position.
CVerticalEventChunk* AddEvent(CMeasure& measure, int32_t& id, int32_t position, int code, bool rest) {
    // Ids come from the caller's running counter. A note event uses three (event, stem, note) and
    // a rest event two, so a note event starting at 9000 leaves 9003 for the next one.
    auto event = std::make_unique<CVerticalEventChunk>(id++);
    event->SetMeasurePosition(position);
    int32_t voice = 0;
    if (rest) {
        event->TakeVoiceChunk(new CRestChunk(id++, code), voice);
    } else {
        auto* stem = new CStemChunk(id++, code);
        stem->CreateNote(id++);
        event->TakeVoiceChunk(stem, voice);
    }
    CVerticalEventChunk* added = event.get();
    // The measure takes ownership here; the returned pointer is only for looking at the event.
    measure.AddChunk(event.release());
    return added;
}

// The first note of voice 0 of the event.
CNoteChunk* FirstNote(CVerticalEventChunk* event) {
    // The cast gives null when voice 0 holds a rest or nothing, and the caller then gets null
    // instead of a note.
    auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0));
    return stem ? stem->GetFirstNote() : nullptr;
}

// Writes an empty score and a two-part score with notes, rests, a tuplet, a slur and a tie. The
// spanning symbols come last because they refer to positions and notes that the loops put in
// place.
void WriteScores(const fs::path& folder) {
    {
        // The document is declared before the score that points to it, so it is destroyed after
        // it.
        CFuzzDocument document;
        CScore score;
        score.SetDocument(&document);
        Check(CScoreFile::SaveFile(score, folder / "empty.zud").ok, "empty.zud");
    }
    CFuzzDocument document;
    CScore score;
    score.SetDocument(&document);
    score.SetTitleAndComposer("Sonata", "Anonymous");
    score.SetDefaultTempoDirect(3, 1, 72);
    CPart* piano = AddPart(score, 101, 2, 3);
    CPart* violin = AddPart(score, 102, 1, 2);
    piano->SetName("Piano");
    violin->SetName("Violin");
    score.SetDrumPart(violin);
    COperationTransaction direct(&document, nullptr, &document.counter);
    piano->GetSystemManager()->GetSystem(1)->SetTimeSignature(&direct, 3, 4);
    // One counter runs through both parts, so no two of the events, stems, rests and notes added
    // below share an id.
    int32_t id = 9000;
    for (CPart* part : {piano, violin}) {
        CSystemManager* grid = part->GetSystemManager();
        for (int column = 0; column < grid->GetSystemCount(); ++column) {
            CSystem* system = grid->GetSystem(column);
            for (int row = 0; row < system->GetMeasureCount(); ++row) {
                CMeasure& measure = *system->GetMeasure(row);
                // Positions are fractions of the measure width out of 0x8000, so 0x1000 lies one
                // eighth of the way in. Each measure gets a quarter, three eighths and a closing
                // quarter, which becomes a rest in the second staff only.
                AddEvent(measure, id, 0x1000, CDurationChunk::kQuarter, false);
                AddEvent(measure, id, 0x3000, CDurationChunk::kEighth, false);
                AddEvent(measure, id, 0x4000, CDurationChunk::kEighth, false);
                AddEvent(measure, id, 0x5000, CDurationChunk::kEighth, false);
                AddEvent(measure, id, 0x6800, CDurationChunk::kQuarter, row == 1);
                // Times are computed once all five events are in the measure.
                measure.ComputeEventTimes(false);
            }
        }
    }
    CSystemManager* grid = piano->GetSystemManager();
    // Both measures belong to the top staff, in neighbouring columns. All events there are notes,
    // so the tie below can find a note at each end.
    CMeasure* first = grid->GetSystem(0)->GetMeasure(0);
    CMeasure* second = grid->GetSystem(1)->GetMeasure(0);
    // The range from 0x2800 to 0x5800 encloses the eighths at 0x3000, 0x4000 and 0x5000 and leaves
    // out the quarters at 0x1000 and 0x6800.
    CreateTuplet(nullptr, first, 0x2800, first, 0x5800);
    // The slur crosses the barline, from before the first event of one measure to between the
    // first two eighths of the next.
    CreateSlurWithUndo(nullptr, first, 0x0800, second, 0x3800);
    // The tie joins the last chunk of the first measure to the first chunk of the second. If
    // either is not an event with a note in voice 0, no tie is made.
    auto* from = dynamic_cast<CVerticalEventChunk*>(first->GetChunk(first->GetChunkCount() - 1));
    auto* to = dynamic_cast<CVerticalEventChunk*>(second->GetChunk(0));
    if (from && to && FirstNote(from) && FirstNote(to))
        CreateTie(nullptr, FirstNote(from), FirstNote(to));
    Check(CScoreFile::SaveFile(score, folder / "two-parts.zud").ok, "two-parts.zud");
}

// A small page with a frame, a diagonal and a few filled boxes.
PageImage* MakePage() {
    // The width is deliberately no multiple of 8: 37 pixels fill four bytes and five bits of a
    // fifth, so rows end in a partly used byte.
    const int32_t width = 37, height = 23;
    PageImage* page = NewBilevelImage(height, width);
    if (!page)
        return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = GetImageRow(page, y);
        for (int32_t x = 0; x < width; ++x) {
            // The boxes are 5 pixels wide and 4 high, with every third one filled. Rows 0 to 3
            // fill x = 0..4, 15..19 and 30..34; rows 4 to 7 fill 10..14 and 25..29, one box
            // further left.
            const bool ink =
                y == 0 || x == 0 || y == height - 1 || x == width - 1 || x == y || (x / 5 + y / 4) % 3 == 0;
            // The leftmost pixel is the highest bit, so x = 10 sets 0x20 in byte 1. The OR keeps
            // pixels already set in that byte.
            if (ink)
                row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x % 8)));
        }
    }
    SetXDpi(page, 300);
    SetYDpi(page, 300);
    return page;
}

void WriteImages(const fs::path& tiffFolder, const fs::path& bmpFolder) {
    PageImage* page = MakePage();
    PageImage* grey = page ? GreyFromImage(page) : nullptr;
    Check(page && grey, "the seed pages");
    if (!page || !grey)
        return;
    for (auto [code, name] : {std::pair{kSaveTiffNone, "none"}, std::pair{kSaveTiffGroup4, "group4"},
                              std::pair{kSaveTiffLzw, "lzw"}, std::pair{kSaveTiffPackBits, "packbits"}}) {
        // Both files use this array. A count of 1 saves just the bilevel page, while 2 adds the
        // grey one, giving a file whose pages differ in depth.
        const PageImage* pages[] = {page, grey};
        Check(SaveImageArray(tiffFolder / (std::string("bilevel-") + name + ".tif"), pages, 1, code) ==
                  kImageOk,
              name);
        Check(SaveImageArray(tiffFolder / (std::string("two-pages-") + name + ".tif"), pages, 2, code) ==
                  kImageOk,
              std::string("two pages ") + name);
    }
    Check(WriteBmpFile(bmpFolder / "bilevel.bmp", page) == kImageOk, "bilevel.bmp");
    Check(WriteBmpFile(bmpFolder / "grey.bmp", grey) == kImageOk, "grey.bmp");
    // The pages are shared by all the writes above, so they are released only after the last one.
    FreeImage(grey);
    FreeImage(page);
}

// The reader's hand-made NIFF files: a valid 6a and 6b file, and one damaged file per reader error.
void WriteNiffSeeds(const fs::path& folder) {
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream file(folder / (name + ".nif"), std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A file that did not open leaves the stream in a failed state, so this check reports that
        // case too.
        Check(bool(file), name);
    };
    write("valid-6a", niff_test::ValidFile("6a").Bytes());
    write("valid-6b", niff_test::ValidFile("6b").Bytes());
    // Each damaged file is built on demand and named after its entry, so an entry added to that
    // list becomes a seed without a change here.
    for (const niff_test::SBrokenNiff& broken : niff_test::BrokenNiffFiles())
        write(broken.name, broken.make());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        // Exit code 2 marks wrong usage, apart from the 1 for failed seeds.
        return 2;
    }
    const fs::path root = argv[1];
    // The folders must exist before the writers run, since an output stream does not create them.
    // Existing ones are accepted, and a folder that cannot be made throws before anything is
    // written.
    for (const char* name : {"zud", "tiff", "bmp", "textlines", "niff"})
        fs::create_directories(root / name);
    WriteScores(root / "zud");
    WriteImages(root / "tiff", root / "bmp");
    Check(WriteTextLineSeeds(root / "textlines"), "textlines seeds");
    WriteNiffSeeds(root / "niff");
    return failures == 0 ? 0 : 1;
}
