#pragma once

// What the importer's tests share: a score document to import into, the message boxes an import shows, and
// an import of NIFF bytes written to a scratch file.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/niff/import/NiffImport.h"
#include "platform/MessageBox.h"
#include "score/undo/OperationTransaction.h"
#include "tests/exchange/niff/import/NiffTestFile.h"
#include "tests/score/structure/GridTestDocument.h"

namespace niff_import_test {

// Records every message box instead of showing it, for the scope.
class CShownMessages : public IMessageBoxPresenter {
public:
    struct SShown {
        std::string text;
        uint32_t style = 0;
    };
    CShownMessages() { SetMessageBoxPresenter(this); }
    ~CShownMessages() override { SetMessageBoxPresenter(nullptr); }
    int Show(const std::string& text, const std::string&, uint32_t style) override {
        shown.push_back({text, style});
        return MessageBoxResult::Ok;
    }
    std::vector<SShown> shown;
};

// The bytes written to a file of their own in the temporary folder, removed with the scope.
class CScratchFile {
public:
    explicit CScratchFile(const std::vector<uint8_t>& bytes) {
        static int counter = 0;
        path = (std::filesystem::temp_directory_path() / ("quillora-niff-import-" + std::to_string(getpid()) +
                                                          "-" + std::to_string(++counter) + ".nif"))
                   .string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~CScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    CScratchFile(const CScratchFile&) = delete;
    CScratchFile& operator=(const CScratchFile&) = delete;
    std::string path;
};

// Imports the bytes into the document's score as the score's import command does: a transaction without
// history, the importer built, run and destroyed (which finishes the score). The import's result.
inline bool ImportBytes(CGridTestDocument& document, const std::vector<uint8_t>& bytes) {
    CScratchFile file(bytes);
    COperationTransaction transaction(&document, nullptr, &document.counter);
    CNiffImport importer(document.score.get());
    return importer.Import(&transaction, file.path);
}

// A file of one page (2550 x 3300 at 300 units per inch) whose systems hold the staves given by their ids
// (-1: no ID tag), each staff 2200 wide and 48 high, the staves 200 apart and the systems 400 apart; every
// staff opens with a measure-start time slice and ends with a barline.
inline niff_test::CNiffTestFile MakeFile(const std::vector<std::vector<int>>& systems,
                                         const std::string& version = "6a") {
    niff_test::CNiffTestFile file(version);
    file.AddPart(0, "Flute", "Fl.", 1);
    niff_test::CNiffTestNode& page = file.AddPage(2550, 3300);
    int top = 300;
    for (const std::vector<int>& staves : systems) {
        niff_test::CNiffTestNode& system = niff_test::CNiffTestFile::AddSystem(page);
        for (int id : staves) {
            niff_test::CNiffTestNode& staff =
                niff_test::CNiffTestFile::AddStaff(system, 150, top, 2200, 48, id);
            staff.Add(niff_test::TimeSlice(1, 0, 1, 0, 0));
            staff.Add(niff_test::TimeSlice(2, 0, 1, 100, 0));
            // The closing barline at the staff's right edge.
            staff.Add(niff_test::TimeSlice(1, 1, 1, 2199, 0));
            staff.Add(niff_test::CNiffTestNode::Chunk("barl").Byte(1).Byte(2).Short(1));
            top += 200;
        }
        top += 200;
    }
    return file;
}

} // namespace niff_import_test
