#pragma once

#include <QCoreApplication>
#include <QMdiArea>

#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "score/model/PropertiesOwner.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

// Opens one score window on the document in the main window, the way the program shows a document: a score
// view reading the test's settings, in its own window frame, initialised, and made the active document
// window with the pending events processed. The editor reads the given palette manager (none when null).
// Several window tests share this set-up; each keeps its own document and main-window preparation.
// Returns the view, or null when it made no editor; the window frame goes to zudOut when given. The main
// window owns both.
inline CQuillora4View* OpenScoreWindow(CMainFrame& frame, CQuillora4Doc& document, IPropertiesOwner& settings,
                                       CPaletteManager* palette, CZudFrame** zudOut = nullptr) {
    auto* zud = new CZudFrame;
    auto* view = new CQuillora4View;
    view->SetPreferenceSource(&settings);
    view->SetProgramSettings(&settings);
    view->SetDocument(&document);
    zud->SetView(view);
    frame.GetMdiArea()->addSubWindow(zud);
    zud->show();
    view->OnInitialUpdate();
    if (zudOut != nullptr)
        *zudOut = zud;
    if (view->GetEditor() == nullptr)
        return nullptr;
    if (palette != nullptr)
        view->GetEditor()->SetPalette(palette);
    frame.GetMdiArea()->setActiveSubWindow(zud);
    QCoreApplication::processEvents();
    return view;
}
