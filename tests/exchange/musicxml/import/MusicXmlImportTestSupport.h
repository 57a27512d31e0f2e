#pragma once

// What the MusicXML importer's tests share:
// - CImportedScore: a document (the grid test document, with its MIDI instrument list) that imports MusicXML
//   text given as a string, written to a scratch file, as the document's open path does (a transaction
//   without history, the importer built, run and destroyed); then the score, the new part, its staves,
//   columns, measures and chunks;
// - PartwiseScore / ScorePart / Part / Measure: small builders of score-partwise text, so that a test shows
//   only the elements it is about;
// - CMusicXmlImportTestAccess: the importer's private state and topic functions, for the tests that call one
//   function on a prepared importer: BeginImport opens the group and makes the part, StartPart sets up a part
//   as "score-part" and "part" do, ImportMeasureText reads one measure (positions as the importer places
//   them, before the finishing pass spaces the columns), EndImport closes the group.
//
// Usage:
//   musicxml_import_test::CImportedScore imported;
//   ASSERT_TRUE(imported.Import(PartwiseScore({ScorePart("P1", "Piano")},
//                                             {Part("P1", {Measure("1",
//                                             "<attributes>...</attributes>")})})));
//   CMeasure* cell = imported.Measure(0, 0);           // column 0, staff row 0 of the new part
//   auto events = imported.Chunks<CVerticalEventChunk>(0, 0);

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/musicxml/MusicXmlImport.h"
#include "score/model/MeasureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

// Reaches the importer's private members (it is the importer's friend).
class CMusicXmlImportTestAccess {
public:
    explicit CMusicXmlImportTestAccess(CMusicXmlImport& importer) : m_importer(importer) {}

    // Begins what Import begins without a file: the transaction's group, the new part. EndImport closes the
    // group (the test's own Import-less run).
    void BeginImport(COperationTransaction* transaction) {
        m_importer.m_transaction = transaction;
        transaction->Begin(0);
        m_importer.CreatePart();
    }
    void EndImport() { m_importer.m_transaction->End(); }

    // A part info of the id, appended to the list with its slot 0 (as a "score-part" makes it), and made
    // the current part.
    CMusicXmlPartInfo& StartPart(const std::string& id) {
        auto info = std::make_unique<CMusicXmlPartInfo>();
        info->id = id;
        m_importer.GetStaffSlot(*info, 0);
        m_importer.m_partInfos.push_back(std::move(info));
        m_importer.m_currentPart = int32_t(m_importer.m_partInfos.size()) - 1;
        return *m_importer.m_partInfos.back();
    }
    CStaff* GetStaffSlot(CMusicXmlPartInfo& info, int32_t i) { return m_importer.GetStaffSlot(info, i); }
    CSystem* GetColumn(int32_t index) { return m_importer.GetColumn(index); }
    void ImportMeasure(const CQLXmlElement* measure, int32_t index) {
        m_importer.ImportMeasure(measure, index);
    }
    // Parses the text of one "measure" element and imports it into the column of the index, as "part" does
    // for its measures, but without the finishing pass that spaces the columns afterwards. False when the
    // text does not parse.
    bool ImportMeasureText(const std::string& measure, int32_t index) {
        if (!ParseXmlBuffer(m_measureDocument, measure, "measure") || !m_measureDocument.GetRoot())
            return false;
        m_importer.ImportMeasure(m_measureDocument.GetRoot(), index);
        return true;
    }

    // Measure attributes and positions.
    void SetTime(int32_t divisions, int32_t beats, int32_t beatType) {
        m_importer.m_divisions = divisions;
        m_importer.m_beats = beats;
        m_importer.m_beatType = beatType;
        m_importer.RecomputeStep();
    }
    int32_t Step() const { return m_importer.m_step; }
    int64_t MeasureLength() const { return m_importer.m_measureLength; }
    int32_t PositionFraction(int64_t p, int32_t offset = -1) const {
        return m_importer.PositionFraction(p, offset);
    }
    int64_t Position() const { return m_importer.m_position; }
    int32_t Divisions() const { return m_importer.m_divisions; }
    int32_t Beats() const { return m_importer.m_beats; }
    int32_t BeatType() const { return m_importer.m_beatType; }

    const std::vector<std::unique_ptr<CMusicXmlPartInfo>>& PartInfos() const {
        return m_importer.m_partInfos;
    }
    CMusicXmlPartInfo* CurrentPartInfo() { return m_importer.CurrentPartInfo(); }

private:
    CMusicXmlImport& m_importer;
    CQLXmlDocument m_measureDocument;
};

namespace musicxml_import_test {

// Text written to a file of its own in the temporary folder, removed with the scope.
class CScratchXml {
public:
    explicit CScratchXml(const std::string& text, const std::string& extension = ".musicxml") {
        static int counter = 0;
        path =
            std::filesystem::temp_directory_path() / ("quillora-musicxml-import-" + std::to_string(getpid()) +
                                                      "-" + std::to_string(++counter) + extension);
        std::ofstream out(path, std::ios::binary);
        out.write(text.data(), std::streamsize(text.size()));
    }
    ~CScratchXml() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    CScratchXml(const CScratchXml&) = delete;
    CScratchXml& operator=(const CScratchXml&) = delete;
    std::filesystem::path path;
};

// A document that imports one MusicXML text into its (empty) score.
class CImportedScore {
public:
    // Imports the text (written to a scratch file with the extension) and keeps the result and the message.
    bool Import(const std::string& text, const std::string& extension = ".musicxml") {
        CScratchXml file(text, extension);
        return ImportFile(file.path);
    }
    bool ImportFile(const std::filesystem::path& path) {
        COperationTransaction transaction(&document, nullptr, &document.counter);
        CMusicXmlImport importer(document.score.get(), nullptr);
        result = importer.Import(&transaction, path);
        message = importer.GetMessage();
        return result;
    }

    CScore* Score() const { return document.score.get(); }
    // The imported part (the score's last), null when none was made.
    CPart* Part() const {
        const int count = document.score->GetPartCount();
        return count > 0 ? document.score->GetPart(count - 1) : nullptr;
    }
    CSystemManager* Grid() const { return Part() ? Part()->GetSystemManager() : nullptr; }
    int StaffCount() const { return Grid() ? Grid()->GetStaffCount() : 0; }
    int ColumnCount() const { return Grid() ? Grid()->GetSystemCount() : 0; }
    CStaff* Staff(int row) const { return Grid() ? Grid()->GetStaff(row) : nullptr; }
    CSystem* Column(int column) const { return Grid() ? Grid()->GetSystem(column) : nullptr; }
    // The measure of the staff row in the column, null when there is none.
    CMeasure* Measure(int column, int row) const {
        CSystem* system = Column(column);
        return system && row >= 0 && row < system->GetMeasureCount() ? system->GetMeasure(row) : nullptr;
    }
    // The measure's chunks of the type (dynamic_cast), in list order.
    template <class TChunk> std::vector<TChunk*> Chunks(int column, int row) const {
        std::vector<TChunk*> found;
        if (CMeasure* cell = Measure(column, row)) {
            for (int i = 0; i < cell->GetChunkCount(); ++i) {
                if (auto* chunk = dynamic_cast<TChunk*>(cell->GetChunk(i)))
                    found.push_back(chunk);
            }
        }
        return found;
    }

    CGridTestDocument document;
    bool result = false;
    std::string message;
};

// ---- Builders of score-partwise text

// A "score-part" with the id and name; extra elements (score-instrument, midi-instrument) follow the name.
inline std::string ScorePart(const std::string& id, const std::string& name, const std::string& extra = "") {
    return "<score-part id=\"" + id + "\"><part-name>" + name + "</part-name>" + extra + "</score-part>";
}

// A "measure" with the number and content.
inline std::string Measure(const std::string& number, const std::string& content) {
    return "<measure number=\"" + number + "\">" + content + "</measure>";
}

// A "part" with the id and its measures.
inline std::string Part(const std::string& id, std::initializer_list<std::string> measures) {
    std::string text = "<part id=\"" + id + "\">";
    for (const std::string& measure : measures)
        text += measure;
    return text + "</part>";
}

// The attributes of a measure: divisions and a time signature (beats 0: none); extra elements (staves,
// clef, key) follow.
inline std::string Attributes(int divisions, int beats, int beatType, const std::string& extra = "") {
    std::string text = "<attributes><divisions>" + std::to_string(divisions) + "</divisions>";
    if (beats > 0)
        text += "<time><beats>" + std::to_string(beats) + "</beats><beat-type>" + std::to_string(beatType) +
                "</beat-type></time>";
    return text + extra + "</attributes>";
}

// A pitched note of the step and octave, duration in divisions, with the type (empty: none) and extra
// elements appended inside the note (voice, staff, notations).
inline std::string Note(const std::string& step, int octave, int duration,
                        const std::string& type = "quarter", const std::string& extra = "") {
    std::string text = "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
                       "</octave></pitch><duration>" + std::to_string(duration) + "</duration>";
    if (!type.empty())
        text += "<type>" + type + "</type>";
    return text + extra + "</note>";
}

// A whole score-partwise document of the score parts and parts.
inline std::string PartwiseScore(std::initializer_list<std::string> scoreParts,
                                 std::initializer_list<std::string> parts) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"2.0\"><part-list>";
    for (const std::string& scorePart : scoreParts)
        text += scorePart;
    text += "</part-list>";
    for (const std::string& part : parts)
        text += part;
    return text + "</score-partwise>\n";
}

} // namespace musicxml_import_test
