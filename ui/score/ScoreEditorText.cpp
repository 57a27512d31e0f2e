// The score editor's in-place text editor: opening it for a new text, a text symbol or a lyric line, storing
// what was typed when it closes, and pasting the clipboard's text into it.

#include <algorithm>

#include "platform/Arithmetic.h"
#include "platform/DrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/StaffLine.h"
#include "score/layout/TextDataDrawer.h"
#include "score/model/TextChunk.h"
#include "score/model/TextData.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Score.h"
#include "ui/instruments/TextStylesCommand.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/TextEditor.h"

namespace {

constexpr int32_t kNewTextKind = 1;
constexpr int32_t kTextSymbolKind = 2;
constexpr int32_t kFirstLyricKind = 3;
constexpr int32_t kLastLyricKind = 12;
// The "Lyric" text style.
constexpr int32_t kLyricStyle = 1;

// Zoom is a percentage: 200 layout units at zoom 150 give 300. The fraction is cut off, and the
// result is clamped rather than wrapped.
int32_t ToCanvas(int64_t layout, double zoom) {
    return ClampToInt32(int64_t(double(layout) * zoom / 100.0));
}

} // namespace

// Null without a view or when the view has no context to give, so callers test the result. A
// context taken here goes back through GiveBackDirectDC.
IDrawContext* CScoreEditor::TakeDirectDC() {
    return m_view != nullptr ? m_view->GetDirectDC() : nullptr;
}

void CScoreEditor::GiveBackDirectDC(IDrawContext* dc) {
    if (dc != nullptr && m_view != nullptr)
        m_view->ReleaseDirectDC(dc);
}

void CScoreEditor::RedrawTextEditor() {
    if (m_textEditor == nullptr)
        return;
    IDrawContext* dc = TakeDirectDC();
    if (dc == nullptr)
        return;
    m_textEditor->Draw(*dc, true);
    GiveBackDirectDC(dc);
}

void CScoreEditor::DrawTextEditor(IDrawContext& dc) {
    if (m_textEditor != nullptr)
        m_textEditor->Draw(dc, true);
}

// Replaces the editor without storing what it holds, which is why the openers call CommitText
// first. For a symbol or lyric the caller then sets m_textSymbol or m_lyricEvent, without which
// CommitText has nowhere to store the text.
void CScoreEditor::OpenTextEditorAt(int32_t x, int32_t y, const CTextData& text, int32_t kind) {
    m_textEditor = std::make_unique<CTextEditor>(x, y, GetZoom(), m_view,
                                                 m_score != nullptr ? &m_score->GetTextStyles() : nullptr);
    m_textEditor->SetText(text);
    m_textKind = kind;
}

// ---- Opening

void CScoreEditor::OpenNewText(const SPointerRecord& pointer) {
    // Stores the previous text before the hit test, because closing a symbol or lyric editor
    // clears m_hitRect.
    CommitText(false);
    HitTestStaffLineAndSymbol(pointer, false, 0);
    CheckLayoutGeneration();
    OpenTextEditorAt(pointer.canvasX, pointer.canvasY, CTextData(), kNewTextKind);
    RedrawTextEditor();
}

void CScoreEditor::OpenTextSymbol(CChunk* text, const SPointerRecord* press) {
    // The cast comes before the commit, so a chunk of another type leaves an open editor
    // untouched.
    auto* symbol = dynamic_cast<CTextChunk*>(text);
    if (symbol == nullptr)
        return;
    CommitText(false);
    CheckLayoutGeneration();
    CChunkHitRect* record = FindHitRecord(symbol);
    if (record == nullptr && m_score != nullptr) {
        // Not placed since the last layout: the pages place it again.
        m_score->RelayoutPages();
        CheckLayoutGeneration();
        record = FindHitRecord(symbol);
    }
    // By now the previous editor is closed; a symbol that still has no place after the second
    // layout simply opens nothing.
    CStaffLine* staffLine = record != nullptr ? record->GetStaffLine() : nullptr;
    if (staffLine == nullptr)
        return;
    MakeHitCurrent(record);
    // The symbol is not drawn while its text is edited in place.
    symbol->SetEditing(true);
    // PosCodeToY works from the painter's current staff line, so that is set first.
    m_painter.SetCurrentStaffLine(staffLine);
    // The record's x counts from the staff line's left edge. The sum is made in 64 bits, so it
    // cannot overflow before ToCanvas clamps it.
    const int32_t left = ToCanvas(int64_t(staffLine->GetLeftX()) + record->GetX1(), GetZoom());
    const int32_t top = m_painter.PosCodeToY(symbol->GetPitch());
    OpenTextEditorAt(left, top, symbol->GetTextData(), kTextSymbolKind);
    m_textSymbol = symbol;
    // Finding the caret under the press needs a drawing context; without one the caret goes to the
    // end of the text.
    IDrawContext* dc = TakeDirectDC();
    if (dc != nullptr) {
        m_textEditor->Draw(*dc, true);
        if (press != nullptr)
            m_textEditor->HitTest(*dc, press->canvasX, press->canvasY, true);
        else
            m_textEditor->MoveCaretToEnd();
        GiveBackDirectDC(dc);
    } else {
        m_textEditor->MoveCaretToEnd();
    }
}

void CScoreEditor::OpenLyric(CVerticalEventChunk* vertical, int32_t line) {
    if (vertical == nullptr || line < 0 || line > kLastLyricKind - kFirstLyricKind)
        return;
    CommitText(false);
    CheckLayoutGeneration();
    CChunkHitRect* record = FindEventRecord(vertical);
    CStaffLine* staffLine = record != nullptr ? record->GetStaffLine() : nullptr;
    if (staffLine == nullptr || m_score == nullptr)
        return;
    m_painter.SetCurrentStaffLine(staffLine);
    const CMeasure* measure = vertical->GetMeasure();
    const int lines = std::max(measure != nullptr ? measure->CountLyricLines() : 0, line + 1);
    // The box's top is the top of the verse's line: one line height above its baseline.
    const int32_t baseline = m_painter.TextLineY(staffLine->GetLyricsPosition(), line, lines);
    const int32_t height = CTextDataDrawer::LineHeightFor(&m_score->GetTextStyles(), kLyricStyle, GetZoom());
    const int32_t left = ToCanvas(int64_t(staffLine->GetLeftX()) + record->GetAnchor(), GetZoom());
    const CVeLyric entry = vertical->GetLyric(line);
    OpenTextEditorAt(left, ClampToInt32(int64_t(baseline) + height), CTextData(entry.GetText(), kLyricStyle),
                     kFirstLyricKind + line);
    // A new syllable starts as the end of a word; an existing one keeps the separator it was
    // stored with.
    m_textEditor->SetSeparator(entry.IsEmpty() ? CVeLyric::kSeparatorWordEnd : entry.GetSeparator());
    // CommitText sets this back to -1, whether or not the text was changed.
    vertical->SetEditedLyricLine(line);
    m_lyricEvent = vertical;
    RedrawTextEditor();
}

// ---- Closing

void CScoreEditor::CommitText() {
    CommitText(true);
}

// Returns the kind of the editor it closed, or 0 if none was open. Each kind stores its text in
// its own way, then all share the clean-up below. The openers pass false because they go on to
// check the layout themselves.
int32_t CScoreEditor::CommitText(bool layOutAgain) {
    if (m_textEditor == nullptr)
        return 0;
    const int32_t kind = m_textKind;
    // A reference into the editor, so m_textEditor may be reset only after the last use of text.
    const CTextData& text = m_textEditor->GetText();
    if (kind == kNewTextKind) {
        CheckLayoutGeneration();
        // An empty new text creates nothing.
        if (!text.IsEmpty() && m_staffLine != nullptr) {
            // The reverse of ToCanvas: a box at 300 with zoom 150 goes back to 200. A zoom of 0 or
            // less counts as 100, which keeps the division valid.
            const double zoom = GetZoom() > 0.0 ? GetZoom() : 100.0;
            const tagLayoutRect& box = m_textEditor->GetBox();
            const int32_t logicalX = ClampToInt32(int64_t(double(box.left) * 100.0 / zoom));
            InsertText(logicalX, VerticalPositionWordAt(box.top), text.GetLines(), text.GetStyle());
        }
    } else if (kind == kTextSymbolKind) {
        if (auto* symbol = dynamic_cast<CTextChunk*>(m_textSymbol)) {
            symbol->SetEditing(false);
            // A text emptied deletes its symbol.
            if (text.IsEmpty())
                symbol->DeleteWithUndo(m_transaction, 0);
            else if (!(text == symbol->GetTextData()))
                symbol->SetTextWithUndo(m_transaction, text);
        }
        // The record may belong to the symbol deleted just above, so it must not stay current.
        m_hitRect = nullptr;
    } else if (kind >= kFirstLyricKind && kind <= kLastLyricKind) {
        if (m_lyricEvent != nullptr) {
            // An unchanged lyric adds no undo step. Only the first line of the editor's text is
            // stored, since a lyric entry is a single line.
            if (m_textEditor->IsChanged())
                m_lyricEvent->SetLyricTextWithUndo(m_transaction, kind - kFirstLyricKind, text.GetLine(0),
                                                   m_textEditor->GetSeparator());
            m_lyricEvent->SetEditedLyricLine(-1);
        }
        m_hitRect = nullptr;
    }
    m_textEditor.reset();
    m_textKind = 0;
    m_textSymbol = nullptr;
    m_lyricEvent = nullptr;
    if (m_score != nullptr) {
        if (IDrawContext* dc = TakeDirectDC()) {
            m_score->UpdateTextExtents(*dc);
            GiveBackDirectDC(dc);
        }
    }
    UpdateViews();
    if (layOutAgain)
        EnsureLayoutCurrent();
    return kind;
}

void CScoreEditor::ShowStyleMenu(int32_t canvasX, int32_t canvasY) {
    (void)canvasX;
    (void)canvasY;
    if (m_textEditor == nullptr || m_score == nullptr)
        return;
    // Lyrics keep the lyric style: the dialog then only changes its font.
    const bool lyric = m_textKind >= kFirstLyricKind && m_textKind <= kLastLyricKind;
    // The editor waits in a spare slot while the dialog runs, so nothing commits or draws it meanwhile.
    std::unique_ptr<CTextEditor> spare = std::move(m_textEditor);
    int32_t style = -1;
    {
        // The old value is kept and put back, so a dialog run inside another does not clear the
        // outer one's flag.
        const bool wasOpen = m_dialogOpen;
        m_dialogOpen = true;
        style = CTextStylesCommand(m_score, m_transaction).Run(spare->GetText().GetStyle(), lyric);
        m_dialogOpen = wasOpen;
    }
    // Put back before the test for a cancelled dialog; returning first would destroy the editor
    // together with the typed text.
    m_textEditor = std::move(spare);
    if (style < 0)
        return;
    m_textEditor->SetStyle(style);
    if (IDrawContext* dc = TakeDirectDC()) {
        m_score->UpdateTextExtents(*dc);
        GiveBackDirectDC(dc);
    }
    UpdateViews();
    RedrawTextEditor();
}

void CScoreEditor::PasteClipboardText() {
    if (m_textEditor == nullptr || m_view == nullptr)
        return;
    // Changes the open editor only; the score receives the pasted text when CommitText runs.
    m_textEditor->InsertText(m_view->GetClipboardText());
    RedrawTextEditor();
}
