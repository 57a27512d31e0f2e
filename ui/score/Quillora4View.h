#pragma once

#include <QBasicTimer>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/ScrollZoomView.h"
#include "app/ZoomWnd.h"
#include "app/ZudFrame.h"
#include "ui/score/ScoreEditorView.h"

class CPaletteManager;
class CQuillora4Doc;
class CScoreEditor;
class CTitleMenu;
class CZudPrevNextDialog;
class QMenu;
class QPrinter;
class CScorePainter;
class IDrawContext;

// The view of a score document window: the laid-out score (or, in the image pane of a two-pane window, the
// scanned page images) drawn double-buffered at any zoom. It keeps only window state; the editor owns the
// painter, the layout state and the hit tests.
//
// Each view draws into a back buffer of its client size; the paint event shows it. What the editor draws
// outside a paint goes into the same buffer, followed by a repaint. The two ruler bands along the top and
// the left stay free.
class CQuillora4View : public CScrollZoomView,
                       public IScoreEditorView,
                       public IPaneView,
                       public IZoomWndOwner {
    Q_OBJECT
public:
    static constexpr int32_t kRulerBand = 20;
    static constexpr int kMinuteTimer = 1;
    static constexpr int kStartTimer = 5;
    static constexpr int kReadyTimer = 6;
    static constexpr int kTimerCount = 8;
    static constexpr uint32_t kBackground = 0xCCCCCC;

    explicit CQuillora4View(QWidget* parent = nullptr);
    ~CQuillora4View() override;

    CQuillora4Doc* GetScoreDocument() const;
    CScoreEditor* GetEditor() const { return m_editor.get(); }

    // ---- Panes
    void SetPaneRole(int paneCount, int paneIndex) override;
    int GetPaneIndex() const { return m_paneIndex; }
    int GetPaneCount() const { return m_paneCount; }
    // The other pane of a two-pane window; the view itself with one pane.
    CQuillora4View* GetTwin() const;

    // ---- Updates and drawing
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, intptr_t hint, void* data) override;
    // Draws the client area into the back buffer.
    void OnDraw();
    const QImage& GetBackBuffer() const { return m_backBuffer; }

    // ---- Zoom and scrolling
    void GetDocumentSize(int32_t& width, int32_t& height) const override;
    void GetPageOrigin(bool device, int32_t& x, int32_t& y) const override;
    void SetZoom(double factor) override;
    void ZoomTo(double factor, int32_t x, int32_t y, int mode, bool redraw) override;
    void ScrollToPoint(int32_t x, int32_t y, int mode) override;
    void OnHScroll(int code, int32_t position) override;
    void OnVScroll(int code, int32_t position) override;
    // The zoom stored with the document, applied at the first update (0: none, the "100%" command).
    void SetStoredZoom(double zoom) { m_storedZoom = zoom; }
    // Where drawing reads the program's preferences; null (the default) means the application's.
    void SetProgramSettings(IPropertiesOwner* settings) { m_programSettings = settings; }
    // Where copy and paste keep the score clipboard; null (the default) means the application's.
    void SetPasteManager(CPasteManager* manager) { m_pasteManager = manager; }

    // Where the start-up steps reach the shell: a file opened in its own window, a command sent along the
    // command route and one posted to run later. Unset hooks go to the application and its main window.
    struct SShellHooks {
        std::function<void(const std::string&)> openFile;
        std::function<void(uint32_t)> sendCommand;
        std::function<void(uint32_t)> postCommand;
    };
    void SetShellHooks(SShellHooks hooks) { m_shellHooks = std::move(hooks); }

    // One tick of a view timer: 1 the document's minute, 5 the start-up prompts, 6 the wait for the score;
    // the others are the editor's.
    void OnTimer(int id);
    bool IsTimerActive(int id) const { return id >= 0 && id < kTimerCount && m_timers[id].isActive(); }

    // ---- The Scan View window (CZoomWnd): the page image under the pointer, drawn by its current owner
    static constexpr uint32_t kScanZoomNormal = 285, kScanZoom50 = 286, kScanZoom25 = 287,
                              kScanShowHide = 288;
    // The page-layout commands, by mode: 0 horizontal, 1 vertical, 2 facing pages, 3 long view.
    static constexpr uint32_t kLayoutCommands[4] = {904, 905, 903, 902};
    static constexpr int kLongView = 3;
    // The window's background request: 1 when the flag is set and the window shows a page image.
    int OnZoomWndErase(QPainter& painter, int flag) override;
    // The window's paint request: draws the page image with the window's point in the middle, preparing the
    // picture again only when flag is 0 or the image changed. 0 while this view holds the mouse.
    int OnZoomWndPaint(QPainter& painter, int flag) override;
    // The window follows the pointer at a canvas point, when it is shown and its follow option is on.
    void FollowScanView(int32_t x, int32_t y);
    // Shows a point of page image pageIndex of the current part (-1: clears the window); a page other than
    // the last one shown refreshes the window in full.
    void ShowScanPoint(int32_t pageIndex, int32_t imageX, int32_t imageY);
    int32_t GetScanPageIndex() const { return m_scanPageIndex; }
    // Before a press or a layout command: remember whether the score still has its recognised layout.
    void SnapshotAsRecognised();
    // After a release or a layout command: a score that lost its recognised layout opens the window once.
    void CheckScanView();
    // The window's side of a page-layout command, run before the score's layout mode changes: Long View
    // opens the window in a two-pane frame (and remembers that it did); the other modes close a window that
    // Long View opened.
    void ApplyLayoutModeToScanView(int mode);
    bool IsScanViewOpenedByLayout() const { return m_scanViewOpenedByLayout; }
    const QImage& GetScanPicture() const { return m_scanPicture; }

    // ---- Commands
    // Document Preferences (35024): the document's preferences dialog, its command buttons sent along this
    // view's route; then the editor's layout state is brought up to date, the score renumbers its measures
    // and all views are updated. Enabled while the document's score can be shown.
    void OnDocumentPreferences();
    // Runs a command along this view's route: the view, then the main frame's route.
    void SendCommand(uint32_t id) override;
    // Asks this view's route for a command's state, as SendCommand would run it; false when nobody answers.
    bool UpdateCommand(uint32_t id, CCmdUI& ui);
    // The palette manager whose tool mode the view's commands set: the editor's, else the program's.
    CPaletteManager& GetToolPalette() const;
    // Undo (57643) and Redo (57644): the document's history steps once; then the score measures its texts
    // for the screen, every part is laid out again, the event times are recomputed and every view updated.
    void OnEditUndo(bool redo);
    // After an undo or redo: texts measured again, the score laid out, its event times computed, and every
    // view of the document updated.
    void RefreshAfterHistoryStep();
    // Paste (57637) and Paste Replace (57639), mode the tool mode of either: the score clipboard is armed to
    // show its options dialog at the next paste, and the mode is set unless it already is.
    void OnEditPaste(uint32_t mode);
    // The score-properties menu (menu 22502, titled "Score Properties"). A right press opens it instead of
    // reaching the editor in Properties mode, and in Insert or Delete by Group mode without a current tool.
    bool OpensScorePropertiesMenu() const;
    // The menu with every entry's state asked along this view's route; the chosen entry runs along it.
    std::unique_ptr<CTitleMenu> CreateScorePropertiesMenu();
    void ShowScorePropertiesMenu(const QPoint& global);
    // 32821: the menu at the mouse pointer, kept inside the client rectangle.
    void OnScoreProperties();

    // ---- Tool, controller and display commands (Quillora4ViewTools.cpp)
    // The palette tools, the tool keys, the voice colours, the velocity and tempo controllers, the page
    // layouts and display switches, and the score-properties menu's ossia entries.
    void AddToolCommands();
    // The popup of the Voice Color command: voices 1 to 4 (commands 300..303), each with its colour swatch,
    // the editor's current voice checked.
    std::unique_ptr<QMenu> CreateVoiceColorMenu();
    // To set a tool mode: the exclusive mode bits replaced, the cursor recomputed and every view updated.
    void SetToolModeAndRefresh(uint32_t mode);
    // Velocity (32988) or Tempo (32989): shows that controller, or switches its display between Line View
    // and Invisible when it is shown.
    void OnShowController(bool tempo);
    // 904, 905, 903, 902: the score's page layout mode (0 horizontal, 1 vertical, 2 facing, 3 long view),
    // with the scan view window opened by Long View and closed by the others.
    void SetPageLayoutMode(int mode);

    // ---- Status texts handed to the main window's status bar (panes 1, 3 and 9)
    std::string GetStatusText(int pane) const;

    // ---- Printing
    // Re-applies the document's page set-up with its current values, without the dialog, as one undoable
    // group. The page set-up step comes with the page set-up dialog; today it does nothing.
    void ReapplyPageSetup();
    // Undoes the group at the history's cursor and brings the layout and the views up to date.
    void UndoPageSetup();

    // ---- Rulers, navigation and image information (Quillora4ViewRulers.cpp)
    // Go To (32876) and Image Information (32815).
    void AddNavigationCommands();
    // Pixels per ruler unit: zoom × 3600 ÷ 100 (a centimetre) when program setting 48 is 1, zoom × 9144 ÷
    // 100 (an inch) when it is 0, 1 otherwise.
    double GetRulerUnit() const;
    class CViewRuler& GetHorizontalRuler() const;
    class CViewRuler& GetVerticalRuler() const;
    // The editor places its markers on both rulers (not in the image pane).
    void FillRulers();
    // Both rulers over their bands of the client area.
    void DrawRulers(QPainter& painter) const;
    // A left press in the ruler bands: above the top band the horizontal ruler, left of the left band the
    // vertical one, looks for a marker to drag.
    void BeginRulerDrag(const QPoint& point);
    // True from a press in the ruler bands to its release.
    bool IsRulerPressed() const { return m_rulerPressed; }
    bool IsRulerDragging() const;
    // The dragged marker follows the pointer.
    void DragRuler(const QPoint& point);
    // The release: a dragged marker is handed to the editor.
    void EndRulerDrag();
    // A marker dropped at position (page units): the editor applies it; every view is updated.
    void OnRulerMarkerMoved(int32_t id, int32_t position);
    // The rulers drawn again over the back buffer.
    void RepaintRulers();
    // Image Information (32815): the image information of the page image behind the current page.
    void OnImageInformation();
    // Go To (32876): the editor's Go To dialog; a target in a new window opens one more window on the
    // document.
    void OnGoTo();

    // ---- Printing, print preview and the export commands (Quillora4ViewPrint.cpp)
    void AddPrintCommands();
    // What print preview keeps of the view to give back on its return.
    struct SPreviewState {
        int splitSize = 0; // the first pane's height (stacked) or width (side by side); 0 with one pane
        double zoom = 0.0;
        int layoutMode = 0;
        uint32_t toolMode = 0;
        uint32_t currentTool = 0;
        int32_t scrollX = 0;
        int32_t scrollY = 0;
        bool reopenScanView = false;
    };
    // One print job's pages, numbered from 1; direct jobs print every page without the print dialog.
    struct SPrintInfo {
        int minPage = 1;
        int maxPage = 0;
        int currentPage = 1;
        bool direct = false;
    };
    // The print painter's zoom for a printer's resolution: pages print at 97 % of their size.
    static double PrintZoom(int dpiX, int dpiY);
    // The framework's print steps. Prepare sets the page range and the printer's orientation, and picks the
    // printer (the PDF output while printing to PDF); false refuses the job. Begin saves the tool mode and
    // makes the print painter for the printer's resolution; Print draws page info.currentPage; End destroys
    // the painter and gives the tool mode back.
    bool OnPreparePrinting(SPrintInfo& info);
    void OnBeginPrinting(IDrawContext& dc, const SPrintInfo& info);
    void OnPrint(IDrawContext& dc, const SPrintInfo& info);
    void OnEndPrinting();
    // The print job's painter; null outside a job.
    const CScorePainter* GetPrintPainter() const { return m_printPainter.get(); }
    // Prints the job's pages to the printer through the four steps; false when the printer failed.
    bool PrintPages(QPrinter& printer, SPrintInfo& info);
    // Print (57607): with program setting 52 on, the page set-up dialog is shown over the print preview
    // before the print, and whatever it changed is undone after it.
    void OnFilePrint();
    // Print Preview (34109) and Return to Main View (33199).
    void EnterPrintPreview();
    void RestoreMainView();
    const SPreviewState* GetPreviewState() const { return m_previewState.get(); }
    // Page Setup (32818): the editor's page set-up dialog over the print preview, which stays after Apply.
    void OnPageSetup();
    // The page set-up dialog over the print preview, modal or in its print form; the main view comes back
    // unless the dialog ended with Apply.
    void RunPageSetup(bool modeless);
    // Save as PDF (34106): the PDF output chosen (the driver dialog first when none is usable), then Print
    // to a file the user names.
    void OnSaveAsPdf();
    bool IsPrintingToPdf() const { return m_printingToPdf; }
    // Save and Open MusicXML file in Finale (32925): the MusicXML export to a file the user names, opened
    // with the desktop's default application.
    void OnSaveMusicXmlAndOpen();
    // The name the MusicXML save dialog proposes: the document's path or its score's title, without the
    // extension (the dialog adds ".xml").
    std::string ProposeMusicXmlName() const;
    // Where print jobs go: unset, the application's printer after the print dialog. Tests and benchmarks
    // give a printer of their own (the print dialog is still asked).
    void SetPrintTarget(QPrinter* printer) { m_printTarget = printer; }

    // ---- Score header, format and empty pages (Quillora4ViewStructure.cpp)
    void AddStructureCommands();

    // ---- Bracketing, unification and staff shifts (Quillora4ViewUnify.cpp)
    void AddUnifyCommands();
    // "Percussion Map..." (Quillora4ViewPercussion.cpp).
    void AddPercussionCommands();
    // The editor's workers mark the document busy while they change it.
    void SetDocumentBusy(bool busy) override;

    // ---- System Manager (Quillora4ViewSystemManager.cpp)
    void AddSystemManagerCommands();
    // The System Manager (32819, Active mode) or the staff context's "Insert..." (32917, Super mode) on the
    // current printed system. Its "OK-New" and "Apply to New" open a new document holding a copy of the
    // current part, on which the dialog's changes are applied as one undo step.
    void OnSystemManager(bool superMode);

    // ---- Transposition (Quillora4ViewTranspose.cpp)
    void AddTransposeCommands();
    // Transpose (32851): the Transpose sheet over the editor's selection; with OK the chosen measures are
    // transposed as one undo step. Either way the selection is cleared and every view updated. The image
    // pane hands the command to the score pane.
    void OnTranspose();

    // ---- Page set-up (Quillora4ViewPageSetup.cpp)
    void AddPageSetupCommands();

    // ---- Part linking (Quillora4ViewRelink.cpp)
    void AddRelinkCommands();
    // Part Linking (32939): the Re-link parts dialog on the editor's current printed system. The image pane
    // hands the command to the score pane.
    void OnPartLinking();

    // ---- Automatic drum track (Quillora4ViewDrumTrack.cpp)
    void AddDrumTrackCommands();
    // Automatic Drum Track (33174, also the score tool box's button): the editor's dialog, then every view
    // of the document updated. The image pane hands the command to the score pane.
    void OnAutomaticDrumTrack();

    // ---- Parts (Quillora4ViewParts.cpp)
    void AddPartCommands();

    // ---- Score-structure dialogs (Quillora4ViewStructureDialogs.cpp)
    // Runs a score-structure dialog modally on this view's editor: the editor's dialog-open flag (and, for
    // the Spacing dialog, its spacing-dialog flag) is raised and the view repainted, the dialog runs, the
    // flags are lowered and every view of the document updated. The dialog's result code.
    int RunStructureDialog(CZudPrevNextDialog& dialog, bool spacing = false);
    // Staff Spacing (35025, also "Line/Staff Spacing" of the score-properties menu): the Spacing dialog on
    // the editor's current printed system.
    void AddSpacingCommands();
    void OnStaffSpacing();

    // ---- Staff properties (Quillora4ViewStaffProps.cpp)
    // Staff Properties (35027) and the staff-type preset (33225): the staff properties dialog on the staff
    // under the last click.
    void AddStaffPropertiesCommands();

    // ---- Text styles (Quillora4ViewTextStyles.cpp)
    // Text Styles... (33212): the text-style dialog on the score with style 0; after OK the score is laid out
    // again.
    void AddTextStylesCommands();

    // ---- Page images (Quillora4ViewAssociate.cpp)
    void AddAssociateCommands();
    // Associate Image Files (32814): the dialog over the score's pages; after OK every page whose record
    // carries an image count takes the record's link, the document is marked modified, the window opens its
    // image pane when the score has page images, and every view draws its page images again. The image pane
    // hands the command to the score pane.
    void OnAssociateImages();
    // Splits the window at half its height with the image pane when it has one pane and the score has page
    // images; true when it split. The posted form waits for the event loop (a window being opened is not laid
    // out yet) and then updates every view's page images.
    bool OpenImagePane();
    void PostOpenImagePane();

    // ---- What the editor needs of its view
    bool IsImagePane() const override;
    bool IsInPrintPreview() const override { return m_previewState != nullptr; }
    IDrawContext* GetDirectDC() override;
    void ReleaseDirectDC(IDrawContext* dc) override;
    void ShowPointerPosition(int32_t x, int32_t y) override;
    void UpdateAllViews() override;
    IPropertiesOwner* GetProgramSettings() const override;
    int32_t GetDocumentSettingInt(int32_t id) const override;
    bool IsMidiPlaying() const override;
    void ScrollView(int32_t x, int32_t y) override;
    // The client rectangle less the ruler bands, with its top-left corner at (0, 0).
    tagLayoutRect GetClientRect() const override;
    void GetCanvasScroll(int32_t& x, int32_t& y) const override;
    void GetCanvasMaxScroll(int32_t& x, int32_t& y) const override;
    // The editor's timers (2 drag auto-scroll, 3 caret, 4 one-shot update, 7 tablature entry).
    void StartTimer(int id, int milliseconds) override;
    void StopTimer(int id) override;
    void ZoomToRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void ZoomAboutPoint(double factor, int32_t logicalX, int32_t logicalY) override;
    void RedrawView() override;
    void RepaintNow() override;
    CPasteManager* GetPasteManager() const override;
    bool IsDocumentBusy() const override;
    bool PutPictureOnClipboard(const std::vector<uint8_t>& dib) override;
    void ShowMessage(uint32_t stringId) override;
    // Queues a command of this view's route to run after the current event.
    void PostCommand(uint32_t id) override;
    // The palette's cursor for the current tool recomputed, and the view's cursor set (OnSetCursor).
    void RefreshCursor() override;
    // The view's cursor for where the pointer last was: the arrow over the ruler bands, else the palette's
    // cursor for the current tool.
    void OnSetCursor();
    // Whether a client point lies in the top or the left ruler band.
    bool IsInRulerBand(int32_t x, int32_t y) const;
    // The clipboard's text as UTF-8 (bytes that are not valid UTF-8 read as Windows-1252), and setting it.
    std::string GetClipboardText() const override;
    void SetClipboardText(const std::string& text) override;

    // ---- Keyboard entry and activation (Quillora4ViewInput.cpp)
    // The letters and digits that choose tools, by position in kKeyTableCommands.
    static constexpr const char* kKeyTable = "123456789ABCDFGHILOPRSTUVXYZ";
    static const uint32_t kKeyTableCommands[28];
    // One key press as the window system gives it: the editor first, then the view's own keys.
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    // While the Text or Lyric tool has an open text editor only Copy, Cut, Paste and Paste Replace fire as
    // accelerators; true when the key was taken that way (or goes to the editor).
    bool PreTranslateKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    // Activation changes of the view: an open text is stored either way; activation applies the document's
    // palette state and rehearsal style, deactivation keeps the palette state.
    void OnActivateView(bool activate);
    // Where posted commands go (tests); unset, they run on this view's route after the current event.
    void SetPostedCommandSink(std::function<void(uint32_t)> sink) { m_postedCommandSink = std::move(sink); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    void OnContentsScrolled(int32_t dx, int32_t dy) override;

private:
    bool IsScoreReady() const;
    // The update of a command that edits: enabled with the editor and a score no worker is changing, else
    // disabled with the reason; true when enabled.
    bool EnableIfEditable(CCmdUI& ui) const;
    // The endings of the edit and tool commands: the score laid out again and every view updated; the view
    // drawn again from scratch.
    void RelayoutAndUpdateViews();
    void RedrawFromScratch();
    void SetStatusText(int pane, const std::string& text);
    void OnStartTimer();
    // After a recognition: the System Report, signature unification and the Save As prompt.
    void ShowRecognitionReport(CQuillora4Doc& document);
    // The playback console on the document's sequence, at the right edge of the main window.
    void ShowPlaybackConsoleAtRightEdge(CQuillora4Doc& document);
    void OpenShellFile(const std::string& path);
    void SendShellCommand(uint32_t id);
    void PostShellCommand(uint32_t id);
    CZudSplitter* GetSplitter() const;
    // The canvas point of a client point.
    void ClientToCanvas(const QPoint& point, int32_t& x, int32_t& y) const;
    // Presses, moves and releases reach the editor in the score pane, and in the image pane only in the Zoom
    // and Hand modes; never while a worker holds the document.
    bool EditorGate() const;
    // The editor's button and key flags of a mouse event's buttons and the keyboard's modifiers.
    static uint32_t EditorFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    // Hand mode: both panes scroll by (dx, dy) canvas pixels.
    void PanBy(int32_t dx, int32_t dy);
    // Page Up / Page Down and the page commands: the editor's previous or next page, both panes scrolled to
    // its corner.
    void StepPage(bool next);
    // After the score was drawn into the back buffer: a rubber band being dragged is drawn again.
    void RedrawRubberBand();
    void OnScanViewCommand(uint32_t id);
    void OnUpdateScanViewCommand(uint32_t id, CCmdUI& ui) const;
    void OnPageLayoutCommand(int mode);
    // The editing, tool-mode, page and score-structure commands (Quillora4ViewCommands.cpp).
    void AddEditorCommands();
    void PrepareScanPicture(CZoomWnd& window, int percent);

    int m_paneIndex = 0;
    int m_paneCount = 0;
    bool m_scrollGuard = false;
    bool m_zoomGuard = false;
    int32_t m_lastClickX = 0;
    int32_t m_lastClickY = 0;
    int32_t m_scanPageIndex = -1;
    bool m_scanViewOpenedByLayout = false;
    bool m_asRecognisedSnapshot = false;
    // The page image as the Scan View window shows it, at percent m_scanPicturePercent.
    QImage m_scanPicture;
    int m_scanPicturePercent = 0;
    std::unique_ptr<CScoreEditor> m_editor;
    bool m_skipEditorRefresh = false;
    // The state saved while print preview shows; null otherwise.
    std::unique_ptr<SPreviewState> m_previewState;
    double m_storedZoom = 0.0;
    IPropertiesOwner* m_programSettings = nullptr;
    CPasteManager* m_pasteManager = nullptr;
    SShellHooks m_shellHooks;
    QImage m_backBuffer;
    QBasicTimer m_timers[kTimerCount];
    std::string m_statusTexts[10];
    std::function<void(uint32_t)> m_postedCommandSink;
    // Whether the palette bars were placed at their stored positions (the first update does it once).
    bool m_barsPlaced = false;
    // The contexts handed to the editor for drawing outside a paint.
    std::unique_ptr<class QPainter> m_directPainter;
    std::unique_ptr<class CQtDrawContext> m_directDC;
    // ---- Private state of the rulers and navigation
    // Made on first use; shared pointers keep the header free of the ruler's definition.
    mutable std::shared_ptr<class CViewRuler> m_rulers[2];
    bool m_rulerPressed = false;
    // Whether the pointer moved over the view since it last left it (the last mouse position is its place).
    bool m_pointerOver = false;
    // ---- Private state of printing and print preview
    // The painter of the print job between OnBeginPrinting and OnEndPrinting.
    std::unique_ptr<CScorePainter> m_printPainter;
    // The tool-mode word while a job prints with the Hand alone.
    uint32_t m_savedToolMode = 0;
    bool m_printingToPdf = false;
    // The printer a job prepared: the test's, the PDF output or the application's.
    QPrinter* m_printTarget = nullptr;
    QPrinter* m_jobPrinter = nullptr;
    // Shared, so that the view's other files need not know QPrinter to destroy it.
    std::shared_ptr<QPrinter> m_pdfPrinter;
    // Save as PDF: the temporary file the PDF output writes, renamed over the chosen file when complete.
    std::string m_pdfOutputPath;
    // Whether the last job printed every page.
    bool m_printSucceeded = false;
    // Prints the document once (the page set-up for printing around it when setting 52 is on); false when
    // the job was refused or failed.
    bool RunPrintCommand();
    // The frame around this view, and the active-view part that belongs to printing: the page-layout
    // indicator and the tool boxes asked again.
    void ShowActivationState();
};
