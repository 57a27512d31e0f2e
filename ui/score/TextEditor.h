#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "score/layout/LayoutRect.h"
#include "score/model/TextData.h"

class CETextStyleMgr;
class CTextDataDrawer;
class IDrawContext;
class IScoreEditorView;
class ITextMeasurer;

// Edits one score text or one lyric syllable in place over the score view: the text as lines, a caret and a
// selection, drawn in the text's style through the text drawer and growing with its text. The score editor
// opens at most one, routes presses, drags, keys and characters to it and stores the result when it closes.
//
// Texts are UTF-8. Columns count characters, not bytes; every position is kept within the text. While the
// editor lives the view's timer 3 blinks its caret.
class CTextEditor {
public:
    static constexpr int kCaretTimer = 3;
    static constexpr int kCaretPeriod = 500;
    // The box a new editor starts with, and the room right of the widest line.
    static constexpr int32_t kStartSize = 100;
    static constexpr int32_t kRightRoom = 5;
    // The fill of the selection.
    static constexpr uint32_t kSelectionColour = 0xAAAAAA;
    // The style whose box stays centred on the anchor.
    static constexpr int32_t kCentredStyle = 1;

    // A caret position: a character index in a line, and the line.
    struct SPosition {
        int32_t column = 0;
        int32_t line = 0;
        bool operator==(const SPosition&) const = default;
    };

    // An empty text in style 0 at the anchor (canvas pixels), the box 100 × 100 from there; starts the
    // caret timer of the view (none without a view).
    CTextEditor(int32_t anchorX, int32_t anchorY, double zoom, IScoreEditorView* view,
                const CETextStyleMgr* styles);
    // Stops the caret timer.
    virtual ~CTextEditor();
    CTextEditor(const CTextEditor&) = delete;
    CTextEditor& operator=(const CTextEditor&) = delete;

    // ---- Drawing
    // Sizes the box to the text (unless fixed), fills the selection in grey, draws the lines at the box's
    // top-left and, when asked, the caret.
    void Draw(IDrawContext& dc, bool showCaret);
    // The same box update, then only the caret, drawn when it is to be shown and is not, or taken away when
    // it is shown and is not to be (the caret is drawn in XOR).
    void DrawCaret(IDrawContext& dc, bool visible);
    bool IsCaretShown() const { return m_caretShown; }
    // After the window was drawn afresh the caret is no longer on it.
    void ForgetCaret() { m_caretShown = false; }

    // ---- Pointer
    // False when the canvas point lies outside the box; otherwise the caret goes to the character under it
    // and the selection's end follows (its start too with reset, which empties the selection).
    bool HitTest(ITextMeasurer& measurer, int32_t x, int32_t y, bool reset);
    // With the left button flag: HitTest keeping the selection's start (a drag selects).
    void DragTo(ITextMeasurer& measurer, int32_t x, int32_t y, uint32_t flags);

    // ---- Keys and characters
    // Backspace, Enter, Page Up/Down, Home, End, the arrows and Delete (Qt key codes); with shift the
    // selection follows the caret, without it a key empties the selection. Restarts the caret timer and lets
    // the box follow the text again. Always true.
    bool OnKey(uint32_t key, bool shift);
    // Refuses control characters (below 32, and 127) unless forced, and code points no UTF-8 text can hold;
    // otherwise the selection is replaced by the character at the caret, which moves past it.
    bool InsertChar(char32_t character, bool force);
    // Types a whole text at the caret (a paste): the selection goes, a line feed splits the line, other
    // control characters are dropped; the text must be UTF-8.
    void InsertText(std::string_view text);

    // ---- Selection
    bool HasSelection() const { return !(m_selectionStart == m_selectionEnd); }
    bool IsCaretAtStart() const { return m_caret.column == 0 && m_caret.line == 0; }
    bool IsCaretAtEnd() const;
    // The selected part of every line from the first selected line to the last, joined by "\r\n".
    std::string GetSelectedText() const;
    // The selected text on the view's clipboard; nothing without a selection.
    void CopyToClipboard();
    // Deletes the selected characters (a selection made either way), the caret at its start.
    void DeleteSelection();
    SPosition GetSelectionStart() const { return m_selectionStart; }
    SPosition GetSelectionEnd() const { return m_selectionEnd; }
    void SetSelection(SPosition start, SPosition end);

    // ---- Text and state
    const CTextData& GetText() const { return m_text; }
    // A copy of the text and its style; the caret at the start, no selection.
    void SetText(const CTextData& text);
    void SetStyle(int32_t style) { m_text.SetStyle(style); }
    SPosition GetCaret() const { return m_caret; }
    void SetCaret(int32_t column, int32_t line);
    void MoveCaretToEnd();
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }
    int GetSeparator() const { return m_separator; }
    void SetSeparator(int separator) { m_separator = separator; }
    const tagLayoutRect& GetBox() const { return m_box; }
    // Moves the box's top-left corner (and the anchor) to a canvas point.
    void MoveTo(int32_t x, int32_t y);
    int32_t GetAnchorX() const { return m_anchorX; }
    int32_t GetAnchorY() const { return m_anchorY; }
    double GetZoom() const { return m_zoom; }
    bool IsBoxFixed() const { return m_fixedBox; }
    void SetBoxFixed(bool fixed) { m_fixedBox = fixed; }

protected:
    virtual void MoveCaretRight();
    virtual void MoveCaretLeft();
    // Column and line at least 0, the line at most the last one, the column at most its line's length.
    virtual void ClampCaret();
    // After the caret changed lines; the column is kept (the clamp then takes it into the line).
    virtual void AdjustColumn() {}
    // Backspace: the selection, else the line joined to the previous one at column 0, else the character
    // before the caret. force deletes even a character the key would keep (none today).
    virtual void DeleteBackward(bool force);
    virtual std::unique_ptr<CTextDataDrawer> CreateDrawer(ITextMeasurer& measurer);
    virtual std::unique_ptr<CTextDataDrawer> CreateDrawer(IDrawContext& dc);

private:
    void UpdateBox(CTextDataDrawer& drawer);
    void DeleteForward();
    void RestartCaretTimer();
    // The selection's two ends in text order.
    std::pair<SPosition, SPosition> OrderedSelection() const;
    int32_t LineLength(int32_t line) const { return m_text.GetLineLength(line); }
    int32_t LastLine() const { return m_text.GetLineCount() - 1; }

    bool m_changed = false;
    int32_t m_anchorX = 0;
    int32_t m_anchorY = 0;
    tagLayoutRect m_box;
    CTextData m_text;
    const CETextStyleMgr* m_styles = nullptr;
    SPosition m_caret;
    SPosition m_selectionStart;
    SPosition m_selectionEnd;
    double m_zoom = 100.0;
    IScoreEditorView* m_view = nullptr;
    bool m_fixedBox = false;
    int m_separator = 0;
    bool m_caretShown = false;
};
