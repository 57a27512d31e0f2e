#pragma once

// Imports a MusicXML file into a new document, as opening it does (the import tests' document), and keeps
// the summaries of what it built: the new score part alone (names without a part prefix) and the imported
// categories of the whole score.

#include <filesystem>
#include <memory>
#include <string>

#include "tests/exchange/musicxml/MusicXmlScoreSummary.h"
#include "tests/exchange/musicxml/import/MusicXmlImportTestSupport.h"

namespace musicxml_test {

struct SImportedFile {
    bool ok = false;
    std::string message;  // the importer's text when it failed
    CPartSummary part;    // SummarizePart of the new part
    CPartSummary content; // ImportedContent of SummarizeScore of the new document
};

// Imports files one after the other, each into a new document. A new document costs more than most failed
// imports (the score's tables), so one that the last import left empty is used again.
class CFileImporter {
public:
    SImportedFile Import(const std::filesystem::path& path) {
        if (!m_document || m_document->Score()->GetPartCount() != 0)
            m_document = std::make_unique<musicxml_import_test::CImportedScore>();
        SImportedFile result;
        result.ok = m_document->ImportFile(path);
        result.message = m_document->message;
        if (result.ok && m_document->Part()) {
            result.part = SummarizePart(*m_document->Part());
            result.content = ImportedContent(SummarizeScore(*m_document->Score()));
        }
        return result;
    }

private:
    std::unique_ptr<musicxml_import_test::CImportedScore> m_document;
};

inline SImportedFile ImportFile(const std::filesystem::path& path) {
    return CFileImporter().Import(path);
}

} // namespace musicxml_test
