// A new score from the New Score dialog's choices: a template score file loaded from the program folder, or a
// custom part built from the staff layout. Everything here runs without undo history, so the new document
// starts with an empty history.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/ProgressDlg.h"
#include "platform/StringTable.h"
#include "score/layout/PageTemplateSet.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/ZudReader.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/structure/SystemTemplates.h"
#include "score/undo/OperationTransaction.h"

namespace {

// "This system type has no score template in the program folder."
constexpr uint32_t kMessageTemplateNotFound = 24937;
// The identifiers the last template entry stands for with a one- or two-staff layout.
constexpr const char* kSoloTemplate = "IDR_ST_SYSTEM_SOLO_PART";
constexpr const char* kPianoTemplate = "IDR_ST_SYSTEM_PIANO";
// The piano type, whose two staves are panned apart.
constexpr int32_t kPianoIndex = 1;
constexpr int32_t kUpperHandPan = 114;
constexpr int32_t kLowerHandPan = 14;

// Page units (1/9144 inch) per tenth of a point.
constexpr double kUnitsPerTenthPoint = 12.7;
// The first system leaves room for the staff names.
constexpr int32_t kFirstSystemIndent = 6705;
constexpr int32_t kSystemProperty3 = -4572;
// The system properties a new score sets.
constexpr int kPropertySpacing = 0;
constexpr int kPropertyIndent = 1;
constexpr int kProperty3 = 3;
// The grid's bounds, as the New Score dialog limits them: a custom part never grows beyond them.
constexpr int32_t kMaxSystems = 32;
constexpr int32_t kMaxMeasuresPerSystem = 16;

// Tenths of a point to page units, truncated towards zero and kept within 32 bits.
int32_t ToPageUnits(double tenths) {
    const double units = std::trunc(tenths * kUnitsPerTenthPoint);
    return int32_t(std::clamp(units, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

// ---- The score
// --------------------------------------------------------------------------------------------------------

bool CScore::CreateFromSystemTemplate(CDocumentContext* document, const CPageTemplate& pageTemplate,
                                      CNewScoreSettings settings, TStaffLayout layout,
                                      const CPageTemplateSet& pages, const CSystemTemplates& templates,
                                      std::string* message) {
    // 1. The choice: the custom type builds a part, every other type loads its template's score file.
    const bool custom = settings.templateIndex == CSystemTemplates::kCustomIndex;
    SetDocument(document);

    // 2. The last entry with a one- or two-staff layout stands for the solo or the piano template.
    int index = settings.templateIndex;
    if (index >= templates.GetCount() - 1 && (layout.staves == 1 || layout.staves == 2))
        index = templates.FindByName(layout.staves == 1 ? kSoloTemplate : kPianoTemplate);

    // 3. A type the list does not hold.
    if (index < 0 || index >= templates.GetCount()) {
        if (message)
            *message = LoadString(kMessageTemplateNotFound);
        return false;
    }

    // 4. The template's score file, through the score file reader with its own messages.
    if (!custom) {
        const std::filesystem::path path = templates.GetTemplatePath(index);
        CZudReader reader(path, document);
        CScoreFile::SResult result;
        if (!reader.LoadFile())
            result.message = CScoreFile::MessageText(CScoreFile::kMessageCannotReadFile, path);
        else
            result = CScoreFile::LoadZud(*this, document, reader);
        if (!result.ok) {
            if (message)
                *message = result.message;
            return false;
        }
    }

    // 5. The user's instrument templates (the built-in ones when they cannot be read).
    m_instrumentTable = CInstrumentTable();

    // 6. The custom staves take their clefs and keys from the layout of the custom entry.
    if (custom) {
        templates.FillStaffLayout(index, pageTemplate.paperKind, layout);
        settings.ResetStaffTables();
        const int staves = std::clamp(int(layout.staves), 0, CNewScoreSettings::kStaffTableSize);
        for (int i = 0; i < staves; ++i) {
            settings.clefs[size_t(i)] = layout.entries[size_t(i)].clef;
            settings.keys[size_t(i)] = layout.entries[size_t(i)].key;
        }
    }

    // 7. Title and composer.
    SetTitleAndComposer(settings.title, settings.composer);

    // 8. The custom part.
    ObjectIdCounter* counter = document ? document->GetIdCounter() : nullptr;
    if (custom) {
        COperationTransaction transaction(document, nullptr, counter);
        transaction.SetOverrideScore(this);
        transaction.Begin(0);
        CreatePart(0, &transaction, pageTemplate, settings, layout, pages);
        transaction.End();
    }

    // 9. Tempo, part numbers and layout.
    SetDefaultTempoDirect(settings.tempoUnit, settings.tempoDots, settings.tempoRate);
    RenumberParts();
    Relayout(nullptr);

    // 10. A loaded template takes the dialog's page set-up.
    if (!custom) {
        COperationTransaction transaction(document, nullptr, counter);
        transaction.SetOverrideScore(this);
        transaction.Begin(0);
        ApplyPageTemplates(&transaction, pages, true, nullptr);
        transaction.End();
        Relayout(nullptr);
    }
    return true;
}

CPart* CScore::CreatePart(int index, COperationTransaction* transaction, const CPageTemplate& pageTemplate,
                          const CNewScoreSettings& settings, const TStaffLayout& layout,
                          const CPageTemplateSet& pages) {
    if (!transaction)
        return nullptr;
    // The empty part and its settings are one undo step: the insertion's own group nests in this one.
    transaction->Begin(kLabelInsertPart);
    CPart* part = InsertPartWithUndo(transaction, index);
    if (part)
        part->ApplyNewScoreSettings(*this, transaction, pageTemplate, settings, layout, pages);
    transaction->End();
    Relayout(nullptr);
    return part;
}

void CScore::ApplyPageTemplates(COperationTransaction* transaction, const CPageTemplateSet& pages,
                                bool reflow, CProgressDlg* progress) {
    if (progress)
        progress->BeginPhase(GetPartCount());
    for (const std::unique_ptr<CPart>& part : m_parts) {
        // The part keeps its own per-page templates and takes the set's page type, paper and fixed ones.
        CPageTemplateSet copy = part->GetPageTemplates();
        copy.SetMode(pages.GetMode());
        copy.SetPaper(pages.GetPaperKind(), pages.GetOrientation());
        for (int slot = 0; slot < CPageTemplateSet::kFixedCount; ++slot)
            copy.SetFixedTemplate(slot, pages.GetFixedTemplate(slot));
        part->SetPageTemplates(transaction, copy, reflow, progress);
        if (reflow)
            part->Relayout();
        if (progress)
            progress->Step();
    }
    if (progress)
        progress->EndPhase();
}

// ---- The part
// ---------------------------------------------------------------------------------------------------------

void CPart::ApplyNewScoreSettings(CScore& score, COperationTransaction* transaction,
                                  const CPageTemplate& pageTemplate, const CNewScoreSettings& settings,
                                  const TStaffLayout& layout, const CPageTemplateSet& pages) {
    (void)pageTemplate;
    CSystemManager* grid = GetSystemManager();
    if (!grid || grid->GetSystemCount() == 0 || grid->GetStaffCount() == 0)
        return;
    // The dialog's limits hold here too: a settings record from elsewhere cannot grow the grid without bound.
    const int staves = std::clamp(settings.stavesPerSystem, 1, CNewScoreSettings::kStaffTableSize);
    const int systems = std::clamp(settings.systems, 1, kMaxSystems);
    const int measures = std::clamp(settings.measuresPerSystem, 1, kMaxMeasuresPerSystem);

    // 1. Show flags and name.
    SetParam(transaction, ParamShowTitle, settings.showTitle != 0);
    SetParam(transaction, ParamShowComposer, settings.showComposer != 0);
    SetNameWithUndo(transaction, settings.partName);

    // 2. systems x measures columns, the first one indented.
    const int64_t spacing = (int64_t(settings.systemSpacing) - settings.staffSpacing) * 127 / 2;
    const int32_t systemSpacing = int32_t(std::clamp<int64_t>(spacing, INT32_MIN, INT32_MAX));
    for (int i = 0; i < systems * measures; ++i) {
        CSystem* system = i == 0 ? grid->GetSystem(0) : grid->InsertSystem(transaction, 1, false);
        if (!system)
            break;
        system->SetProperty(transaction, kPropertyIndent, i == 0 ? kFirstSystemIndent : 0);
        system->SetProperty(transaction, kProperty3, kSystemProperty3);
        system->SetProperty(transaction, kPropertySpacing, systemSpacing);
    }

    // 3. The staves, each with its measures in every column, its brackets and its instrument.
    ObjectIdCounter* counter = score.GetIdCounter();
    for (int i = 0; i < staves; ++i) {
        CStaff* staff = i == 0 ? grid->GetStaff(0) : grid->InsertStaff(transaction, 0, 0x7fffffff);
        if (!staff)
            break;
        staff->FillRowFromSystem(transaction, counter);
        staff->ShowAllMeasures(transaction);
        const TStaffLayoutEntry& entry = layout.entries[size_t(i)];
        staff->SetBracketFlags(transaction, entry.bracketFlags);
        staff->SetTemplate(transaction, entry.templateIndex);
    }

    // 4. Common time at the start.
    const int32_t timeId = transaction ? transaction->NewObjectId() : (counter ? ++*counter : 0);
    if (CTimeSignatureChunk* time = InsertTimeSignature(transaction, grid->GetSystem(0), timeId))
        time->ChangeWithUndo(transaction, 4, 0, 1);

    // 5. Distances, clefs and keys.
    ApplyStaffStart(score, CNewScoreSettings(settings), transaction);

    // 6. The page set-up chosen in the dialog (stored directly without a history, so that a new score made
    //    without one gets it too).
    SetPageTemplates(transaction, pages, true, nullptr);

    // 7. Layout, then the measures per printed line.
    score.Relayout(this);
    SetMeasuresPerLine(transaction, 0, grid->GetSystemCount() - 1, measures);

    // 8. A piano's hands panned apart, the upper one to the right as for recognised piano parts.
    if (settings.templateIndex == kPianoIndex && grid->GetRegularStaffCount() == 2) {
        grid->GetRegularStaff(0)->SetPanAllVoices(transaction, kUpperHandPan);
        grid->GetRegularStaff(1)->SetPanAllVoices(transaction, kLowerHandPan);
    }
}

void CPart::ApplyStaffStart(CScore& score, const CNewScoreSettings& settings,
                            COperationTransaction* transaction) {
    CSystemManager* grid = GetSystemManager();
    if (!grid)
        return;
    ObjectIdCounter* counter = score.GetIdCounter();
    auto newId = [&]() -> int32_t {
        return transaction ? transaction->NewObjectId() : (counter ? ++*counter : 0);
    };
    const bool custom = settings.templateIndex == CSystemTemplates::kCustomIndex;
    const int32_t distance = ToPageUnits(settings.staffSpacing * 0.5);
    const int32_t lineSpacing = ToPageUnits(settings.lineSpacing);
    int i = 0;
    for (CStaff* staff = grid->GetStaff(0); staff; staff = staff->GetNext(), ++i) {
        // Recorded with a history, so that redoing a new part brings its distances back too.
        if (IsRecording(transaction)) {
            staff->SetDistances(transaction, distance, distance, lineSpacing);
        } else {
            staff->SetTopDistanceAll(distance);
            staff->SetBottomDistanceAll(distance);
            staff->SetLineSpacingAll(lineSpacing);
        }
        CMeasure* first = staff->GetMeasure(0);
        if (settings.insertClefs && first) {
            // The custom type gives every staff the second clef value; the others one value per staff.
            const int j = custom ? 1 : std::min(i, CNewScoreSettings::kStaffTableSize - 1);
            if (CClefChunk* clef = InsertClefChunk(transaction, first, 0, newId()))
                clef->SetKindWithUndo(transaction, settings.clefs[size_t(j)]);
            if (!custom) {
                const int32_t key =
                    settings.keys[size_t(std::min(i, CNewScoreSettings::kStaffTableSize - 1))];
                const int32_t count = std::min(
                    std::abs(std::clamp(key, -CKeySignatureChunk::kMaxCount, CKeySignatureChunk::kMaxCount)),
                    CKeySignatureChunk::kMaxCount);
                const uint8_t kind = key <= 0 ? CKeySignatureChunk::kFlats : CKeySignatureChunk::kSharps;
                if (CKeySignatureChunk* signature = InsertKeySignature(transaction, newId(), first))
                    signature->ChangeWithUndo(transaction, count, kind, 1);
            }
        }
        staff->Update();
    }
}
