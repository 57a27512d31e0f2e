#pragma once

// Imports a MusicXML file into a new document, as opening it does, and keeps the summaries of what it built:
// the new score part alone (names without a part prefix) and the imported categories of the whole score.

#include <filesystem>
#include <string>

#include "exchange/musicxml/MusicXmlImport.h"
#include "score/undo/OperationTransaction.h"
#include "tests/exchange/musicxml/MusicXmlScoreSummary.h"
#include "tests/score/structure/GridTestDocument.h"

namespace musicxml_test {

struct SImportedFile {
    bool ok = false;
    std::string message;  // the importer's text when it failed
    CPartSummary part;    // SummarizePart of the new part
    CPartSummary content; // ImportedContent of SummarizeScore of the new document
};

inline SImportedFile ImportFile(const std::filesystem::path& path) {
    SImportedFile result;
    CGridTestDocument document;
    COperationTransaction transaction(&document, nullptr, &document.counter);
    CMusicXmlImport importer(document.score.get(), nullptr);
    result.ok = importer.Import(&transaction, path);
    result.message = importer.GetMessage();
    if (result.ok && importer.GetPart()) {
        result.part = SummarizePart(*importer.GetPart());
        result.content = ImportedContent(SummarizeScore(*document.score));
    }
    return result;
}

} // namespace musicxml_test
