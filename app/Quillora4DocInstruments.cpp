// The score document's instrument commands.
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "ui/instruments/InstrumentTemplatesCommand.h"

void CQuillora4Doc::AddInstrumentCommands() {
    // Instrument Templates (Ctrl+F): the score's templates in the dialog, OK one undo step.
    CCmdTarget::AddCommand(
        kCommandInstrumentTemplates, [this] { OnInstrumentTemplates(); },
        [this](CCmdUI& ui) {
            if (!HasScore())
                ui.Disable("Needs a score");
            else if (!IsScoreReady())
                ui.Disable("The score is being changed");
            else
                ui.Enable();
        });
}

void CQuillora4Doc::OnInstrumentTemplates() {
    if (!HasScore() || !IsScoreReady())
        return;
    CQuillora4App* app = CQuillora4App::GetApp();
    QWidget* parent = app != nullptr ? app->GetMainFrame() : nullptr;
    if (!EditScoreInstrumentTemplates(*m_score, *m_transaction, parent))
        return;
    // The voice colours and instrument names shown may have changed.
    UpdateAllViews(nullptr);
}
