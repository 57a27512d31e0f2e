// Writes one template score per entry of a system-templates file: the entry's staves, systems and measures
// built by the new-score code as a custom part would be, then saved under the entry's file name.

#include <cstdio>
#include <filesystem>
#include <memory>

#include "midi/model/MidiInstrumentList.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/PageTemplateSet.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/SystemTemplates.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A document with nothing but a score, an id counter and an instrument list: the template files carry no
// document settings, so loading one leaves the new document's own settings as they are.
class CTemplateDocument : public CDocumentContext {
public:
    CTemplateDocument() : instruments(&counter), score(std::make_unique<CScore>()) {
        score->SetDocument(this);
    }
    ~CTemplateDocument() override { score.reset(); }
    CScore* GetScore() override { return score.get(); }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    ObjectIdCounter counter{0};
    CMidiInstrumentList instruments;
    std::unique_ptr<CScore> score;
};

// The settings a template's staves stand for, on Letter paper.
CNewScoreSettings SettingsOf(int index, const TStaffLayout& layout) {
    CNewScoreSettings settings;
    settings.title.clear();
    settings.templateIndex = index;
    settings.stavesPerSystem = layout.staves;
    settings.systems = layout.systems;
    settings.measuresPerSystem = layout.measuresPerSystem;
    const int last = layout.staves > 0 ? layout.staves - 1 : 0;
    settings.staffSpacing = layout.entries[0].spacingBelow;
    settings.systemSpacing = layout.entries[size_t(last)].spacingBelow;
    settings.lineSpacing = layout.entries[0].lineSpacing;
    for (int i = 0; i < layout.staves && i < CNewScoreSettings::kStaffTableSize; ++i) {
        settings.clefs[size_t(i)] = layout.entries[size_t(i)].clef;
        settings.keys[size_t(i)] = layout.entries[size_t(i)].key;
    }
    return settings;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillora-systemplates SysTempl.dat output-folder\n");
        return 2;
    }
    const CSystemTemplates templates{std::filesystem::path(argv[1])};
    if (templates.GetCount() == 0) {
        std::fprintf(stderr, "%s: no system templates read\n", argv[1]);
        return 1;
    }
    const std::filesystem::path folder = argv[2];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    CPageTemplate pageTemplate;
    pageTemplate.SetPaper(CPageTemplate::kPaperLetter, CPageTemplate::kPortrait);
    CPageTemplateSet pages;
    pages.InitFromSettings(nullptr);
    int failures = 0;
    for (int i = 0; i < templates.GetCount(); ++i) {
        TStaffLayout layout;
        templates.FillStaffLayout(i, CPageTemplate::kPaperLetter, layout);
        CTemplateDocument document;
        CScore& score = *document.score;
        {
            COperationTransaction transaction(&document, nullptr, &document.counter);
            transaction.Begin(0);
            score.CreatePart(0, &transaction, pageTemplate, SettingsOf(i, layout), layout, pages);
            transaction.End();
        }
        score.RenumberParts();
        score.Relayout(nullptr);
        const std::filesystem::path path = folder / templates.GetTemplate(i).fileName;
        const CScoreFile::SResult result = CScoreFile::SaveFile(score, path);
        if (!result.ok) {
            std::fprintf(stderr, "%s: %s\n", path.string().c_str(), result.message.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
