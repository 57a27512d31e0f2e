/*
 * Builds the main window around an MDI area and ties its menus and tool boxes to commands. One
 * QAction is kept per command id, so a menu row and a button share state and key. A trigger goes
 * to RouteCommand, which offers the id to the active view, its document, the child frame, this
 * window and the application in that order; RouteUpdate asks the same chain for enabling and check
 * marks. Activating a document window switches the menus and refreshes the buttons. Tool-box
 * arrangements, numbered 0 to 5, are each remembered in a slot of their own.
 */
#include "app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>

#include "app/ChildFrame.h"
#include "app/CommandIcon.h"
#include "app/CommandIds.h"
#include "app/DocTemplate.h"
#include "app/Document.h"
#include "app/MiniConsole.h"
#include "app/QLStatusBar.h"
#include "app/Quillora4Doc.h"
#include "app/View.h"
#include "midi/playback/MidiDeviceManager.h"
#include "platform/MessageBox.h"
#include "platform/NamedSettings.h"
#include "platform/StringTable.h"
#include "platform/qt/WindowPlacement.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/CheckedMessageBox.h"
#include "ui/dialogs/DialogUndoRedo.h"
#include "ui/dialogs/TaskDlg.h"
#include "ui/midi/MidiPlayRangeDialog.h"
#include "ui/score/PaletteBar.h"
#include "ui/score/PaletteManager.h"

namespace {

// Command ids in button order for MakeToolBox, which turns each 0 into a separator.
const std::vector<uint32_t> kMainButtons = {57600, 57601, 57603, 57607, 57635, 57634, 57637,
                                            57643, 57644, 32867, 32863, 375,   33207, 32928,
                                            57651, 32807, 32808, 0,     32872, 32809, 32925};
const std::vector<uint32_t> kZudButtons = {33186, 32855, 32834, 32836, 0, 33189, 32839, 0,     32851,
                                           63505, 63506, 0,     33159, 0, 33174, 32988, 32989, 0};
const std::vector<uint32_t> kImageButtons = {32805, 374,   371,   32771, 0,   365, 0,    373,
                                             372,   33194, 33173, 142,   143, 0,   34107};
const std::vector<uint32_t> kNavigatorButtons = {32914, 32867, 32863, 32853, 32819,
                                                 32818, 34109, 57600, 57651, 34103};
const std::vector<uint32_t> kPrintPreviewButtons = {57607, 33207, 375, 32818, 33199};

} // namespace

// The order matters: tool boxes must exist before drop-down buttons are looked up in them and
// before ApplyDefaultLayout arranges them, and the arrangement slots are reset last, once all
// boxes are in place.
CMainFrame::CMainFrame(CCmdTarget* application, IPropertiesOwner* settings)
    : m_application(application), m_settings(settings) {
    setObjectName("mainFrame");
    // The history drop-down is made once, hidden, and kept.
    m_undoRedo = new CDialogUndoRedo(this);
    m_undoRedo->hide();
    setWindowTitle(QString::fromStdString(LoadString(57344)));
    setAcceptDrops(true);
    setDockNestingEnabled(true);
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName("mdiArea");
    setCentralWidget(m_mdiArea);
    // The area's sub-windows become children of its viewport, so watching the viewport for added
    // children is how eventFilter finds each new document window.
    m_mdiArea->viewport()->installEventFilter(this);
    CMultiDocTemplate::SetMdiArea(m_mdiArea);
    // Qt also sends this signal with no window when activation is lost, so the handler asks for
    // the active window itself instead of using the argument.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] {
        UpdateDocumentMenus();
        UpdateToolBoxes();
        // The open play-range dialog follows the sequence of the document whose window became active.
        if (CMidiPlayRangeDialog* range = CMidiPlayRangeDialog::GetInstance())
            if (CQuillora4Doc* document = GetActiveScoreDocument(); document && document->GetMidi())
                range->SetMidi(document->GetMidi());
        // So does the playback console, while it follows the active document.
        if (CQuillora4Doc* document = GetActiveScoreDocument())
            document->ShowPlaybackConsole(false);
    });

    // Placement: the work area less the left margin, or the stored rectangle cut to the work area.
    setGeometry(GetDefaultRect());
    RestoreWindowRect(NamedSetting::MainWindowRect, this);

    // The two drop-down buttons are found through this box, so it has to be filled first;
    // AddDropDownButton does nothing when the button is missing.
    MakeToolBox(MainBar, 65, kMainButtons);
    AddDropDownButton(MainBar, Command::EditUndo, Command::UndoList);
    AddDropDownButton(MainBar, Command::EditRedo, Command::RedoList);
    MakeToolBox(ZudBar, 66, kZudButtons);
    // This box has no command buttons. The console goes in as a widget, which Qt wraps in a
    // QWidgetAction, and UpdateToolBoxes leaves such actions out.
    QToolBar* mini = MakeToolBox(MiniConsoleBar, 110, {});
    m_miniConsole = new CQLMiniConsole(mini);
    m_miniConsole->Create(this, 0, MiniConsoleBar);
    mini->addWidget(m_miniConsole);
    MakeToolBox(ImageBar, 67, kImageButtons);
    MakeToolBox(NavigatorBar, 64, kNavigatorButtons);
    m_statusBar = new CQLStatusBar(this);
    setStatusBar(m_statusBar);
    m_statusBar->InitPanes();
    MakeToolBox(PrintPreviewBar, 367, kPrintPreviewButtons);
    m_toolBoxes[NavigatorBar]->setIconSize(QSize(41, 46));
    m_toolBoxes[PrintPreviewBar]->setIconSize(QSize(67, 21));
    // Kind -1 has no row in the table and falls back to row 0. The result is stored under the
    // named bar state, which is read back below and again by ResetToolsAndPalettes.
    ApplyDefaultLayout(-1);
    SaveBarStateNamed(NamedSetting::BarState, this);

    BuildMenus();
    AddFrameCommands();

    // The arrangements start from the default bar state.
    LoadBarStateNamed(NamedSetting::BarState, this);
    // Kind -1 means no arrangement yet. With it SwitchDockLayout(0) does not return early as
    // unchanged, has no old arrangement to save, and takes the default rather than a stored state;
    // it then fills slot 0.
    m_layoutValid.fill(false);
    m_layoutKind = -1;
    SwitchDockLayout(0, false);
    m_miniConsoleCompact = false;
    SetVoiceButtons(1, true);

    // The score editor's palette bars float over this window, hidden until a score or image view is active.
    CPaletteManager::Get().CreateBars(this);
}

CMainFrame::~CMainFrame() {
    // The document windows go with the base class; nothing may reach this object's handlers by then.
    m_mdiArea->disconnect(this);
    m_mdiArea->viewport()->removeEventFilter(this);
    for (QMdiSubWindow* window : m_mdiArea->subWindowList())
        window->disconnect(this);
    // The pointer is cleared only while it still names this window's area, so an area registered
    // by another main window in the meantime stays in force.
    if (CMultiDocTemplate::GetMdiArea() == m_mdiArea)
        CMultiDocTemplate::SetMdiArea(nullptr);
}

void CMainFrame::SetPaneText(int pane, const std::string& text) {
    m_statusBar->SetPaneText(pane, text);
}

std::string CMainFrame::GetPaneText(int pane) const {
    return m_statusBar->GetPaneText(pane);
}

// A QRect made from two corner points includes the second one, hence the 1 taken off. With top 0
// and bottom 1080 the last row is 1079 and the height 1080; the width is right minus left minus
// kLeftMargin.
QRect CMainFrame::GetDefaultRect() {
    const SNamedRect area = GetWorkArea();
    return QRect(QPoint(area.left + kLeftMargin, area.top), QPoint(area.right - 1, area.bottom - 1));
}

// Creates a box, fills it with the shared actions and registers it under its bar number, through
// which the rest of the class finds it. Where it ends up is decided later by ApplyDefaultLayout or
// a restored state.
QToolBar* CMainFrame::MakeToolBox(EBar bar, uint32_t captionId, const std::vector<uint32_t>& buttons) {
    QToolBar* box = new QToolBar(QString::fromStdString(LoadString(captionId)), this);
    // saveState and restoreState recognize a tool bar by its object name. The name comes from the
    // bar number, so renumbering EBar would make stored states miss or swap boxes.
    box->setObjectName(QString("toolBox%1").arg(int(bar)));
    box->setProperty("barId", int(bar));
    box->setAllowedAreas(Qt::AllToolBarAreas);
    for (uint32_t id : buttons) {
        if (id == 0)
            box->addSeparator();
        else
            box->addAction(GetAction(id));
    }
    addToolBar(Qt::TopToolBarArea, box);
    m_toolBoxes[bar] = box;
    return box;
}

// Gives an existing button a second command behind an arrow. The id is left on the button as a
// property, which eventFilter reads when the arrow is pressed.
void CMainFrame::AddDropDownButton(EBar bar, uint32_t buttonId, uint32_t dropDownId) {
    QToolBar* box = GetToolBox(bar);
    // The tool bar made the button itself when the action was added; widgetForAction gives null
    // when the action is not in this box.
    auto* button =
        box != nullptr ? qobject_cast<QToolButton*>(box->widgetForAction(GetAction(buttonId))) : nullptr;
    if (button == nullptr)
        return;
    // The button shows a drop-down arrow; a press on the arrow runs the drop-down command (see eventFilter).
    button->setPopupMode(QToolButton::MenuButtonPopup);
    // The action is added to the button as well, but a left press on the arrow is taken by
    // eventFilter before Qt opens a menu with it.
    button->addAction(GetAction(dropDownId));
    button->setProperty("dropDownCommand", uint(dropDownId));
    button->installEventFilter(this);
}

// Opens the one kept history window for undo or redo. It stays closed for other commands, for a
// view whose document is not a score, and for an empty history.
void CMainFrame::ShowUndoRedoList(uint32_t command, CView* view) {
    if (command != Command::EditUndo && command != Command::EditRedo)
        return;
    // A dynamic_cast of null gives null, so a missing view, a missing document and a document of
    // another kind all end at the same test.
    auto* document = dynamic_cast<CQuillora4Doc*>(view != nullptr ? view->GetDocument() : nullptr);
    if (document == nullptr)
        return;
    std::vector<std::string> rows;
    document->GetHistory().FillList(rows, int(command));
    if (rows.empty())
        return;
    m_undoRedo->SetCommand(int(command));
    m_undoRedo->SetDocument(document);
    m_undoRedo->Fill(rows);
    // Below the button: its bottom-left corner is the drop-down's top-left corner.
    QPoint corner = QCursor::pos();
    // The mouse position remains the corner when the button is not on screen, for instance in
    // arrangement 4, whose default hides the Main box.
    if (QToolBar* box = GetToolBox(MainBar))
        if (QWidget* button = box->widgetForAction(GetAction(command));
            button != nullptr && button->isVisible())
            corner = button->mapToGlobal(QPoint(0, button->height()));
    m_undoRedo->Place(corner, int(rows.size()));
    m_undoRedo->show();
    m_undoRedo->raise();
    m_undoRedo->activateWindow();
}

// Null for a bar that MakeToolBox has not made yet.
QToolBar* CMainFrame::GetToolBox(EBar bar) const {
    auto found = m_toolBoxes.find(bar);
    return found == m_toolBoxes.end() ? nullptr : found->second;
}

// Gives the single action of a command, made on first request and owned by this window. Since
// menus and tool boxes share it, a change of its enabling, check mark, text or key shows
// everywhere it is used.
QAction* CMainFrame::GetAction(uint32_t id) {
    auto found = m_actions.find(id);
    if (found != m_actions.end())
        return found->second;
    // The command's name serves both as the text and as the key by which its icon is found.
    const std::string name = GetCommandName(id);
    QAction* action = new QAction(CommandIcon(name), QString::fromStdString(name), this);
    // UpdateAction reads the id back from here to know which command to ask about.
    action->setData(uint(id));
    action->setObjectName(QString("command%1").arg(id));
    // Menus give the action their own text; tool-box buttons keep the command's name.
    action->setIconText(QString::fromStdString(name));
    action->setToolTip(QString::fromStdString(name));
    connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
    m_actions[id] = action;
    return action;
}

// Puts the shared action into a menu with the menu's wording, so the text set last holds for each
// menu that has the command. An empty shortcut leaves a key set elsewhere as it is; it does not
// clear it.
QAction* CMainFrame::AddMenuRow(QMenu* menu, uint32_t id, const char* text, const QKeySequence& shortcut) {
    QAction* action = GetAction(id);
    action->setText(QString::fromUtf8(text));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    menu->addAction(action);
    return action;
}

// Makes the menus that stay whatever window is active. Those that depend on the document window
// are added later by UpdateDocumentMenus, in front of the View menu.
void CMainFrame::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QString::fromStdString(LoadString(47320)));
    file->setObjectName("fileMenu");
    AddMenuRow(file, Command::FileNew, "New &ZUD...", QKeySequence(Qt::CTRL | Qt::Key_N));
    AddMenuRow(file, Command::NewMidi, "New &MIDI");
    AddMenuRow(file, Command::MidiInput, "New MIDI from &Input");
    AddMenuRow(file, Command::FileOpen, "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O));
    // Scanning: Acquire, the device list, and which dialog Acquire scans with.
    QMenu* scan = file->addMenu(QString::fromStdString(LoadString(47441)));
    scan->setObjectName("scanMenu");
    AddMenuRow(scan, Command::Acquire, "&Acquire...");
    AddMenuRow(scan, Command::SelectScanner, "&Select Scanner...");
    scan->addSeparator();
    AddMenuRow(scan, Command::ScanWithOwnDialog, "&Quillora's");
    AddMenuRow(scan, Command::ScanWithDeviceDialog, "&Your Scanner's");
    AddMenuRow(file, Command::FileClose, "&Close");
    AddMenuRow(file, Command::FileSave, "&Save", QKeySequence(Qt::CTRL | Qt::Key_S));
    AddMenuRow(file, Command::FileSaveAs, "Save &As...");
    // The score window's export and print rows, answered by the active score view.
    AddMenuRow(file, Command::SaveAsPdf, "Save as PDF");
    AddMenuRow(file, Command::SaveAsWave, "Save as .WAV");
    AddMenuRow(file, Command::SaveMusicXmlOpenFinale, "Save and Open MusicXML file in Finale");
    file->addSeparator();
    AddMenuRow(file, Command::FilePrint, "&Print...", QKeySequence(Qt::CTRL | Qt::Key_P));
    AddMenuRow(file, Command::PrintPreview, "Print Preview");
    AddMenuRow(file, Command::PageSetup, "&Page Setup...");
    AddMenuRow(file, Command::PrintSetup, "Print Set&up...");
    AddMenuRow(file, Command::CdWriter, "CD &Writer...");
    // Both separators are kept because FillRecentFiles inserts its rows before the second and
    // hides the first when there are no files.
    m_recentSeparator = file->addSeparator();
    m_exitSeparator = file->addSeparator();
    AddMenuRow(file, Command::AppExit, "E&xit");
    // The recent files stand between the two separators, rebuilt each time the menu opens.
    connect(file, &QMenu::aboutToShow, this, [this, file] { FillRecentFiles(file); });

    QMenu* view = menuBar()->addMenu(QString::fromStdString(LoadString(47321)));
    view->setObjectName("viewMenu");
    // These rows are given no wording of their own and keep the command's name, which GetAction
    // set.
    for (uint32_t id : {Command::ViewTiffAndZud, Command::ViewTiffOnly, Command::ViewZudOnly,
                        Command::SplitHorizontal, Command::SplitVertical, Command::CloseOverlay})
        view->addAction(GetAction(id));
    AddMenuRow(view, Command::MainView, "Return to Main View");
    view->addSeparator();
    AddMenuRow(view, Command::AssociateImages, "&Associate Image Files...");
    view->addSeparator();
    QMenu* boxes = view->addMenu(QString::fromStdString(LoadString(47324)));
    AddMenuRow(boxes, Command::NavigatorBox, "&Navigator");
    AddMenuRow(boxes, Command::ImageBox, "&Image Toolbar");
    AddMenuRow(boxes, Command::MainBox, "&Main Toolbar");
    AddMenuRow(boxes, Command::ZudBox, "&ZUD Toolbar");
    AddMenuRow(boxes, Command::MiniConsoleBox, "Mini &Console");
    AddMenuRow(boxes, Command::PrintPreviewBox, "&Print Preview Toolbar");
    QMenu* display = view->addMenu(QString::fromStdString(LoadString(47325)));
    AddMenuRow(display, Command::TimeAsMeasureBeatTick, "Time as &Measure:Beat:Tick");
    AddMenuRow(display, Command::TimeAsTicks, "Time as &Ticks");
    display->addSeparator();
    AddMenuRow(display, Command::VelocityAs127, "Velocity as &0-127");
    AddMenuRow(display, Command::VelocityAsPercent, "Velocity as &Percentage");
    // Kept as the place marker: document menus are inserted just before it.
    m_viewMenu = view;

    QMenu* window = menuBar()->addMenu(QString::fromStdString(LoadString(47322)));
    window->setObjectName("windowMenu");
    window->addAction(GetAction(Command::ResetWindow));
    window->addAction(GetAction(Command::ResetToolsAndPalettes));
    window->addSeparator();
    AddMenuRow(window, Command::ShowAllPalettes, "Sh&ow All");
    AddMenuRow(window, Command::HideAllPalettes, "&Hide All");
    // This list, the key list and the palette commands run in step, so an entry added to one needs
    // its partner at the same position. Index 1 gives "Barlines & Repeats" the key F5 and the
    // command FirstPalette + 1. A double ampersand shows as one.
    static constexpr const char* kPalettes[] = {
        "&Notes", "&Barlines && Repeats", "&Clefs and signatures", "&Articulations", "&Dynamics",
        "&Tempo", "Text and Too&ls"};
    static constexpr Qt::Key kPaletteKeys[] = {Qt::Key_F2, Qt::Key_F5, Qt::Key_F4, Qt::Key_F3,
                                               Qt::Key_F8, Qt::Key_F6, Qt::Key_F7};
    for (uint32_t i = 0; i < std::size(kPalettes); ++i)
        AddMenuRow(window, Command::FirstPalette + i, kPalettes[i], QKeySequence(kPaletteKeys[i]));
    AddMenuRow(window, Command::Recycle, "Rec&ycle");
    window->addSeparator();
    AddMenuRow(window, Command::ShowTaskWindow, "Show Task Window", QKeySequence(Qt::CTRL | Qt::Key_W));
    AddMenuRow(window, Command::ProgramPreferences, "Program Preferences");
    AddMenuRow(window, Command::InstrumentSettings, "&Instrument Settings...");
    AddMenuRow(window, Command::VstPlaybackSetup, "VST Playback Set&up...");
    AddMenuRow(window, Command::VstEditor, "VST plugin editor");
    AddMenuRow(window, Command::MidiDevices, "Midi &Devices...");
    AddMenuRow(window, Command::MidiEcho, "Echo");
    AddMenuRow(window, Command::MidiPanic, "MIDI Panic");
    AddMenuRow(window, Command::Jukebox, "Jukebox...");

    QMenu* help = menuBar()->addMenu(QString::fromStdString(LoadString(47323)));
    help->setObjectName("helpMenu");
    AddMenuRow(help, Command::OpenQuickReference, "Quick Reference Guide");
    AddMenuRow(help, Command::OnlineQuickReference, "Quick Reference &Online...");
    AddMenuRow(help, Command::UsingQuillora, "Using Quillora Z5");
    AddMenuRow(help, Command::ManualOnline, "Interactive Manual &Online...");
    AddMenuRow(help, Command::DownloadManual, "Download \"Using Quillora Z5\"");
    AddMenuRow(help, Command::PlayerGuide, "ARIA Player for Quillora Z5");
    help->addSeparator();
    AddMenuRow(help, Command::WebSite, "Quillora on the &Web...");
    AddMenuRow(help, Command::CheckForUpdates, "Check for &Updates...");
    help->addSeparator();
    AddMenuRow(help, Command::About, "&About Quillora Z5 Keys Vuvozav ...");

    // Submenus are listed too, since ConnectMenuUpdate does not descend into them. Qt calls slots
    // in the order they were connected, so the File menu has its fresh recent files before their
    // states are asked; connecting it earlier would leave new rows with old states.
    for (QMenu* menu : {file, scan, view, boxes, display, window, help})
        ConnectMenuUpdate(menu);
}

// Replaces the recent-file rows of the last opening with the current list.
void CMainFrame::FillRecentFiles(QMenu* file) {
    for (QAction* action : m_recentActions)
        file->removeAction(action);
    // removeAction takes the rows out of the menu without deleting them; GetAction hands out the
    // same actions again below.
    m_recentActions.clear();
    // The list comes from a callback that may not be set, in which case there are no rows.
    const std::vector<std::string> files = m_recentFiles ? m_recentFiles() : std::vector<std::string>{};
    for (size_t i = 0; i < files.size(); ++i) {
        QAction* action = GetAction(Command::RecentFile1 + uint32_t(i));
        // "&1 name": the number is the row's key; an ampersand of the path shows as itself.
        QString path = QString::fromStdString(files[i]);
        // For the first file "/a/R&B.zud" the text becomes "&1 /a/R&&B.zud", shown as "1
        // /a/R&B.zud" with the 1 underlined. The path is filled in last, so a "%1" within it is
        // not taken for a placeholder.
        action->setText(QString("&%1 %2").arg(i + 1).arg(path.replace('&', "&&")));
        // Each row goes in directly before the same separator, so the files keep their order from
        // top to bottom.
        file->insertAction(m_exitSeparator, action);
        m_recentActions.push_back(action);
    }
    m_recentSeparator->setVisible(!files.empty());
}

namespace {

// Commands of document windows, as the main frame answers for them when the active window does not: the
// kind of window that has them (1 score, 4 image, 5 either) and, when such a window is active but does not
// take the command yet, what it is waiting for.
struct SWindowCommand {
    uint32_t id;
    // A bit mask tested against GetActiveWindowKind: 5 is 1 + 4, score or image. No row has bit 2,
    // so with a MIDI window active each of them names the kind of window it needs.
    int kinds;
    // When null, the text about the needed window is given even if such a window is active.
    const char* waitsFor;
};
// An id belongs here when its work is done by a view, document or child frame and this window
// merely explains why it is greyed.
constexpr SWindowCommand kWindowCommands[] = {
    {Command::ViewTiffAndZud, 1, nullptr},
    {Command::ViewTiffOnly, 1, nullptr},
    {Command::ViewZudOnly, 1, nullptr},
    {Command::SplitHorizontal, 1, nullptr},
    {Command::SplitVertical, 1, nullptr},
    {Command::CloseOverlay, 1, nullptr},
    {Command::AssociateImages, 1, nullptr},
    {Command::EditCut, 5, "Needs a selection"},
    {Command::EditCopy, 5, "Needs a selection"},
    {Command::EditPaste, 5, "Needs the score editor's paste"},
    {Command::EditUndo, 5, "Nothing to undo"},
    {Command::EditRedo, 5, "Nothing to redo"},
    {Command::UndoList, 1, "Nothing to undo"},
    {Command::RedoList, 1, "Nothing to redo"},
    {Command::Zoom, 5, "Needs the score editor"},
    {Command::Hand, 5, "Needs the score editor"},
    {Command::PreviousPage, 5, "Needs the score editor"},
    {Command::NextPage, 5, "Needs the score editor"},
    {Command::PlaybackConsole, 1, nullptr},
    {Command::SaveMusicXmlOpenFinale, 1, nullptr},
    {Command::SaveAsPdf, 5, nullptr},
    {Command::SaveAsWave, 1, nullptr},
    {33186, 1, "Needs the score editor"},  // Properties
    {32855, 1, "Needs the score editor"},  // Select
    {32834, 1, "Needs the score editor"},  // Insert
    {32836, 1, "Needs the score editor"},  // Delete by Group
    {33189, 1, "Needs the score editor"},  // Voice Visibility
    {32839, 1, "Needs the score editor"},  // Voice Color
    {32851, 1, nullptr},                   // Transpose
    {63505, 1, "Needs the score editor"},  // Auto-Spacing
    {63506, 1, "Needs the score editor"},  // Auto-Beaming
    {33159, 1, "Needs the score editor"},  // Hidden Symbols
    {33174, 1, nullptr},                   // Automatic Drum Track
    {32988, 1, "Needs the score editor"},  // Velocity
    {32989, 1, "Needs the score editor"},  // Tempo
    {32853, 1, "Needs the score dialogs"}, // Unify Signatures
    {32819, 1, nullptr},                   // System Manager
    {Command::PageSetup, 1, nullptr},
    {Command::PrintPreview, 1, nullptr},
    {Command::MainView, 1, nullptr},
    {32805, 4, nullptr}, // Crop
    {374, 4, nullptr},   // Deskew
    {371, 4, nullptr},   // Selection
    {32771, 4, nullptr}, // Invert
    {365, 4, nullptr},   // Delete Page
    {373, 4, nullptr},   // Brush
    {372, 4, nullptr},   // Line
    {33194, 4, nullptr}, // Line Width
    {33173, 4, nullptr}, // Black / White Toggle
    {142, 4, nullptr},   // Rotate left
    {143, 4, nullptr},   // Rotate right
    {34107, 4, nullptr}, // Convert to B/W
};

} // namespace

// Gives one bit for the kind of the active document, or 0 without a window, document or template.
// 0 shares no bit with a mask, so callers need no separate test for it.
int CMainFrame::GetActiveWindowKind() const {
    CView* view = GetActiveView();
    CDocument* document = view != nullptr ? view->GetDocument() : nullptr;
    if (document == nullptr || document->GetDocTemplate() == nullptr)
        return 0;
    // The templates' order: score, MIDI, image (bit values 1, 2, 4).
    return document->GetDocTemplate()->GetKindBit();
}

// Registers this window as the fallback for the commands of document windows. The route asks view,
// document and child frame first, so these entries are reached when none of them took the command.
void CMainFrame::AddWindowCommandReasons() {
    for (const SWindowCommand& command : kWindowCommands) {
        // The command does nothing because its update below disables it in each case, and
        // RouteCommand does not run a disabled command.
        AddCommand(
            command.id, [] {},
            [this, command](CCmdUI& ui) {
                // Edit Cut has mask 5. With a MIDI window active, 2 & 5 is 0 and the reason is
                // "Needs a score or image window"; with a score active, 1 & 5 is 1 and the reason
                // is "Needs a selection".
                if ((GetActiveWindowKind() & command.kinds) == 0 || command.waitsFor == nullptr)
                    ui.Disable(command.kinds == 1   ? "Needs a score window"
                               : command.kinds == 4 ? "Needs an image window"
                                                    : "Needs a score or image window");
                else
                    ui.Disable(command.waitsFor);
            });
    }
}

// Registers what this window answers itself, as a pair of functions: one that runs the command
// and, where needed, one that sets its enabling and check mark.
void CMainFrame::AddFrameCommands() {
    AddWindowCommandReasons();
    AddCommand(
        Command::WindowTile, [this] { m_mdiArea->tileSubWindows(); },
        [this](CCmdUI& ui) {
            if (m_mdiArea->subWindowList().isEmpty())
                ui.Disable("No document window is open");
        });
    AddCommand(Command::ResetWindow, [this] { ResetWindow(); });
    AddCommand(Command::ResetToolsAndPalettes, [this] { ResetToolsAndPalettes(); });
    // Goes through closeEvent like the window's own close button, so a document that stays open
    // also stops the exit.
    AddCommand(Command::AppExit, [this] { close(); });
    AddCommand(Command::QuickReferencePrompt, [this] { QuickReferencePrompt(); });
    // The Window menu adds this action directly, without AddMenuRow, so its key is set here.
    GetAction(Command::ResetToolsAndPalettes)->setShortcut(QKeySequence(Qt::Key_F1));

    // Document commands that reach the main frame: the active document did not take them.
    AddCommand(
        Command::FileClose,
        [this] {
            CView* view = GetActiveView();
            CDocument* document = view != nullptr ? view->GetDocument() : nullptr;
            // The document closes only if SaveModified returns true; otherwise it stays open
            // unchanged.
            if (document != nullptr && document->SaveModified())
                document->OnCloseDocument();
        },
        [this](CCmdUI& ui) {
            if (GetActiveView() == nullptr || GetActiveView()->GetDocument() == nullptr)
                ui.Disable("No document is open");
        });
    // These have no work to do here. Their entries exist so that the greyed row can tell a missing
    // document from one that does not offer the command.
    for (uint32_t id : {Command::FileSave, Command::FileSaveAs, Command::FilePrint}) {
        AddCommand(
            id, [] {},
            [this](CCmdUI& ui) {
                ui.Disable(GetActiveView() == nullptr ? "No document is open"
                                                      : "Not available for this kind of document");
            });
    }

    AddCommand(Command::InstrumentSettings, [this] { GetMidiDeviceManager()->EditInstrumentSettings(this); });
    AddPlaybackCommands();

    // The task window: its buttons post their commands here, and a command nobody takes greys its button.
    AddCommand(Command::ShowTaskWindow, [this] {
        CTaskDlg dialog(
            m_settings != nullptr ? m_settings->GetSettingString(265) : std::string(),
            [this](uint32_t id) { PostCommand(id); },
            [this](uint32_t id) {
                // A button of the task window is enabled when some target on the route takes the
                // command and leaves it enabled. The answer comes from the same route that later
                // runs it.
                CCmdUI ui;
                return RouteUpdate(id, ui) && ui.enabled;
            },
            this);
        dialog.DoModal();
    });
    // The editor's palettes: each shown or hidden by its command, all at once by Show All and Hide All.
    auto paletteUpdate = [this](CCmdUI& ui) {
        // 5 is the score bit plus the image bit, so the palette commands are greyed in a MIDI
        // window and when no window is open.
        if ((GetActiveWindowKind() & 5) == 0)
            ui.Disable("Needs a score or image window");
    };
    AddCommand(
        Command::ShowAllPalettes, [] { CPaletteManager::Get().ShowAllBars(true); }, paletteUpdate);
    AddCommand(
        Command::HideAllPalettes, [] { CPaletteManager::Get().ShowAllBars(false); }, paletteUpdate);
    // The index is captured by value because the functions run long after the loop; a reference to
    // it would dangle.
    for (uint32_t i = 0; i < uint32_t(CPaletteManager::kBarCount); ++i) {
        AddCommand(
            Command::FirstPalette + i, [i] { CPaletteManager::Get().ShowBar(Command::FirstPalette + i, 0); },
            [paletteUpdate, i](CCmdUI& ui) {
                // The check mark is set even when the row has just been disabled, so a greyed row
                // still tells whether its palette is shown.
                paletteUpdate(ui);
                ui.SetCheck(CPaletteManager::Get().IsBarVisible(int(i)) ? 1 : 0);
            });
    }
    // Recycle: an opened palette takes the place of the one opened before it.
    AddCommand(
        Command::Recycle,
        [this] {
            // Without settings there is nothing to flip; the update function greys the row in that
            // case.
            if (m_settings != nullptr)
                m_settings->SetPreferenceBool(64, !m_settings->GetPreferenceBool(64));
        },
        [this](CCmdUI& ui) {
            if (m_settings == nullptr)
                ui.Disable("No settings");
            else
                ui.SetCheck(m_settings->GetPreferenceBool(64) ? 1 : 0);
        });
    // The tool boxes, each shown or hidden with a check mark; Print preview's only in its own arrangement.
    for (const auto& [id, bar] :
         {std::pair{Command::NavigatorBox, NavigatorBar}, std::pair{Command::ImageBox, ImageBar},
          std::pair{Command::MainBox, MainBar}, std::pair{Command::ZudBox, ZudBar},
          std::pair{Command::MiniConsoleBox, MiniConsoleBar},
          std::pair{Command::PrintPreviewBox, PrintPreviewBar}}) {
        // Structured bindings cannot be captured by plain name before C++20, hence the capture
        // with an initializer, which also gives each function its own copy of the bar.
        AddCommand(
            id,
            [this, bar = bar] {
                QToolBar* box = GetToolBox(bar);
                box->setVisible(!box->isVisible());
            },
            [this, bar = bar](CCmdUI& ui) {
                // 4 is the arrangement of print preview, the one whose default shows this box.
                if (bar == PrintPreviewBar && m_layoutKind != 4)
                    ui.Disable("Only in print preview");
                ui.SetCheck(GetToolBox(bar)->isVisible() ? 1 : 0);
            });
    }
}

// Keeps a menu's states fresh while it is open. Each submenu needs a call of its own, since rows
// that open one are skipped. The rows are read when the menu opens, so those added after this call
// take part as well.
void CMainFrame::ConnectMenuUpdate(QMenu* menu) {
    // Enabling and check marks are asked just before a menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->menu() == nullptr)
                UpdateAction(action);
    });
    // A greyed action ignores its keys, and the state asked as the menu opened is stale once it closes. Keys
    // stay live instead: the route asks for the command's state again when the key runs it.
    connect(menu, &QMenu::aboutToHide, this, [menu] {
        for (QAction* action : menu->actions())
            if (!action->shortcut().isEmpty())
                action->setEnabled(true);
    });
}

// Brings the menu bar in line with the active document window. The menus for a menu id are made at
// the first activation of a window with that id and then kept, hidden or shown, for later windows
// that share it.
void CMainFrame::UpdateDocumentMenus() {
    const CChildFrame* frame = GetActiveChildFrame();
    const uint32_t menuId = frame != nullptr ? frame->GetMenuId() : 0;
    if (menuId != 0 && m_documentMenus.find(menuId) == m_documentMenus.end()) {
        std::vector<QMenu*>& menus = m_documentMenus[menuId];
        menus = frame->CreateMenus(*this);
        for (QMenu* menu : menus) {
            // The flags are passed along because setParent without them resets the window flags,
            // and the menu would lose its popup type.
            menu->setParent(this, menu->windowFlags());
            // Each menu goes directly before View, so they stand in the order in which CreateMenus
            // gave them.
            menuBar()->insertMenu(m_viewMenu->menuAction(), menu);
            ConnectMenuUpdate(menu);
            // findChildren searches at all depths, so submenus inside submenus are connected here
            // too.
            for (QMenu* submenu : menu->findChildren<QMenu*>())
                ConnectMenuUpdate(submenu);
        }
    }
    // With no document window the id is 0. No menus are stored under 0, so this call hides them
    // all.
    ShowDocumentMenus(menuId);
}

// Shows the menus of one id and hides the rest, switching their keys along with them.
void CMainFrame::ShowDocumentMenus(uint32_t menuId) {
    for (const auto& [id, menus] : m_documentMenus) {
        const bool shown = id == menuId;
        for (QMenu* menu : menus) {
            menu->menuAction()->setVisible(shown);
            // Kinds of window share keys (Ctrl+Z): a hidden menu's keys wait for the focus of the menu
            // itself, which never comes, so only the shown menus' keys reach their commands.
            std::vector<QMenu*> all{menu};
            // The keys of rows in submenus must be switched too, or a hidden menu would still
            // compete for them.
            for (QMenu* submenu : menu->findChildren<QMenu*>())
                all.push_back(submenu);
            for (QMenu* each : all)
                for (QAction* action : each->actions())
                    action->setShortcutContext(shown ? Qt::WindowShortcut : Qt::WidgetShortcut);
        }
    }
}

// Gives a copy of the list, empty when no window with that menu id has been active yet.
std::vector<QMenu*> CMainFrame::GetDocumentMenus(uint32_t menuId) const {
    auto found = m_documentMenus.find(menuId);
    return found != m_documentMenus.end() ? found->second : std::vector<QMenu*>{};
}

// Finds the document window that commands are meant for, even while a dialog or floating palette
// has the focus.
CChildFrame* CMainFrame::GetActiveChildFrame() const {
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    if (active == nullptr) {
        // Qt reports no active sub-window while a window outside the area is active. The last
        // entry of the activation history is the one used most recently, so a click on a palette
        // still reaches its document.
        const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
        active = windows.isEmpty() ? nullptr : windows.last();
    }
    return qobject_cast<CChildFrame*>(active);
}

CView* CMainFrame::GetActiveView() const {
    CChildFrame* frame = GetActiveChildFrame();
    return frame != nullptr ? frame->GetActiveView() : nullptr;
}

// Asks for a command's state. The first target that knows the command answers and the later ones
// are not asked, so a view can override its document, and both can override this window. False
// means nobody knows it, and callers treat that as disabled.
bool CMainFrame::RouteUpdate(uint32_t id, CCmdUI& ui) {
    ui.id = id;
    CView* view = GetActiveView();
    CDocument* document = view != nullptr ? view->GetDocument() : nullptr;
    CChildFrame* frame = GetActiveChildFrame();
    for (CCmdTarget* target : std::initializer_list<CCmdTarget*>{view, document, frame, this, m_application})
        if (target != nullptr && target->OnCmdMsg(id, &ui))
            return true;
    return false;
}

// Runs a command along the same route, asking for its state first. This second look is what lets
// keys stay enabled while menus are closed: a command that is not available now is refused here.
bool CMainFrame::RouteCommand(uint32_t id) {
    CView* view = GetActiveView();
    CDocument* document = view != nullptr ? view->GetDocument() : nullptr;
    CChildFrame* frame = GetActiveChildFrame();
    for (CCmdTarget* target :
         std::initializer_list<CCmdTarget*>{view, document, frame, this, m_application}) {
        if (target == nullptr)
            continue;
        // A fresh state for each target, so nothing written by one that declined carries over to
        // the next.
        CCmdUI ui;
        if (!target->OnCmdMsg(id, &ui))
            continue;
        // A null state tells the target to run the command rather than describe it.
        if (ui.enabled)
            target->OnCmdMsg(id, nullptr);
        // A disabled command counts as handled too and is not passed on to a later target.
        // Returning at once also matters after running one: a command such as Close may have done
        // away with targets still in the list.
        return true;
    }
    return false;
}

// Copies a command's state from the route to its action, and so to each menu and button that shows
// it. A command that nobody takes is greyed without a reason.
void CMainFrame::UpdateAction(QAction* action) {
    CCmdUI ui;
    const bool handled = RouteUpdate(action->data().toUInt(), ui);
    action->setEnabled(handled && ui.enabled);
    // A greyed command says why in the status bar while the pointer rests on it.
    action->setStatusTip(handled && !ui.enabled ? QString::fromStdString(ui.reason) : QString());
    // A negative value means the command has no check mark, 0 an empty one and more than 0 a set
    // one. setChecked sends toggled, not triggered, so no command runs from here.
    if (ui.checked >= 0) {
        action->setCheckable(true);
        action->setChecked(ui.checked > 0);
    } else if (action->isCheckable()) {
        // The command reports no check mark any more, so one left from an earlier window is taken
        // away.
        action->setCheckable(false);
    }
}

void CMainFrame::UpdateToolBoxes() {
    for (auto& [bar, box] : m_toolBoxes) {
        // The mini console sits in its tool box as a widget; its controls are updated below.
        for (QAction* action : box->actions())
            if (!action->isSeparator() && qobject_cast<QWidgetAction*>(action) == nullptr)
                UpdateAction(action);
    }
    // The mini console and the palette bars ask the same route; a command nobody handles is disabled.
    const ToolCommandRoute route = [this](uint32_t id, CCmdUI& ui) { return RouteUpdate(id, ui); };
    // Hidden bars are passed over here and below; their states are not asked for while nobody sees
    // them.
    if (m_miniConsole != nullptr && m_miniConsole->isVisible())
        m_miniConsole->OnUpdateCmdUI(route, true);
    CPaletteManager& palettes = CPaletteManager::Get();
    for (int index = 0; index < CPaletteManager::kBarCount; ++index)
        if (palettes.IsBarVisible(index))
            palettes.GetBar(index)->OnUpdateCmdUI(route, true);
}

// Runs a command later, from the event loop, so the caller finishes first. As this window is the
// receiver, Qt drops a call still waiting when the window is destroyed.
void CMainFrame::PostCommand(uint32_t id) {
    m_postedCommands.push_back(id);
    QMetaObject::invokeMethod(
        this, [this, id] { RouteCommand(id); }, Qt::QueuedConnection);
}

// Places all boxes anew and shows those that belong to the kind. It stores nothing itself; callers
// that want the result remembered call SaveCurrentLayout afterwards.
void CMainFrame::ApplyDefaultLayout(int kind) {
    QToolBar* main = m_toolBoxes[MainBar];
    QToolBar* zud = m_toolBoxes[ZudBar];
    QToolBar* mini = m_toolBoxes[MiniConsoleBar];
    QToolBar* image = m_toolBoxes[ImageBar];
    QToolBar* navigator = m_toolBoxes[NavigatorBar];
    QToolBar* preview = m_toolBoxes[PrintPreviewBar];
    // Rows: Main and Print preview first; then ZUD with the Mini Console right after it, and Image. The
    // Navigator is on the left.
    for (QToolBar* box : {main, preview, zud, mini, image, navigator})
        removeToolBarBreak(box);
    // addToolBar moves a box that is already in the window, so the order of these calls is the
    // order on screen. The breaks were removed above because old ones would stay and split the
    // rows again.
    addToolBar(Qt::TopToolBarArea, main);
    addToolBar(Qt::TopToolBarArea, preview);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, zud);
    addToolBar(Qt::TopToolBarArea, mini);
    addToolBar(Qt::TopToolBarArea, image);
    addToolBar(Qt::LeftToolBarArea, navigator);
    struct SShown {
        bool main, navigator, zud, mini, image, preview;
    };
    // One row per arrangement kind, in the field order of SShown. Row 3, for example, shows Main,
    // Navigator and Image, and row 4 shows the Print preview box alone. Rows 1 and 5 start out
    // alike but are remembered separately.
    static constexpr SShown kShown[kLayoutCount] = {
        {true, true, true, false, false, false},   {true, true, true, true, false, false},
        {true, true, false, true, false, false},   {true, true, false, false, true, false},
        {false, false, false, false, false, true}, {true, true, true, true, false, false},
    };
    // A kind outside the table, such as -1 at start-up, takes row 0.
    const SShown& shown = kShown[kind >= 0 && kind < kLayoutCount ? kind : 0];
    main->setVisible(shown.main);
    navigator->setVisible(shown.navigator);
    zud->setVisible(shown.zud);
    mini->setVisible(shown.mini);
    image->setVisible(shown.image);
    preview->setVisible(shown.preview);
    statusBar()->setVisible(true);
}

// Remembers how the boxes stand now in the slot of the current kind. Before the first switch the
// kind is -1 and nothing is stored.
void CMainFrame::SaveCurrentLayout() {
    if (m_layoutKind < 0 || m_layoutKind >= kLayoutCount)
        return;
    m_layouts[size_t(m_layoutKind)] = saveState();
    m_layoutValid[size_t(m_layoutKind)] = true;
}

// Changes to another arrangement, keeping what the user did to the old one. Asking for the current
// kind changes nothing.
void CMainFrame::SwitchDockLayout(int kind, bool force) {
    if (kind == m_layoutKind)
        return;
    // Print preview is not left just because a score view is shown or activated, which asks for
    // kind 1 or 5; force overrides this.
    if (!force && m_layoutKind == 4 && (kind == 1 || kind == 5))
        return;
    // Must come before m_layoutKind changes, or the boxes as they stand would be stored in the
    // slot of the new kind.
    SaveCurrentLayout();
    if (kind < 0 || kind >= kLayoutCount)
        return;
    const int old = m_layoutKind;
    m_layoutKind = kind;
    m_miniConsoleCompact = kind == 1 || kind == 2 || kind == 5;
    // A remembered state is used when there is one. The default follows if the slot is empty, if
    // this is the first switch, or if Qt rejects the state; it then becomes the remembered state
    // of this kind.
    if (m_layoutValid[size_t(kind)] && old != -1 && restoreState(m_layouts[size_t(kind)]))
        return;
    ApplyDefaultLayout(kind);
    SaveCurrentLayout();
}

// Translates the kind of a view into an arrangement: 1 becomes 5 when activated and 1 otherwise, 2
// stays 2, and 4 becomes 3. Other values leave the arrangement alone.
void CMainFrame::SetViewKind(int viewKind, bool activated) {
    if (viewKind == 1)
        SwitchDockLayout(activated ? 5 : 1, false);
    else if (viewKind == 2)
        SwitchDockLayout(2, false);
    else if (viewKind == 4)
        SwitchDockLayout(3, false);
    // Worked out from the arrangement actually in force, since the switch may have been refused: a
    // score view shown during print preview leaves kind 4, and the flag is false.
    m_miniConsoleCompact = m_layoutKind == 1 || m_layoutKind == 2 || m_layoutKind == 5;
}

// Called through the connection that eventFilter makes for each document window. While other
// windows remain, their activation takes care of menus and arrangement.
void CMainFrame::OnDocumentWindowDestroyed(CChildFrame* frame) {
    // The drop-down never outlives the window of the document it names.
    if (m_undoRedo->isVisible())
        m_undoRedo->reject();
    // The window going away may still be in the area's list, so it is left out of the search for
    // others.
    for (QMdiSubWindow* window : m_mdiArea->subWindowList())
        if (window != frame)
            return;
    SwitchDockLayout(0, true);
    ShowDocumentMenus(0);
}

// Notes the current voice and whether voices are shown, and gives both buttons matching icons. The
// voice is held within 1 to 4: 0 becomes 1 and 7 becomes 4.
void CMainFrame::SetVoiceButtons(int voice, bool shown) {
    m_voice = std::clamp(voice, 1, 4);
    m_voicesShown = shown;
    GetAction(33189)->setIcon(CommandIcon(shown ? "Voices Shown" : "Voices Hidden"));
    GetAction(32839)->setIcon(CommandIcon("Voice " + std::to_string(m_voice)));
}

// The button's rectangle in screen coordinates, or an empty one when the button is not on screen.
QRect CMainFrame::GetVoiceColorButtonRect() const {
    QToolBar* zud = GetToolBox(ZudBar);
    auto found = m_actions.find(32839);
    if (zud == nullptr || found == m_actions.end())
        return {};
    QWidget* button = zud->widgetForAction(found->second);
    if (button == nullptr || !button->isVisible())
        return {};
    return QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
}

void CMainFrame::ResetWindow() {
    // Ends a maximized or minimized state first, so that the rectangle applies to the window as it
    // is then shown.
    showNormal();
    setGeometry(GetDefaultRect());
}

// Returns window and tool boxes to their defaults. All remembered arrangements are dropped, not
// just the current one, so the other kinds also start from their defaults when next switched to.
void CMainFrame::ResetToolsAndPalettes() {
    ResetWindow();
    LoadBarStateNamed(NamedSetting::BarState, this);
    m_layoutValid.fill(false);
    const int kind = m_layoutKind < 0 ? 0 : m_layoutKind;
    ApplyDefaultLayout(kind);
    // Marks the current kind as remembered again; the other slots stay empty.
    SaveCurrentLayout();
}

// Asks only while setting 82 is on. Ticking the box turns the setting off whichever answer is
// given, so even a No can end the question for good.
void CMainFrame::QuickReferencePrompt() {
    if (m_settings == nullptr || !m_settings->GetSettingBool(82))
        return;
    CCheckedMessageBox box(this);
    const int answer =
        box.ShowIds(64217, 64218, 63051, MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion, 0);
    if (box.GetCheckState() != 0)
        m_settings->SetSettingBool(82, false);
    if (answer == MessageBoxResult::Yes) {
        // The guide from the program folder when it is installed, else the one on the web site.
        CCmdUI ui;
        // Uses the route as a test: the local guide counts as available when its command is taken
        // and enabled.
        const bool installed = RouteUpdate(Command::OpenQuickReference, ui) && ui.enabled;
        PostCommand(installed ? Command::OpenQuickReference : Command::OnlineQuickReference);
    }
}

// Serves two kinds of watched object: the buttons with a drop-down arrow and the viewport of the
// MDI area. What it does not take goes on to the base class.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // The second press of two quick clicks arrives as a double click and has to be treated like a
    // press.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* button = qobject_cast<QToolButton*>(watched);
        // Valid just for buttons prepared by AddDropDownButton, as the property is set there.
        const QVariant dropDown = button != nullptr ? button->property("dropDownCommand") : QVariant();
        const auto* press = static_cast<QMouseEvent*>(event);
        if (dropDown.isValid() && press->button() == Qt::LeftButton) {
            const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
            // The arrow zone is the style's arrow width plus 2 pixels at the right edge. With a
            // button 40 wide and an arrow of 12, presses from x = 26 on count as the arrow.
            if (press->position().x() >= button->width() - arrow - 2) {
                // The arrow: the drop-down command in place of the button's own menu.
                if (QAction* action = GetAction(dropDown.toUInt()); action->isEnabled())
                    action->trigger();
                // The press is used up even when the drop-down command is greyed; otherwise the
                // button would go on to open its own menu.
                return true;
            }
        }
    }
    // The cast succeeds only if the object is already a CChildFrame, so a frame has to be
    // constructed before it is put into the area. The unique connection keeps a frame added twice
    // from being reported twice.
    if (event->type() == QEvent::ChildAdded && watched == m_mdiArea->viewport()) {
        if (auto* frame = qobject_cast<CChildFrame*>(static_cast<QChildEvent*>(event)->child()))
            connect(frame, &CChildFrame::FrameDestroyed, this, &CMainFrame::OnDocumentWindowDestroyed,
                    Qt::UniqueConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

// Arrangement and window rectangle are stored before the documents are asked, so they are kept
// even when one of them stops the close.
void CMainFrame::closeEvent(QCloseEvent* event) {
    SaveCurrentLayout();
    SaveWindowRect(NamedSetting::MainWindowRect, this);
    // Every document window is closed as the user closes it, asking to save; one that stays stops the close.
    // Closed windows are only deleted later, so what counts is whether each one agreed to close.
    m_mdiArea->closeAllSubWindows();
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
        auto* frame = qobject_cast<CChildFrame*>(window);
        // A document window is judged by whether it agreed to close, any other window by whether
        // it is still visible.
        if (frame != nullptr ? !frame->IsClosed() : window->isVisible()) {
            event->ignore();
            return;
        }
    }
    // Reached only when all windows have closed and the program window really goes.
    CPaletteManager::Get().SavePositions();
    event->accept();
}

// Accepts any drag that carries addresses; which of them are files is sorted out at the drop.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Passes on the local paths in a single signal, so several files dropped together arrive as one
// list. A drop without any local file sends no signal.
void CMainFrame::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    if (!paths.isEmpty())
        emit FilesDropped(paths);
    event->acceptProposedAction();
}
