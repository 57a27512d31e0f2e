#pragma once

#include <QBasicTimer>
#include <QImage>
#include <cstdint>
#include <memory>
#include <string>

#include "app/ScrollZoomView.h"
#include "app/ZudFrame.h"
#include "ui/score/ScoreEditorView.h"

class CQuillora4Doc;
class CScoreEditor;

// The view of a score document window: the laid-out score (or, in the image pane of a two-pane window, the
// scanned page images) drawn double-buffered at any zoom. It keeps only window state; the editor owns the
// painter, the layout state and the hit tests.
//
// Each view draws into a back buffer of its client size; the paint event shows it. What the editor draws
// outside a paint goes into the same buffer, followed by a repaint. The two ruler bands along the top and
// the left stay free.
class CQuillora4View : public CScrollZoomView, public IScoreEditorView, public IPaneView {
    Q_OBJECT
public:
    static constexpr int32_t kRulerBand = 20;
    static constexpr int kMinuteTimer = 1;
    static constexpr int kStartTimer = 5;
    static constexpr int kReadyTimer = 6;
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

    // One tick of a view timer: 1 the document's minute, 5 the start-up prompts, 6 the wait for the score.
    void OnTimer(int id);
    bool IsTimerActive(int id) const { return id >= 0 && id < 7 && m_timers[id].isActive(); }

    // ---- Status texts handed to the main window's status bar (panes 1, 3 and 9)
    std::string GetStatusText(int pane) const;

    // ---- Printing
    // Re-applies the document's page set-up with its current values, without the dialog, as one undoable
    // group. The page set-up step comes with the page set-up dialog; today it does nothing.
    void ReapplyPageSetup();
    // Undoes the group at the history's cursor and brings the layout and the views up to date.
    void UndoPageSetup();

    // ---- What the editor needs of its view
    bool IsImagePane() const override;
    bool IsInPrintPreview() const override { return m_previewState != nullptr; }
    IDrawContext* GetDirectDC() override;
    void ReleaseDirectDC(IDrawContext* dc) override;
    void ShowPointerPosition(int32_t x, int32_t y) override;
    void UpdateAllViews() override;
    IPropertiesOwner* GetProgramSettings() const override;
    int32_t GetDocumentSettingInt(int32_t id) const override;
    bool IsMidiPlaying() const override { return false; }
    void ScrollView(int32_t x, int32_t y) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void OnContentsScrolled(int32_t dx, int32_t dy) override;

private:
    bool IsScoreReady() const;
    void SetStatusText(int pane, const std::string& text);
    void OnStartTimer();

    int m_paneIndex = 0;
    int m_paneCount = 0;
    bool m_scrollGuard = false;
    bool m_zoomGuard = false;
    int32_t m_lastClickX = 0;
    int32_t m_lastClickY = 0;
    int32_t m_scanPageIndex = -1;
    std::unique_ptr<CScoreEditor> m_editor;
    bool m_skipEditorRefresh = false;
    // The state saved while print preview shows; null otherwise.
    void* m_previewState = nullptr;
    double m_storedZoom = 0.0;
    IPropertiesOwner* m_programSettings = nullptr;
    QImage m_backBuffer;
    QBasicTimer m_timers[7];
    std::string m_statusTexts[10];
    // The contexts handed to the editor for drawing outside a paint.
    std::unique_ptr<class QPainter> m_directPainter;
    std::unique_ptr<class CQtDrawContext> m_directDC;
};
