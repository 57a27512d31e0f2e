/*
 * Builds NIFF images in memory for tests that load them from bytes. ValidFile composes a complete
 * two-page file node by node, and BrokenNiffFiles lists named recipes that start from that file,
 * or from a smaller one with bare staff headers, and spoil it before turning it into bytes. No
 * damaged file exists until its recipe is called, and each call starts from a new file, so edits
 * do not add up. The edits reach their target by position in the child lists, so they depend on
 * the order in which ValidFile adds its nodes.
 */
#pragma once

// Hand-made NIFF files for the reader: one small valid file of each version, and one damaged file per reader
// error, each named for what it shows. The reader's tests load them, and the fuzz target's seed corpus holds
// them (fuzz/corpus/niff).

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/exchange/niff/import/NiffTestFile.h"

namespace niff_test {

// A small valid file: one part, two pages; page 0 holds a system of two staves and a system of one staff,
// page 1 one system of one staff. Every staff has a header with AbsPlace, Width, Height and ID, a staff name
// and a measure of time slices, a stem, a note and a barline.
inline CNiffTestFile ValidFile(const std::string& version = "6b") {
    CNiffTestFile file(version);
    file.AddPart(0, "Piano", "Pno.", 2, -2);
    file.AddFont("Times New Roman", -240, 1);
    file.AddInfo("ICOP", "Copyright");
    file.AddInfo("ISFT", "Hand-made");
    file.AddInfo("INAM", "Title");
    // The text chunks below write their string offset at this width, so it has to come from the
    // file's own version and not from a constant.
    const bool wide = file.LongOffsets();
    const int32_t name = file.AddString("Piano");
    // Each call adds eight children: header, text, two slices, stem, note, slice and barline. With
    // four staves the file holds 4 * 8 = 32 objects, a number the reader's tests rely on, as they
    // do on the order of the children.
    auto addStaff = [&](CNiffTestNode& system, int top, int id) {
        CNiffTestNode& staff = CNiffTestFile::AddStaff(system, 150, int16_t(top), 2200, 48, id);
        staff.Add(CNiffTestNode::Chunk("text").Offset(name, wide).Tag(tag::StaffName));
        staff.Add(TimeSlice(1, 0, 1, 0, 24));
        staff.Add(TimeSlice(2, 0, 1, 60, 24));
        staff.Add(CNiffTestNode::Chunk("stem").AbsPlace(70, 10).Height(40).LogPlace(0, 1).TagByte(
            tag::NumFlags, 0));
        staff.Add(CNiffTestNode::Chunk("note").Byte(4).Byte(4).Rational(1, 4).LogPlace(0, 0));
        // The quarter note above starts at time 0, so the next measure starts at 1/4, and the
        // barline takes the same horizontal place, 500.
        staff.Add(TimeSlice(1, 1, 4, 500, 24));
        staff.Add(CNiffTestNode::Chunk("barl").Byte(1).Byte(2).Short(1).AbsPlace(500, 0));
        return &staff;
    };
    CNiffTestNode& page0 = file.AddPage(2550, 3300);
    CNiffTestNode& system0 = CNiffTestFile::AddSystem(page0);
    addStaff(system0, 300, 0);
    addStaff(system0, 500, 1);
    CNiffTestNode& system1 = CNiffTestFile::AddSystem(page0);
    addStaff(system1, 900, 0);
    CNiffTestNode& page1 = file.AddPage(2550, 3300);
    addStaff(CNiffTestFile::AddSystem(page1), 300, 0);
    return file;
}

// The first staff list of the file's first system.
inline CNiffTestNode& FirstStaff(CNiffTestFile& file) {
    // The first child of a page and of a system is its header, so the first system and the first
    // staff are each the second child. Both lists must hold at least two children, since nothing
    // is checked here.
    CNiffTestNode& page = file.data.children.front();
    CNiffTestNode& system = *std::next(page.children.begin());
    return *std::next(system.children.begin());
}

// A damaged file and the message id the reader answers it with.
struct SBrokenNiff {
    // Tests look a file up by this name and print it on failure, so it has to be unique within the
    // list.
    std::string name;
    // Builds the bytes anew on each call, so a caller may change what it gets.
    std::function<std::vector<uint8_t>()> make;
    // The string table id of the expected message. For 57363 the text also carries the file's
    // version, so the id and the path alone do not give it.
    uint32_t messageId;
};

// The ids group the files by the stage that refuses them: 57365 for the container's opening, 57360
// for its size, 57361 for the setup section, 57363 for the version, 57364 for units or placement
// values, and 57362 for the data section.
inline std::vector<SBrokenNiff> BrokenNiffFiles() {
    // The edit is captured by value because the returned function outlives this call.
    auto edited = [](std::function<void(CNiffTestFile&)> edit) {
        return [edit] {
            CNiffTestFile file = ValidFile();
            edit(file);
            return file.Bytes();
        };
    };
    // Staff headers without Width, so that the reader synthesises the rectangles from the staff content.
    auto unplaced = [](std::function<void(CNiffTestFile&)> edit) {
        return [edit] {
            CNiffTestFile file("6b");
            file.AddPart(0, "Piano", "Pno.", 1);
            CNiffTestNode& page = file.AddPage(2550, 3300);
            // Two systems of one staff each, with tops at 300 and 800. The cases below rely on
            // this shape: removing the last system leaves a page with a single staff.
            for (int s = 0; s < 2; ++s) {
                CNiffTestNode& staff =
                    CNiffTestFile::AddStaff(CNiffTestFile::AddSystem(page),
                                            CNiffTestNode::Chunk("sthd").AbsPlace(150, 300 + 500 * s));
                staff.Add(TimeSlice(1, 0, 1, 0, 48));
                staff.Add(TimeSlice(1, 1, 1, 2000, 48));
            }
            edit(file);
            return file.Bytes();
        };
    };
    return {
        {"TwelveBytes",
         [] { return std::vector<uint8_t>{'R', 'I', 'F', 'X', 0, 0, 0, 4, 'N', 'I', 'F', 'F'}; }, 57365},
        {"FirstIdRiffNotRifx",
         [] {
             // Only the fourth byte changes, RIFX to RIFF; the lengths and everything after them
             // stay as they were.
             std::vector<uint8_t> bytes = ValidFile().Bytes();
             bytes[3] = 'F';
             return bytes;
         },
         57365},
        {"FormFfin", edited([](CNiffTestFile& file) { file.formType = "FFIN"; }), 57365},
        {"ShorterThanDeclared",
         [] {
             // The length in the container's header is left alone, so it now promises one byte
             // more than there is.
             std::vector<uint8_t> bytes = ValidFile().Bytes();
             bytes.pop_back();
             return bytes;
         },
         57360},
        {"DataBeforeSetup",
         [] {
             // Both sections are intact and only their order is swapped, so the refusal comes from
             // the order alone.
             CNiffTestFile file = ValidFile();
             return CNiffTestFile::Container("NIFF", {file.data, file.Setup()});
         },
         57361},
        {"NoNnfo", edited([](CNiffTestFile& file) { file.writeNnfo = false; }), 57361},
        {"NoLengthTable", edited([](CNiffTestFile& file) { file.writeLengthTable = false; }), 57361},
        {"EmptyLengthTable", edited([](CNiffTestFile& file) { file.lengthTable.clear(); }), 57361},
        {"NoPart", edited([](CNiffTestFile& file) { file.parts.clear(); }), 57361},
        {"PartLongerThanItsList",
         edited([](CNiffTestFile& file) { file.parts.front().lengthOverride = 400; }), 57361},
        {"NnfoWithoutUnits",
         [] {
             // The writer's own nnfo is switched off so that this ten-byte one is the only one in
             // the setup. It is answered as a setup error, unlike the unit cases below, where the
             // writer's nnfo carries unusable values.
             CNiffTestFile file = ValidFile();
             file.writeNnfo = false;
             file.extraSetup.push_back(CNiffTestNode::Chunk("nnfo").Raw({'6', 'b', 0, 0, 0, 0, 0, 0, 2, 1}));
             return file.Bytes();
         },
         57361},
        {"Version6c", edited([](CNiffTestFile& file) { file.version = "6c"; }), 57363},
        {"Version6aBlank", edited([](CNiffTestFile& file) { file.version = "6a "; }), 57363},
        {"StandardUnitsFour", edited([](CNiffTestFile& file) { file.standardUnits = 4; }), 57364},
        {"NegativeAbsoluteUnits", edited([](CNiffTestFile& file) { file.absoluteUnits = -300; }), 57364},
        {"NoUnitsAtAll", edited([](CNiffTestFile& file) {
             // Both have to be zero: standard units of 0 are accepted as long as absolute units
             // are given.
             file.standardUnits = 0;
             file.absoluteUnits = 0;
         }),
         57364},
        {"NoDataList",
         [] {
             // A list of type "date" takes the place of the data list, so the container stays well
             // formed and holds a second section, but not one of the type looked for.
             CNiffTestFile file = ValidFile();
             return CNiffTestFile::Container("NIFF", {file.Setup(), CNiffTestNode::List("date")});
         },
         57362},
        {"PageWithoutPageHeader",
         edited([](CNiffTestFile& file) { file.data.children.front().children.front().id = "syhd"; }), 57362},
        {"StaffWithoutStaffHeader",
         edited([](CNiffTestFile& file) { FirstStaff(file).children.front().id = "text"; }), 57362},
        {"StaffChildLongerThanItsStaff",
         edited([](CNiffTestFile& file) { FirstStaff(file).children.back().lengthOverride = 2000; }), 57362},
        {"PageHeaderWithoutHeight", edited([](CNiffTestFile& file) {
             CNiffTestNode& header = file.data.children.front().children.front();
             header = CNiffTestNode::Chunk("pghd").Width(2550);
         }),
         57364},
        {"UnplacedStaffSliceWithoutPlacement", unplaced([](CNiffTestFile& file) {
             // The path leads to the first system, its only staff and that staff's last slice,
             // which is replaced by one without an AbsPlace tag. Synthesised widths are summed
             // from those places.
             CNiffTestNode& page = file.data.children.front();
             std::next(page.children.begin())->children.back().children.back() =
                 CNiffTestNode::Chunk("tmsl").Byte(1).Rational(1, 1);
         }),
         57364},
        {"UnplacedStaffStemWithoutLogPlace", unplaced([](CNiffTestFile& file) {
             CNiffTestNode& page = file.data.children.front();
             std::next(page.children.begin())->children.back().Add(CNiffTestNode::Chunk("stem").Height(40));
         }),
         57364},
        {"UnplacedStaffWithoutMeasureStart", unplaced([](CNiffTestFile& file) {
             // The first byte of a time slice is its type. Changing it from 1 to 2 in every slice
             // leaves the staff without a measure start to take a width or height from.
             CNiffTestNode& staff = std::next(file.data.children.front().children.begin())->children.back();
             for (CNiffTestNode& slice : staff.children)
                 if (slice.id == "tmsl")
                     slice.data[0] = 2;
         }),
         57362},
        {"UnplacedOnlyStaffOnPage",
         unplaced([](CNiffTestFile& file) { file.data.children.front().children.pop_back(); }), 57362},
        {"UnplacedPageNarrowerThanStaff", unplaced([](CNiffTestFile& file) {
             // The slices give a staff width of 0 + 2000, which does not fit on a page 1500 wide.
             file.data.children.front().children.front() =
                 CNiffTestNode::Chunk("pghd").Width(1500).Height(3300);
         }),
         57362},
    };
}

} // namespace niff_test
