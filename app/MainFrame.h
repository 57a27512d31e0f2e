#pragma once

#include <QByteArray>
#include <QKeySequence>
#include <QMainWindow>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/CmdTarget.h"

class CChildFrame;
class CDialogUndoRedo;
class CDocument;
class CView;
class CQLMiniConsole;
class CQLStatusBar;
class QAction;
class QMdiArea;
class CQuillora4Doc;
class QMenu;
class QToolBar;
class IPropertiesOwner;

// The program's main window: the document windows in an MDI area, six tool boxes, the status bar and the
// menu bar. It keeps one arrangement of its tool boxes per kind of active window and switches between them,
// and it routes every command by its numeric id: active view, its document, its child frame, the main frame,
// then the application. A command that nobody handles is disabled.
class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    // Tool boxes by their bar ids.
    enum EBar {
        MainBar = 500,
        MiniConsoleBar = 501,
        ZudBar = 502,
        ImageBar = 504,
        NavigatorBar = 505,
        PrintPreviewBar = 507
    };
    // The dock-layout kinds: 0 no document window, 1 score opened, 2 MIDI, 3 image, 4 print preview, 5 score
    // activated.
    static constexpr int kLayoutCount = 6;
    static constexpr int kLeftMargin = 54;

    // application: the last stop of the command route; settings: the program's settings store.
    explicit CMainFrame(CCmdTarget* application = nullptr, IPropertiesOwner* settings = nullptr);
    ~CMainFrame() override;

    QMdiArea* GetMdiArea() const { return m_mdiArea; }
    QToolBar* GetToolBox(EBar bar) const;
    QAction* GetAction(uint32_t id);
    CChildFrame* GetActiveChildFrame() const;
    CView* GetActiveView() const;

    // Runs a command along the route; false when no target handles it.
    bool RouteCommand(uint32_t id);
    // Asks the route for the command's state; false when no target handles it (the command is disabled).
    bool RouteUpdate(uint32_t id, CCmdUI& ui);
    // Updates every tool-box button (run on idle) or every action of a menu (before it opens).
    void UpdateToolBoxes();
    // Asks the route for one action's state: enabled, check mark, and the reason of a greyed command as its
    // status tip.
    void UpdateAction(QAction* action);
    // The menus of the active document window's kind stand between File and View; the other kinds' menus
    // are hidden. Runs whenever another document window becomes active.
    void UpdateDocumentMenus();
    // Shows the menus of one kind of document window (0: none) and hides the others.
    void ShowDocumentMenus(uint32_t menuId);
    // The menus of a kind of document window, made the first time such a window was active (empty before).
    std::vector<QMenu*> GetDocumentMenus(uint32_t menuId) const;
    // Queues a command as a posted message would: it runs when the event loop next gets to it.
    void PostCommand(uint32_t id);
    // Every command posted so far, in order.
    const std::vector<uint32_t>& GetPostedCommands() const { return m_postedCommands; }

    int GetLayoutKind() const { return m_layoutKind; }
    void SwitchDockLayout(int kind, bool force);
    // View kinds: 1 score (activated true when it became active, false when its document was opened), 2 MIDI,
    // 4 image.
    void SetViewKind(int viewKind, bool activated);
    bool IsMiniConsoleCompact() const { return m_miniConsoleCompact; }
    // A document window went away: with no document window left, arrangement 0.
    void OnDocumentWindowDestroyed(CChildFrame* frame);

    // The Voice Visibility and Voice Color pictures: voice 1 to 4, voices shown or not.
    void SetVoiceButtons(int voice, bool shown);
    int GetVoiceButtonVoice() const { return m_voice; }
    bool GetVoiceButtonShown() const { return m_voicesShown; }
    // The Voice Color button's rectangle in screen coordinates; empty when there is none.
    QRect GetVoiceColorButtonRect() const;

    // The status bar's panes: 0 the message pane (left, stretching), then panes 1 to 9 to its right (4 to 8
    // are the picture buttons, which take no text); an index outside 0..9 is ignored (and reads empty).
    static constexpr int kPaneCount = 10;
    CQLStatusBar* GetStatusBar() const { return m_statusBar; }
    // The transport buttons and tempo slider in the mini-console tool box.
    CQLMiniConsole* GetMiniConsole() const { return m_miniConsole; }
    void SetPaneText(int pane, const std::string& text);
    std::string GetPaneText(int pane) const;

    // Where the File menu reads the recent files from (the application's list).
    void SetRecentFileSource(std::function<std::vector<std::string>()> source) {
        m_recentFiles = std::move(source);
    }

    // The undo or redo history drop-down (command 57643 or 57644) for the view's document: its rows are the
    // history's steps, and it opens below the tool box's Undo or Redo button. Any other command, a view
    // without a score document or an empty history does nothing.
    void ShowUndoRedoList(uint32_t command, CView* view);
    CDialogUndoRedo* GetUndoRedoList() const { return m_undoRedo; }

    // Reset window: restored, on the work area with the left margin.
    void ResetWindow();
    // Reset Tools and Palettes: the window reset, the default bar state loaded and every arrangement dropped.
    void ResetToolsAndPalettes();
    // Where a new main window goes: the work area less the left margin.
    static QRect GetDefaultRect();

signals:
    void FilesDropped(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QToolBar* MakeToolBox(EBar bar, uint32_t captionId, const std::vector<uint32_t>& buttons);
    // A narrow arrow button right of the tool-box button that opens the button's drop-down command.
    void AddDropDownButton(EBar bar, uint32_t buttonId, uint32_t dropDownId);
    void ApplyDefaultLayout(int kind);
    void SaveCurrentLayout();
    void BuildMenus();
    void AddFrameCommands();
    // The device dialog, echo, the panic reset and the Mini Console's buttons (PlaybackCommands.cpp).
    void AddPlaybackCommands();
    // The score document (or MIDI document) of the active window; null without one.
    CQuillora4Doc* GetActiveScoreDocument() const;
    // Greys the document windows' commands, with the reason, when the active window does not take them.
    void AddWindowCommandReasons();
    // The kind of the active document window: 1 score, 2 MIDI, 4 image; 0 without one.
    int GetActiveWindowKind() const;
    // Adds the command's action to the menu with the menu's text for it.
    QAction* AddMenuRow(QMenu* menu, uint32_t id, const char* text, const QKeySequence& shortcut = {});
    void FillRecentFiles(QMenu* file);
    // Before the menu opens, each of its actions (and its submenus') asks the route for its state.
    void ConnectMenuUpdate(QMenu* menu);
    void QuickReferencePrompt();

    CDialogUndoRedo* m_undoRedo = nullptr;
    CCmdTarget* m_application;
    IPropertiesOwner* m_settings;
    std::vector<uint32_t> m_postedCommands;
    QMdiArea* m_mdiArea;
    std::map<EBar, QToolBar*> m_toolBoxes;
    std::map<uint32_t, QAction*> m_actions;
    QMenu* m_viewMenu = nullptr;
    std::function<std::vector<std::string>()> m_recentFiles;
    QAction* m_recentSeparator = nullptr;
    QAction* m_exitSeparator = nullptr;
    std::vector<QAction*> m_recentActions;
    std::map<uint32_t, std::vector<QMenu*>> m_documentMenus;
    int m_layoutKind = -1;
    std::array<QByteArray, kLayoutCount> m_layouts;
    CQLStatusBar* m_statusBar = nullptr;
    CQLMiniConsole* m_miniConsole = nullptr;
    std::array<bool, kLayoutCount> m_layoutValid{};
    bool m_miniConsoleCompact = false;
    int m_voice = 1;
    bool m_voicesShown = true;
};
