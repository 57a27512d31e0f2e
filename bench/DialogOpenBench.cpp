// Opening each page set-up, format and navigation dialog: the dialog is made, opened through its own modal
// entry point (which fills its controls from its values), shown and painted offscreen, and closed as
// cancelled. A scripted answerer stands in for the user: when the dialog asks, the dialog is shown, the
// pending events (layout, expose, paint) are processed, and Cancel is answered.

#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/BenchScore.h"
#include "bench/DialogBench.h"
#include "platform/UiRequests.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/PageTemplateSet.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/StaffBracketing.h"
#include "score/structure/SystemTemplates.h"
#include "ui/dialogs/AddEmptyPagesDlg.h"
#include "ui/dialogs/BracketDlg.h"
#include "ui/dialogs/ConfigPDFExportDlg.h"
#include "ui/dialogs/DialogDocumentPageSetup.h"
#include "ui/dialogs/FirstPageDlg.h"
#include "ui/dialogs/FormatScoreDlg.h"
#include "ui/dialogs/GotoDlg.h"
#include "ui/dialogs/NewZuvDlg.h"
#include "ui/dialogs/PageTemplateSettings.h"
#include "ui/dialogs/TemplateNameDlgs.h"
#include "ui/dialogs/UnifyScoreDlg.h"

namespace fs = std::filesystem;

namespace {

class CDialogSettings : public IPropertiesOwner {
public:
    CDialogSettings() { RegisterProgramSettings(*this); }
};

void BM_OpenGotoDlg(benchmark::State& state) {
    RunOpenBench(state, [](CShowAndCancel& user) {
        CGotoModel model;
        model.SetRange(CGotoModel::KindPart, 1, 1, 1);
        model.SetRange(CGotoModel::KindPage, 1, 100, 1);
        model.SetRange(CGotoModel::KindMeasure, 1, 4000, 1);
        CGotoDlg dialog(model);
        user.dialog = &dialog;
        dialog.DoModal();
    });
}
BENCHMARK(BM_OpenGotoDlg)->Unit(benchmark::kMillisecond);

void BM_OpenConfigPDFExportDlg(benchmark::State& state) {
    CDialogSettings settings;
    RunOpenBench(state, [&](CShowAndCancel& user) {
        CConfigPDFExportDlg dialog(settings, {});
        user.dialog = &dialog;
        dialog.DoModal();
    });
}
BENCHMARK(BM_OpenConfigPDFExportDlg)->Unit(benchmark::kMillisecond);

void BM_OpenFirstPageDlg(benchmark::State& state) {
    SFirstPageValues values;
    values.title = "Benchmark";
    values.composer = "Generated";
    values.partName = "Piano";
    values.showTitle = true;
    values.showComposer = true;
    RunOpenBench(state, [&](CShowAndCancel& user) {
        CFirstPageDlg dialog(values);
        user.dialog = &dialog;
        dialog.DoModal();
    });
}
BENCHMARK(BM_OpenFirstPageDlg)->Unit(benchmark::kMillisecond);

void BM_OpenFormatScoreDlg(benchmark::State& state) {
    SFormatScoreValues values;
    values.measuresPerSystem = 4;
    values.betweenSystems = 12.5;
    values.belowStaff = 6.0;
    values.overStaff = 6.0;
    values.indent = 15.0;
    RunOpenBench(state, [&](CShowAndCancel& user) {
        CFormatScoreDlg dialog(values);
        user.dialog = &dialog;
        dialog.DoModal();
    });
}
BENCHMARK(BM_OpenFormatScoreDlg)->Unit(benchmark::kMillisecond);

// The bracketing editor has no window: it is made on a snapshot of the long score's four staves and makes
// them one braced group, as the Brace command does before it applies the snapshot.
void BM_OpenBracketDlg(benchmark::State& state) {
    CBenchDocument document;
    std::unique_ptr<CScore> score = BuildBenchScore(document, false);
    int32_t staves = 0;
    for (auto _ : state) {
        CStaffBracketing snapshot(score->GetPart(0));
        CBracketDlg editor(&snapshot);
        staves = editor.ApplyToStaves(CBracketDlg::kKindBrace);
        benchmark::DoNotOptimize(staves);
    }
    if (staves != tagBenchScoreShape::kStaves)
        state.SkipWithError("the snapshot does not hold the score's staves");
}
BENCHMARK(BM_OpenBracketDlg)->Unit(benchmark::kMicrosecond);

void BM_OpenUnifyScoreDlg(benchmark::State& state) {
    RunOpenBench(state, [](CShowAndCancel& user) {
        CUnifyScoreDlg dialog;
        user.dialog = &dialog;
        dialog.DoModal();
    });
}
BENCHMARK(BM_OpenUnifyScoreDlg)->Unit(benchmark::kMillisecond);

// The page set-up on the long score's page-template set, its presets library read from a file that does
// not exist (the built-in presets).
void BM_OpenDialogDocumentPageSetup(benchmark::State& state) {
    CBenchDocument document;
    std::unique_ptr<CScore> score = BuildBenchScore(document, false);
    CDialogSettings settings;
    const fs::path presets =
        fs::temp_directory_path() / ("quillora-dialog-bench-" + std::to_string(::getpid())) / "pages.qlp";
    RunOpenBench(state, [&](CShowAndCancel& user) {
        CDialogDocumentPageSetup dialog(nullptr, &settings);
        dialog.SetPresetsPath(presets);
        dialog.SetTemplateSet(score->GetPart(0)->GetPageTemplates());
        dialog.SetPartCount(score->GetPartCount());
        user.dialog = &dialog;
        dialog.DoModal();
    });
}
BENCHMARK(BM_OpenDialogDocumentPageSetup)->Unit(benchmark::kMillisecond);

// The page margins dialog on an A4 portrait page.
void BM_OpenPageTemplateSettings(benchmark::State& state) {
    CDialogSettings settings;
    CPageTemplate page;
    page.SetPaper(CPageTemplate::kPaperA4, CPageTemplate::kPortrait);
    RunOpenBench(state, [&](CShowAndCancel& user) {
        CPageTemplateSettings dialog(nullptr, &settings);
        dialog.SetTemplate(page);
        user.dialog = &dialog;
        dialog.DoModal();
    });
}
BENCHMARK(BM_OpenPageTemplateSettings)->Unit(benchmark::kMillisecond);

// The new-score dialog over the shipped system templates, in new-score mode (0) and in new-part mode on the
// long score (1).
void BM_OpenNewZuvDlg(benchmark::State& state) {
    CSystemTemplates templates{fs::path(QUILLORA_BENCH_TEMPLATES)};
    if (templates.GetCount() == 0) {
        state.SkipWithError("the system templates could not be read");
        return;
    }
    CBenchDocument document;
    std::unique_ptr<CScore> score = BuildBenchScore(document, false);
    CDialogSettings settings;
    const bool forPart = state.range(0) != 0;
    RunOpenBench(state, [&](CShowAndCancel& user) {
        CNewZuvDlg dialog(templates, &settings);
        user.dialog = &dialog;
        if (forPart)
            dialog.DoModalForPart(score.get());
        else
            dialog.DoModal();
    });
}
BENCHMARK(BM_OpenNewZuvDlg)->ArgName("forPart")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenAddEmptyPagesDlg(benchmark::State& state) {
    RunOpenBench(state, [](CShowAndCancel& user) {
        CAddEmptyPagesDlg dialog;
        dialog.SetValues(10, 4);
        user.dialog = &dialog;
        dialog.DoModal();
    });
}
BENCHMARK(BM_OpenAddEmptyPagesDlg)->Unit(benchmark::kMillisecond);

// The template name dialogs with a library of 20 names, filled as they open.
QStringList TemplateNames() {
    QStringList names;
    for (int i = 1; i <= 20; ++i)
        names << QStringLiteral("Template %1").arg(i);
    return names;
}

class CBenchLoadTemplateDlg : public CLoadTemplateDlg {
protected:
    void OnInitDialog() override { GetList()->addItems(TemplateNames()); }
};

class CBenchSaveTemplateDlg : public CSaveTemplateDlg {
protected:
    void OnInitDialog() override { GetCombo()->addItems(TemplateNames()); }
};

void BM_OpenLoadTemplateDlg(benchmark::State& state) {
    RunOpenBench(state, [](CShowAndCancel& user) {
        CBenchLoadTemplateDlg dialog;
        user.dialog = &dialog;
        dialog.DoModal();
    });
}
BENCHMARK(BM_OpenLoadTemplateDlg)->Unit(benchmark::kMillisecond);

void BM_OpenSaveTemplateDlg(benchmark::State& state) {
    RunOpenBench(state, [](CShowAndCancel& user) {
        CBenchSaveTemplateDlg dialog;
        dialog.SetName("Template 3");
        user.dialog = &dialog;
        dialog.DoModal();
    });
}
BENCHMARK(BM_OpenSaveTemplateDlg)->Unit(benchmark::kMillisecond);

} // namespace
