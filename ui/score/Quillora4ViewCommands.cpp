// The score view's editing commands: Edit, Tools and Notation of the score window's menus, the tool-box
// buttons with the same ids, and the score-properties context menu. Each command is thin: it sets the tool
// mode or calls one operation of the editor, then brings the layout and the views up to date.
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "app/TitleMenu.h"
#include "platform/StringTable.h"
#include "platform/qt/QtDrawContext.h"
#include "score/structure/Score.h"
#include "score/undo/OperationHistory.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/PasteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreSelection.h"

namespace {

// Edit.
constexpr uint32_t kUndoList = 34110, kRedoList = 34111;
constexpr uint32_t kUndo = 57643, kRedo = 57644, kCut = 57635, kCopy = 57634, kPaste = 57637,
                   kPasteReplace = 57639, kDelete = 57632, kSelectAll = 57642;
// Tools: the tool modes.
constexpr uint32_t kInsertMode = 32834, kDeleteByGroupMode = 32836, kSelectMode = 32855, kZoomMode = 375,
                   kNudgeMode = 32957, kPropertiesMode = 33186, kHandMode = 33207;
// Notation.
constexpr uint32_t kBeamNotes = 32776, kFlipStem = 32837, kSplitVoices = 32936, kVerticalAlignment = 32901,
                   kSwapStems = 63502, kHalfBeamDirection = 63547, kDeleteArticulations = 32900,
                   kDefaultVoices = 32892, kAutoBeaming = 63546, kAutoSpacing = 63545, kAlignToBottom = 63594;
constexpr uint32_t kNextPage = 32808, kPreviousPage = 32807, kScoreProperties = 32821;
// The score-properties menu's entries.
constexpr uint32_t kStaffSpacing = 35025, kStaffProperties = 35027, kBracketNone = 32951, kBrace = 32952,
                   kGrandStaff = 32953, kSystemManager = 32819, kPartLinking = 32939, kAddEmptyPages = 906,
                   kSystemAbove = 32827, kSystemBelow = 32830, kSystemRemove = 32833, kStaffInsert = 32917,
                   kStaffRemove = 32921, kOssiaAbove = 33213, kOssiaBelow = 33214, kOssiaRemove = 33215,
                   kGoTo = 32876;
// Unlike the ids above, this one is never sent as a command: CreateScorePropertiesMenu passes it
// to LoadString for the menu's title text.
constexpr uint32_t kScorePropertiesTitle = 24764;
// The key code the editor gets for the Delete key.
constexpr uint32_t kDeleteKey = 46;
// The stem direction bits of inserted notes in the tool-mode word.
constexpr uint32_t kStemBits = 0x1 | 0x2;

} // namespace

// Falls back to the palette from CPaletteManager::Get() while the view has no editor, so callers
// get a usable reference either way and the tool-mode commands can run without an editor.
CPaletteManager& CQuillora4View::GetToolPalette() const {
    return m_editor != nullptr ? m_editor->GetPalette() : CPaletteManager::Get();
}

// Asks the view's own command map first and the main frame second. A false result means that
// nobody answered, and ui then holds no usable state; CreateScorePropertiesMenu shows such an
// entry disabled.
bool CQuillora4View::UpdateCommand(uint32_t id, CCmdUI& ui) {
    ui.id = id;
    if (OnCmdMsg(id, &ui))
        return true;
    if (CQuillora4App* app = CQuillora4App::GetApp(); app != nullptr && app->GetMainFrame() != nullptr)
        return app->GetMainFrame()->RouteUpdate(id, ui);
    return false;
}

// Returns the decision as well as writing it to ui, so an updater can add a condition of its own.
// After true, m_editor is known to be non-null; after false, the updater should stop, or it would
// replace the reason given here.
bool CQuillora4View::EnableIfEditable(CCmdUI& ui) const {
    if (m_editor != nullptr && IsScoreReady()) {
        ui.Enable();
        return true;
    }
    ui.Disable("The score is not ready");
    return false;
}

// Needs a non-null m_editor. The layout comes before the update so that the views draw the new
// positions; with no score the views are still updated.
void CQuillora4View::RelayoutAndUpdateViews() {
    if (CScore* score = m_editor->GetScore())
        score->Relayout(nullptr);
    UpdateAllViews();
}

// Assigning a null image throws away the picture drawn so far. update() only queues a paint event,
// so several calls in one command cost a single repaint. Other views are not touched.
void CQuillora4View::RedrawFromScratch() {
    m_backBuffer = QImage();
    update();
}

// Registers each command as an id, an action and an updater. Most actions use m_editor without
// testing it, so they must run only while their updater enables them. The local lambdas are
// captured by value because the registered handlers outlive this function.
void CQuillora4View::AddEditorCommands() {
    // The commands that edit need the editor and a score that no worker is changing.
    auto editable = [this](CCmdUI& ui) { return EnableIfEditable(ui); };
    auto needsSelection = [this, editable](CCmdUI& ui) {
        if (!editable(ui))
            return;
        // Reached only once editable has returned true, which is what makes this use of m_editor
        // valid.
        const CScoreSelection* selection = m_editor->GetSelection();
        if (selection == nullptr || selection->IsEmpty())
            ui.Disable("Needs a selection");
    };
    // Endings: the score laid out again and every view updated; the view drawn again.
    auto relayout = [this] { RelayoutAndUpdateViews(); };
    auto repaint = [this] { RedrawFromScratch(); };
    // One command on the editor with its ending.
    auto addEdit = [this, editable](uint32_t id, void (CScoreEditor::*operation)(),
                                    std::function<void()> ending) {
        // The editor is looked up when the command runs, not when it is registered. get() is
        // needed because smart pointers do not provide the ->* operator.
        AddCommand(
            id,
            [this, operation, ending] {
                (m_editor.get()->*operation)();
                // The operations passed to addEdit return nothing, so the ending runs whether or
                // not the score was changed.
                ending();
            },
            editable);
    };

    // ---- Edit
    AddCommand(
        kUndo, [this] { OnEditUndo(false); },
        [this, editable](CCmdUI& ui) {
            // The order of the two tests matters: the history is asked only when the score is
            // ready, and a "not ready" reason is not overwritten.
            if (editable(ui) && !GetScoreDocument()->GetHistory().CanUndo())
                ui.Disable("Nothing to undo");
        });
    AddCommand(
        kRedo, [this] { OnEditUndo(true); },
        [this, editable](CCmdUI& ui) {
            if (editable(ui) && !GetScoreDocument()->GetHistory().CanRedo())
                ui.Disable("Nothing to redo");
        });
    // The tool box's drop-downs beside Undo and Redo: the history list of this view's document.
    auto showHistory = [this](uint32_t command) {
        // The cast gives null when the view's top-level window is not a CMainFrame; the
        // application's main frame then takes its place.
        CMainFrame* frame = qobject_cast<CMainFrame*>(window());
        if (frame == nullptr)
            if (CQuillora4App* app = CQuillora4App::GetApp())
                frame = app->GetMainFrame();
        // The frame receives kUndo or kRedo, not the ids of the drop-downs, and tells from that
        // which list to show.
        if (frame != nullptr)
            frame->ShowUndoRedoList(command, this);
    };
    AddCommand(
        kUndoList, [showHistory] { showHistory(kUndo); },
        [this, editable](CCmdUI& ui) {
            if (editable(ui) && !GetScoreDocument()->GetHistory().CanUndo())
                ui.Disable("Nothing to undo");
        });
    AddCommand(
        kRedoList, [showHistory] { showHistory(kRedo); },
        [this, editable](CCmdUI& ui) {
            if (editable(ui) && !GetScoreDocument()->GetHistory().CanRedo())
                ui.Disable("Nothing to redo");
        });
    AddCommand(
        kCopy, [this] { m_editor->EditCopy(); }, needsSelection);
    AddCommand(
        kCut,
        [this] {
            m_editor->EditCut();
            UpdateAllViews();
        },
        needsSelection);
    AddCommand(
        kDelete,
        [this, relayout, repaint] {
            // The editor may take the Delete key itself (a symbol it is editing).
            if (m_editor->OnKeyDown(kDeleteKey)) {
                // The key was used up by the editor, so the selected objects must stay. Returning
                // here keeps one key press from deleting twice, and redrawing this view is enough.
                repaint();
                return;
            }
            m_editor->DeleteSelectedObjects();
            relayout();
        },
        needsSelection);
    addEdit(kSelectAll, &CScoreEditor::SelectAllInPart, [this] { UpdateAllViews(); });
    for (uint32_t id : {kPaste, kPasteReplace})
        AddCommand(
            id,
            [this, id] {
                // Nothing is inserted by the command itself: it puts the palette into the matching
                // paste mode.
                OnEditPaste(id == kPaste ? CPaletteManager::ModePaste : CPaletteManager::ModePasteReplace);
            },
            [this, editable](CCmdUI& ui) {
                if (editable(ui) && GetPasteManager() == nullptr)
                    ui.Disable("Needs the program's score clipboard");
            });

    // ---- Tools: one exclusive mode each, checked while it is on. Select, Zoom and Nudge are toggles that
    // give the previous mode back.
    struct SModeCommand {
        // The command id, also used to find the updater.
        uint32_t id;
        // The bit in the tool-mode word that the command switches on and that its check mark
        // reflects.
        uint32_t mode;
        // True sends the command through ToggleExclusiveMode instead of SetExclusiveMode.
        bool toggle;
    };
    static constexpr SModeCommand kModes[] = {
        {kInsertMode, CPaletteManager::ModeInsert, false},
        {kDeleteByGroupMode, CPaletteManager::ModeDeleteByGroup, false},
        {kSelectMode, CPaletteManager::ModeSelect, true},
        {kZoomMode, CPaletteManager::ModeZoom, true},
        {kNudgeMode, CPaletteManager::ModeNudge, true},
        {kPropertiesMode, CPaletteManager::ModeProperties, false},
        {kHandMode, CPaletteManager::ModeHand, false},
    };
    for (const SModeCommand& command : kModes)
        AddCommand(
            command.id,
            [this, command] {
                CPaletteManager& palette = GetToolPalette();
                if (command.toggle)
                    palette.ToggleExclusiveMode(command.mode);
                else
                    palette.SetExclusiveMode(command.mode);
                UpdateAllViews();
            },
            [this, command](CCmdUI& ui) {
                // Enabled without asking editable, since GetToolPalette works without an editor
                // too.
                ui.Enable();
                // SetCheck is called with 0 as well as 1, so the command reports a check state
                // even while its mode is off.
                ui.SetCheck((GetToolPalette().GetToolMode() & command.mode) != 0 ? 1 : 0);
            });

    // ---- Notation: the commands on the selection
    addEdit(kBeamNotes, &CScoreEditor::BeamSelection, [this] { UpdateAllViews(); });
    AddCommand(
        kFlipStem,
        [this, relayout] {
            // A true result means that stems were flipped in the score, which therefore needs a
            // new layout. Otherwise only the tool mode changes and the layout can stay.
            if (m_editor->FlipSelectedStems()) {
                relayout();
                return;
            }
            // Nothing to flip: the stems of the notes inserted next point the other way.
            CPaletteManager& palette = GetToolPalette();
            // The XOR inverts both stem bits, and the mask keeps the rest of the mode word out of
            // the new value. With kStemBits 0x3, a current 0x1 becomes 0x2 and 0x2 becomes 0x1; if
            // neither bit is set, both become set.
            palette.SetModeFlags(kStemBits, (palette.GetToolMode() & kStemBits) ^ kStemBits);
            UpdateAllViews();
        },
        editable);
    // The ending chosen for an operation decides how far its result is carried from here: relayout
    // lays the score out and updates the views, UpdateAllViews skips the layout, and repaint
    // redraws this view alone.
    addEdit(kSplitVoices, &CScoreEditor::SplitVoices, relayout);
    addEdit(kVerticalAlignment, &CScoreEditor::AlignVertically, relayout);
    addEdit(kSwapStems, &CScoreEditor::SwapStems, relayout);
    addEdit(kHalfBeamDirection, &CScoreEditor::ToggleHalfBeams, relayout);
    addEdit(kDeleteArticulations, &CScoreEditor::DeleteSelectedArticulations, relayout);
    addEdit(kDefaultVoices, &CScoreEditor::RestoreDefaultVoices, repaint);
    addEdit(kAutoBeaming, &CScoreEditor::ApplyAutoBeams, [this] { UpdateAllViews(); });
    addEdit(kAutoSpacing, &CScoreEditor::ApplyAutoSpace, [this] { UpdateAllViews(); });
    addEdit(kAlignToBottom, &CScoreEditor::AlignChordDiagrams, repaint);

    // ---- Pages: the view and its twin scroll to the new page's corner.
    for (uint32_t id : {kNextPage, kPreviousPage})
        AddCommand(
            id, [this, id] { StepPage(id == kNextPage); },
            [this, id, editable](CCmdUI& ui) {
                if (!editable(ui))
                    return;
                // Page indexes start at 0, so index 0 disables kPreviousPage. A score with a
                // single page has both commands disabled.
                if (id == kNextPage && m_editor->IsLastPage())
                    ui.Disable("This is the last page");
                else if (id == kPreviousPage && m_editor->GetPageIndex() <= 0)
                    ui.Disable("This is the first page");
            });

    // ---- The score-properties menu and its entries
    AddCommand(
        kScoreProperties, [this] { OnScoreProperties(); }, editable);
    // Builds an ending for the system and staff commands. layOut is fixed at registration, and in
    // both cases the back buffer is dropped last, after the layout and the update of the views.
    auto systemEnding = [this, repaint, relayout](bool layOut) {
        return [repaint, relayout, layOut, this] {
            if (layOut)
                relayout();
            else
                UpdateAllViews();
            repaint();
        };
    };
    addEdit(kSystemAbove, &CScoreEditor::InsertSystemAbove, systemEnding(true));
    addEdit(kSystemBelow, &CScoreEditor::InsertSystemBelow, systemEnding(true));
    addEdit(kSystemRemove, &CScoreEditor::RemoveSystem, systemEnding(false));
    // Registered without addEdit because its updater has a further condition: the editor must
    // report that a staff can be removed.
    AddCommand(
        kStaffRemove,
        [this, ending = systemEnding(false)] {
            m_editor->RemoveStaffLine();
            ending();
        },
        [this, editable](CCmdUI& ui) {
            if (editable(ui) && !m_editor->CanRemoveStaff())
                ui.Disable("The system shows no other staff");
        });
    AddStaffPropertiesCommands();
    // Entries whose dialogs and commands are not in the program yet.
    AddSpacingCommands();
    for (uint32_t id : {kOssiaAbove, kOssiaBelow})
        AddUnavailableCommand(id, "Needs the score-structure commands");
    AddNavigationCommands();
    AddPrintCommands();
    AddStructureCommands();
    AddUnifyCommands();
    AddPercussionCommands();
    AddSystemManagerCommands();
    AddTransposeCommands();
    AddPageSetupCommands();
    AddPartCommands();
    AddRelinkCommands();
    AddAssociateCommands();
    AddDrumTrackCommands();
    AddTextStylesCommands();
    AddCommand(
        kOssiaRemove, [] {},
        [this](CCmdUI& ui) {
            // This entry stays disabled in both cases; only the reason differs. Without an editor
            // it reads "There is no ossia here".
            ui.Disable(m_editor != nullptr && m_editor->IsOssiaStaff() ? "Needs the score-structure commands"
                                                                       : "There is no ossia here");
        });
}

void CQuillora4View::OnEditUndo(bool redo) {
    CQuillora4Doc* document = GetScoreDocument();
    if (document == nullptr || !IsScoreReady())
        return;
    COperationHistory& history = document->GetHistory();
    // Zero means that no step was taken, so the costly measuring and layout are skipped.
    if ((redo ? history.Redo() : history.Undo()) == 0)
        return;
    RefreshAfterHistoryStep();
}

// Brings everything derived from the score back in line after a history step. The order counts:
// text extents are measured first, then the layout is made, then event times are computed, and the
// views draw last.
void CQuillora4View::RefreshAfterHistoryStep() {
    CQuillora4Doc* document = GetScoreDocument();
    if (document == nullptr)
        return;
    if (CScore* score = document->GetScore()) {
        // Texts are measured at the resolution of the screen the view shows on.
        QImage screen(1, 1, QImage::Format_ARGB32_Premultiplied);
        // QImage wants dots per metre, and an inch is 0.0254 m: 96 dpi gives 96 / 0.0254 = 3779.5,
        // cut to 3779. The lower limit of 1 keeps the resolution above zero.
        screen.setDotsPerMeterX(int(std::max(1, logicalDpiX()) / 0.0254));
        screen.setDotsPerMeterY(int(std::max(1, logicalDpiY()) / 0.0254));
        {
            // The one-pixel image only carries the resolution and is never shown. The inner block
            // ends the painter before the image it paints on is destroyed.
            QPainter painter(&screen);
            CQtDrawContext dc(painter, false);
            score->UpdateTextExtents(dc);
        }
        score->Relayout(nullptr);
        score->ComputeEventTimes();
    }
    UpdateAllViews();
}

void CQuillora4View::OnEditPaste(uint32_t mode) {
    CPasteManager* manager = GetPasteManager();
    if (manager == nullptr)
        return;
    // An open in-place text edit would take the text clipboard instead; text editing is not in the program
    // yet, so the score clipboard always answers.
    manager->SetShowDialog(true);
    CPaletteManager& palette = GetToolPalette();
    // Choosing the same paste command again leaves the mode as it is, but the dialog flag above
    // has been set anew.
    if ((palette.GetToolMode() & mode) == 0)
        palette.SetExclusiveMode(mode);
    UpdateAllViews();
}

// Properties mode is enough by itself. Insert and delete-by-group modes qualify only while no tool
// is picked (current tool 0); with a tool in hand the answer is false.
bool CQuillora4View::OpensScorePropertiesMenu() const {
    const CPaletteManager& palette = GetToolPalette();
    const uint32_t mode = palette.GetToolMode();
    if ((mode & CPaletteManager::ModeProperties) != 0)
        return true;
    return palette.GetCurrentTool() == 0 &&
           (mode & (CPaletteManager::ModeInsert | CPaletteManager::ModeDeleteByGroup)) != 0;
}

// The caller owns the menu, and its submenus go with it. Enabled and checked states are read once,
// while the menu is built, so it has to be built again for each showing.
std::unique_ptr<CTitleMenu> CQuillora4View::CreateScorePropertiesMenu() {
    auto menu = std::make_unique<CTitleMenu>(this);
    menu->setObjectName("menu22502");
    auto add = [this](QMenu* into, uint32_t id, const char* text) {
        QAction* action = into->addAction(QString::fromUtf8(text));
        action->setData(uint(id));
        action->setObjectName(QString("menu22502command%1").arg(id));
        // With the view as context object, Qt drops the connection when the view is destroyed.
        connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
        CCmdUI ui;
        const bool answered = UpdateCommand(id, ui);
        action->setEnabled(answered && ui.enabled);
        // The reason for a disabled entry is shown as its status tip. A command that nobody
        // answered is disabled without one.
        action->setStatusTip(answered && !ui.enabled ? QString::fromStdString(ui.reason) : QString());
        // A negative value stands for a command without a check state, which stays a plain entry;
        // 0 makes it checkable but unchecked.
        if (ui.checked >= 0) {
            action->setCheckable(true);
            action->setChecked(ui.checked > 0);
        }
    };
    add(menu.get(), kStaffSpacing, "Line/Staff Spacing");
    add(menu.get(), kStaffProperties, "Staff Properties");
    QMenu* bracketing = menu->addMenu("&Bracketing");
    add(bracketing, kBracketNone, "None");
    add(bracketing, kBrace, "Brace");
    add(bracketing, kGrandStaff, "Grand Staff");
    // Qt shows the text after the tab in the shortcut column. It is a label only and binds no key
    // here.
    add(menu.get(), kSystemManager, "System Manager...\tCtrl+M");
    add(menu.get(), kPartLinking, "Part &Linking...\tCtrl+L");
    add(menu.get(), kAddEmptyPages, "Add empty pages...");
    QMenu* system = menu->addMenu("System");
    add(system, kSystemAbove, "Insert above");
    add(system, kSystemBelow, "Insert below");
    add(system, kSystemRemove, "Remove");
    QMenu* staff = menu->addMenu("Staff / Part");
    add(staff, kStaffInsert, "Insert...");
    add(staff, kStaffRemove, "Remove");
    QMenu* ossia = menu->addMenu("Ossia");
    add(ossia, kOssiaAbove, "Insert above");
    add(ossia, kOssiaBelow, "Insert below");
    add(ossia, kOssiaRemove, "Remove");
    add(menu.get(), kGoTo, "Go To...\tCtrl+G");
    menu->AddTitle(QString::fromStdString(LoadString(kScorePropertiesTitle)));
    return menu;
}

void CQuillora4View::ShowScorePropertiesMenu(const QPoint& global) {
    if (m_editor == nullptr)
        return;
    std::unique_ptr<CTitleMenu> menu = CreateScorePropertiesMenu();
    // exec blocks until the menu closes, so the menu outlives the command it triggers and is
    // deleted on return.
    menu->exec(global);
}

// The command can arrive while the cursor is outside the view, so the point is moved to the
// nearest spot inside it. In a view 800 pixels wide, right() is 799: x = -20 becomes 0 and x = 900
// becomes 799.
void CQuillora4View::OnScoreProperties() {
    const QRect client = rect();
    QPoint point = mapFromGlobal(QCursor::pos());
    point.setX(std::clamp(point.x(), client.left(), client.right()));
    point.setY(std::clamp(point.y(), client.top(), client.bottom()));
    ShowScorePropertiesMenu(mapToGlobal(point));
}
