/*
 * Edits a small block of text in place on the score, with a caret, a selection and a box that
 * follows the size of the text. Keys, typed characters and inserted text change m_text and then
 * put the caret and both selection ends back on valid positions. Positions are a line and a column
 * counted in characters, which are converted to byte offsets where the UTF-8 strings are cut.
 * Drawing and hit testing build a drawer from the current text, and a hit test relies on the box
 * that the last drawing computed. The view supplies the caret timer and the clipboard, and may be
 * null.
 */
#include "ui/score/TextEditor.h"

#include <Qt>
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/Arithmetic.h"
#include "platform/DrawContext.h"
#include "platform/Utf8Text.h"
#include "score/layout/TextDataDrawer.h"
#include "ui/score/ScoreEditorView.h"

namespace {

constexpr char32_t kDelete = 127;
constexpr char32_t kFirstPrintable = 32;
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool IsControl(char32_t character) {
    return character < kFirstPrintable || character == kDelete;
}

// The UTF-8 bytes of a code point that UTF-8 can hold (not a surrogate, not past U+10FFFF).
std::string EncodeUtf8(char32_t c) {
    // The leading byte tells the length of the sequence, and each further byte carries six bits.
    // U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give 0xC3 0xA9.
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// Text order: the line decides, and the column counts only within the same line. OrderedSelection
// depends on it.
bool operator<(const CTextEditor::SPosition& a, const CTextEditor::SPosition& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

} // namespace

// The box starts with a provisional size, since no text has been measured yet. The sums are made
// in 64 bits and clamped, so an anchor near the end of the range cannot wrap round. A zoom of zero
// or less becomes 100.
CTextEditor::CTextEditor(int32_t anchorX, int32_t anchorY, double zoom, IScoreEditorView* view,
                         const CETextStyleMgr* styles)
    : m_anchorX(anchorX),
      m_anchorY(anchorY), m_box{anchorX, anchorY, ClampToInt32(int64_t(anchorX) + kStartSize),
                                ClampToInt32(int64_t(anchorY) + kStartSize)},
      m_styles(styles), m_zoom(zoom > 0.0 ? zoom : 100.0), m_view(view) {
    RestartCaretTimer();
}

// Stops the timer that the constructor started, so a view that was passed in has to outlive the
// editor.
CTextEditor::~CTextEditor() {
    if (m_view != nullptr)
        m_view->StopTimer(kCaretTimer);
}

// ---- Drawing

std::unique_ptr<CTextDataDrawer> CTextEditor::CreateDrawer(ITextMeasurer& measurer) {
    return std::make_unique<CTextDataDrawer>(measurer, m_text, m_styles, m_zoom, false);
}

std::unique_ptr<CTextDataDrawer> CTextEditor::CreateDrawer(IDrawContext& dc) {
    return std::make_unique<CTextDataDrawer>(dc, m_text, m_styles, m_zoom, false);
}

// Fits the box to the measured text unless it is fixed. With an anchor at 200 and a width of 80,
// centred text gets its left edge at 160 and its right edge at 240 plus kRightRoom. The left edge
// must be settled first, because the right one is counted from it.
void CTextEditor::UpdateBox(CTextDataDrawer& drawer) {
    if (m_fixedBox)
        return;
    const int64_t width = drawer.GetMaxLineWidth();
    // A centred text grows to both sides of its anchor.
    if (m_text.GetStyle() == kCentredStyle)
        m_box.left = ClampToInt32(int64_t(m_anchorX) - width / 2);
    m_box.right = ClampToInt32(int64_t(m_box.left) + width + kRightRoom);
    m_box.bottom = ClampToInt32(int64_t(m_box.top) + drawer.GetHeight());
}

void CTextEditor::Draw(IDrawContext& dc, bool showCaret) {
    std::unique_ptr<CTextDataDrawer> drawer = CreateDrawer(dc);
    UpdateBox(*drawer);
    // The selection is painted before the lines, so that the characters appear on top of its
    // colour. The previous pen and brush are put back before any text is drawn.
    if (HasSelection()) {
        const auto [first, last] = OrderedSelection();
        const ColorRef brush = dc.SelectBrush(kSelectionColour);
        const DcPen pen = dc.SelectPen(DcPen{kSelectionColour, 0});
        drawer->DrawSelection(dc, m_box.left, m_box.top, first.column, first.line, last.column, last.line);
        dc.SelectPen(pen);
        dc.SelectBrush(brush);
    }
    drawer->DrawLines(m_box.left, m_box.top);
    // A full drawing starts without a caret, whatever was shown before. DrawCaret relies on this
    // flag to know what is on the screen.
    m_caretShown = false;
    if (showCaret) {
        drawer->DrawCaret(m_box.left, m_box.top, m_caret.line, m_caret.column);
        m_caretShown = true;
    }
}

void CTextEditor::DrawCaret(IDrawContext& dc, bool visible) {
    std::unique_ptr<CTextDataDrawer> drawer = CreateDrawer(dc);
    UpdateBox(*drawer);
    // The same call below serves for showing and for hiding the caret, so it must run only when
    // the state changes. The box has been updated by then even if nothing is drawn.
    if (visible == m_caretShown)
        return;
    drawer->DrawCaret(m_box.left, m_box.top, m_caret.line, m_caret.column);
    m_caretShown = visible;
}

// ---- Pointer

bool CTextEditor::HitTest(ITextMeasurer& measurer, int32_t x, int32_t y, bool reset) {
    // A point outside the box changes nothing, so a drag that leaves the box keeps the last
    // selection end.
    if (!m_box.Contains(x, y))
        return false;
    std::unique_ptr<CTextDataDrawer> drawer = CreateDrawer(measurer);
    int32_t column = 0;
    int32_t line = 0;
    drawer->HitTest(ClampToInt32(int64_t(x) - m_box.left), ClampToInt32(int64_t(y) - m_box.top), column,
                    line);
    m_caret = SPosition{column, line};
    ClampCaret();
    m_selectionEnd = m_caret;
    // Without reset the start stays where the press put it, and only the end follows the pointer;
    // this is how DragTo extends a selection.
    if (reset)
        m_selectionStart = m_caret;
    return true;
}

void CTextEditor::DragTo(ITextMeasurer& measurer, int32_t x, int32_t y, uint32_t flags) {
    // The editor's left-button flag.
    constexpr uint32_t kLeftButton = 0x0001;
    if ((flags & kLeftButton) != 0)
        HitTest(measurer, x, y, false);
}

// ---- Caret

void CTextEditor::ClampCaret() {
    // The line has to be clamped first, because the limit of the column is the length of that
    // line. The inner max keeps the range valid even if the text has no lines.
    m_caret.line = std::clamp(m_caret.line, 0, std::max(0, LastLine()));
    m_caret.column = std::clamp(m_caret.column, 0, LineLength(m_caret.line));
}

// Stays within the line, as does MoveCaretLeft; the step across a line end is made in OnKey.
void CTextEditor::MoveCaretRight() {
    ++m_caret.column;
    ClampCaret();
}

void CTextEditor::MoveCaretLeft() {
    --m_caret.column;
    ClampCaret();
}

void CTextEditor::SetCaret(int32_t column, int32_t line) {
    m_caret = SPosition{column, line};
    ClampCaret();
    m_selectionStart = m_selectionEnd = m_caret;
}

void CTextEditor::MoveCaretToEnd() {
    // Both values are far too large on purpose: ClampCaret cuts them to the last line and then to
    // the end of it.
    SetCaret(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
}

bool CTextEditor::IsCaretAtEnd() const {
    return m_caret.line >= LastLine() && m_caret.column >= LineLength(m_caret.line);
}

// Keeps the size of the box and puts its left edge on the new anchor. Centred text is placed
// around the anchor again by the next UpdateBox, unless the box is fixed.
void CTextEditor::MoveTo(int32_t x, int32_t y) {
    const int64_t width = int64_t(m_box.right) - m_box.left;
    const int64_t height = int64_t(m_box.bottom) - m_box.top;
    m_anchorX = x;
    m_anchorY = y;
    m_box = tagLayoutRect{x, y, ClampToInt32(x + width), ClampToInt32(y + height)};
}

// ---- Keys

void CTextEditor::RestartCaretTimer() {
    if (m_view != nullptr)
        m_view->StartTimer(kCaretTimer, kCaretPeriod);
}

// Moves the caret or edits first, and settles the selection for all keys at the end. A key that is
// not listed leaves the text alone but still passes through that last part, and the result is true
// for it as well.
bool CTextEditor::OnKey(uint32_t key, bool shift) {
    // With Shift and no selection, the old caret position becomes the fixed end. Shift+Right at
    // column 3 sets both ends to 3, moves the caret to 4, and the final step moves the end to 4.
    if (shift && !HasSelection())
        m_selectionStart = m_selectionEnd = m_caret;
    // The keys that change the text leave no selection behind.
    bool edits = false;
    switch (key) {
    case Qt::Key_Backspace:
        DeleteBackward(false);
        edits = true;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (HasSelection())
            DeleteSelection();
        // The text after the caret becomes the next line, so the caret goes to column 0 there. A
        // selection has to be deleted before this, as that moves the caret to the place of the
        // split.
        m_text.SplitLine(m_caret.line, m_caret.column);
        m_caret = SPosition{0, m_caret.line + 1};
        ClampCaret();
        m_changed = true;
        edits = true;
        break;
    case Qt::Key_PageUp:
        m_caret.line = 0;
        AdjustColumn();
        ClampCaret();
        break;
    case Qt::Key_PageDown:
        m_caret.line = LastLine();
        AdjustColumn();
        ClampCaret();
        break;
    case Qt::Key_End:
        m_caret.column = LineLength(m_caret.line);
        break;
    case Qt::Key_Home:
        m_caret.column = 0;
        break;
    case Qt::Key_Left:
        // At the start of a line the caret goes to the end of the line above. On the first line
        // the other branch is taken, where the clamp holds it at column 0.
        if (m_caret.column == 0 && m_caret.line > 0) {
            --m_caret.line;
            m_caret.column = LineLength(m_caret.line);
        } else {
            MoveCaretLeft();
        }
        break;
    case Qt::Key_Up:
        --m_caret.line;
        AdjustColumn();
        ClampCaret();
        break;
    case Qt::Key_Right:
        if (m_caret.column >= LineLength(m_caret.line) && m_caret.line < LastLine()) {
            ++m_caret.line;
            m_caret.column = 0;
        } else {
            MoveCaretRight();
        }
        break;
    case Qt::Key_Down:
        ++m_caret.line;
        AdjustColumn();
        ClampCaret();
        break;
    case Qt::Key_Delete:
        DeleteForward();
        edits = true;
        break;
    default:
        break;
    }
    // Without Shift, or after an edit, both ends meet at the caret, which clears the selection.
    if (shift && !edits)
        m_selectionEnd = m_caret;
    else
        m_selectionStart = m_selectionEnd = m_caret;
    RestartCaretTimer();
    // A key press releases a fixed box, so the next drawing measures the text again.
    m_fixedBox = false;
    return true;
}

// Deletes the selection if there is one, otherwise the character before the caret. At the very
// start of the text it returns without setting m_changed.
void CTextEditor::DeleteBackward(bool force) {
    (void)force;
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    if (m_caret.column == 0) {
        if (m_caret.line == 0)
            return;
        const int32_t previous = m_caret.line - 1;
        // The length has to be read before the join, since afterwards the line contains both
        // parts. With "ab" above "cd" the joined line is "abcd" and the caret stands at column 2.
        const int32_t end = LineLength(previous);
        m_text.JoinLines(previous);
        m_caret = SPosition{end, previous};
    } else {
        m_text.DeleteChar(m_caret.line, m_caret.column - 1);
        --m_caret.column;
    }
    ClampCaret();
    m_changed = true;
}

// The caret keeps its place, as the text after it moves up. At the end of the last line nothing
// happens and m_changed stays as it was.
void CTextEditor::DeleteForward() {
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    if (m_caret.column < LineLength(m_caret.line)) {
        m_text.DeleteChar(m_caret.line, m_caret.column);
        m_changed = true;
    } else if (m_caret.line < LastLine()) {
        m_text.JoinLines(m_caret.line);
        m_changed = true;
    }
    ClampCaret();
}

bool CTextEditor::InsertChar(char32_t character, bool force) {
    // Values that EncodeUtf8 cannot encode are refused even with force. Both refusals come before
    // the first change, so a refused character leaves the text, the selection and m_changed
    // untouched.
    if (character > kLastCodePoint || (character >= 0xD800 && character <= 0xDFFF))
        return false;
    if (IsControl(character) && !force)
        return false;
    m_changed = true;
    if (HasSelection())
        DeleteSelection();
    m_text.InsertChar(m_caret.line, m_caret.column, EncodeUtf8(character));
    MoveCaretRight();
    m_selectionStart = m_selectionEnd = m_caret;
    return true;
}

// Inserts text of several lines at the caret. With the caret at column 2 of "hello", the text
// "X\nY" gives the lines "heX" and "Yllo", and the caret stands after the Y.
void CTextEditor::InsertText(std::string_view text) {
    m_changed = true;
    if (HasSelection())
        DeleteSelection();
    // The typed pieces between line feeds, control characters dropped. ASCII bytes never occur inside a
    // longer UTF-8 sequence, so they can be sorted out byte by byte.
    std::vector<std::string> pieces(1);
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        // The line feed is itself a control character, so it must be tested first. The carriage
        // return of a "\r\n" pair is dropped, which leaves one line break.
        if (value == '\n')
            pieces.emplace_back();
        else if (!IsControl(value))
            pieces.back() += byte;
    }
    std::vector<std::string> lines = m_text.GetLines();
    if (lines.empty())
        lines.emplace_back();
    ClampCaret();
    const size_t line = size_t(m_caret.line);
    const size_t offset = Utf8Offset(lines[line], m_caret.column);
    // The rest of the line is copied before it is erased, and goes back behind the last inserted
    // piece.
    const std::string tail = lines[line].substr(offset);
    lines[line].erase(offset);
    lines[line] += pieces.front();
    for (size_t i = 1; i < pieces.size(); ++i)
        lines.insert(lines.begin() + std::ptrdiff_t(line + i), pieces[i]);
    const size_t last = line + pieces.size() - 1;
    // Measured before the tail is added, so that the caret ends up between the inserted text and
    // the tail.
    const int32_t column = int32_t(Utf8Length(lines[last]));
    lines[last] += tail;
    m_text.SetLines(std::move(lines));
    m_caret = SPosition{column, int32_t(last)};
    ClampCaret();
    m_selectionStart = m_selectionEnd = m_caret;
}

// ---- Selection

std::pair<CTextEditor::SPosition, CTextEditor::SPosition> CTextEditor::OrderedSelection() const {
    // The start is where selecting began and may lie after the end in the text. The two are
    // swapped only in the returned pair, so extending the selection still works from the original
    // start.
    if (m_selectionEnd < m_selectionStart)
        return {m_selectionEnd, m_selectionStart};
    return {m_selectionStart, m_selectionEnd};
}

// Clamps both ends as ClampCaret does, line before column. The ends are not put in order, and the
// caret goes to the given end, even if that comes first in the text.
void CTextEditor::SetSelection(SPosition start, SPosition end) {
    const auto clamp = [this](SPosition p) {
        p.line = std::clamp(p.line, 0, std::max(0, LastLine()));
        p.column = std::clamp(p.column, 0, LineLength(p.line));
        return p;
    };
    m_selectionStart = clamp(start);
    m_selectionEnd = clamp(end);
    m_caret = m_selectionEnd;
}

// Takes part of the first and last line and the whole of those between. From column 1 of "abc" to
// column 2 of "def" on the next line, the result is "bc\r\nde". InsertText drops the carriage
// return again, so copied lines can be inserted with the same breaks.
std::string CTextEditor::GetSelectedText() const {
    if (!HasSelection())
        return {};
    const auto [first, last] = OrderedSelection();
    std::string result;
    for (int32_t line = first.line; line <= last.line; ++line) {
        const std::string text = m_text.GetLine(line);
        const size_t from = line == first.line ? Utf8Offset(text, first.column) : 0;
        const size_t to = line == last.line ? Utf8Offset(text, last.column) : text.size();
        if (line != first.line)
            result += "\r\n";
        if (to > from)
            result.append(text, from, to - from);
    }
    return result;
}

void CTextEditor::CopyToClipboard() {
    if (HasSelection() && m_view != nullptr)
        m_view->SetClipboardText(GetSelectedText());
}

void CTextEditor::DeleteSelection() {
    m_changed = true;
    // Either direction of selecting deletes the same characters: the ends are put in text order first.
    const auto [first, last] = OrderedSelection();
    std::vector<std::string> lines = m_text.GetLines();
    // A selection that reaches past the lines of the text deletes nothing, but the caret is still
    // clamped and the selection cleared.
    if (first.line >= 0 && last.line < int32_t(lines.size())) {
        std::string& head = lines[size_t(first.line)];
        const std::string& end = lines[size_t(last.line)];
        // Built as a separate string because head and end are the same line when the selection
        // lies within one. From column 1 of "abc" to column 2 of "def" this gives "af".
        std::string joined =
            head.substr(0, Utf8Offset(head, first.column)) + end.substr(Utf8Offset(end, last.column));
        head = std::move(joined);
        // Removes the lines after the first up to and including the last, whose remainder is
        // already in the joined line. Within a single line the range is empty.
        lines.erase(lines.begin() + first.line + 1, lines.begin() + last.line + 1);
        m_text.SetLines(std::move(lines));
    }
    m_caret = first;
    ClampCaret();
    m_selectionStart = m_selectionEnd = m_caret;
}

// ---- Text

void CTextEditor::SetText(const CTextData& text) {
    m_text = text;
    // At least one line must exist, so that the caret always has a line to stand on.
    if (m_text.GetLineCount() == 0)
        m_text.SetLines({std::string()});
    m_caret = SPosition{};
    m_selectionStart = m_selectionEnd = m_caret;
}
