/*
 * Builds and runs the scrolling area of track strips inside the playback console. The constructor
 * makes the scroll bars, then one strip for each pair of track and instrument, placed by the
 * measured layout and numbered in blocks of ids, so that a notification finds its strip by
 * dividing the id. Scrolling shifts the strips and the stored rectangles themselves, and the
 * background is worked out afresh from where the strips stand. The static refresh calls reach
 * strips in other windows too, but pass over a window whose strips no longer match its sequence.
 * Mouse drags and two keys are handed on to the console or the document.
 */
#include "ui/playback/TrPlDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiOrdering.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "ui/playback/MidiConsole.h"
#include "ui/playback/TrPlStrip.h"
#include "ui/playback/kit/ChanBox.h"
#include "ui/playback/kit/ControlKit.h"

namespace {

// WM_SIZE re-enters through the bars that show or hide; one recomputation at a time, in every window.
bool g_updatingBars = false;

QRect ToQRect(const STrPlRect& r) {
    // QRect wants a width and a height, and its own right() is left plus width less one, so the
    // outside edges are not passed as they stand: {6, 4, 30, 22} becomes 24 wide and 18 high.
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The scroll code of a bar's action.
int ScrollCodeOf(int action) {
    // Both bars use these codes, so LineUp and PageUp mean left on the horizontal one. A drag
    // arrives as SliderMove, while its release is no slider action and comes through
    // sliderReleased. Anything else becomes EndScroll, for which the scroll targets keep the
    // current position.
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return CTrPlLayout::LineUp;
    case QAbstractSlider::SliderSingleStepAdd:
        return CTrPlLayout::LineDown;
    case QAbstractSlider::SliderPageStepSub:
        return CTrPlLayout::PageUp;
    case QAbstractSlider::SliderPageStepAdd:
        return CTrPlLayout::PageDown;
    case QAbstractSlider::SliderToMinimum:
        return CTrPlLayout::Top;
    case QAbstractSlider::SliderToMaximum:
        return CTrPlLayout::Bottom;
    case QAbstractSlider::SliderMove:
        return CTrPlLayout::ThumbTrack;
    default:
        return CTrPlLayout::EndScroll;
    }
}

// The console when this window is its strips window.
CMidiConsole* ConsoleOf(const QWidget* strips) {
    CMidiConsole* console = CMidiConsole::GetConsole();
    // isAncestorOf also requires both widgets to be in the same top-level window. Callers take
    // null to mean that there is no console to move or to tell.
    return console != nullptr && console->isAncestorOf(strips) ? console : nullptr;
}

} // namespace

CTrPlDlg::CTrPlDlg(CMidi* midi, QWidget* parent) : QWidget(parent), m_midi(midi) {
    setObjectName(QString::number(kTemplateId));
    m_textColor = palette().color(QPalette::WindowText);
    // The bars must exist before InitDialog, whose ApplyRowBrushes asks GetClientRect for the
    // space they take.
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    // Without an explicit hide the bars would appear together with the window; UpdateScrollBars
    // shows them once the content overflows.
    m_vbar->hide();
    m_hbar->hide();
    connect(m_vbar, &QScrollBar::actionTriggered, this,
            [this](int action) { OnVScroll(ScrollCodeOf(action), m_vbar->sliderPosition()); });
    connect(m_hbar, &QScrollBar::actionTriggered, this,
            [this](int action) { OnHScroll(ScrollCodeOf(action), m_hbar->sliderPosition()); });
    connect(m_vbar, &QScrollBar::sliderReleased, this,
            [this] { OnVScroll(CTrPlLayout::ThumbPosition, m_vbar->sliderPosition()); });
    connect(m_hbar, &QScrollBar::sliderReleased, this,
            [this] { OnHScroll(CTrPlLayout::ThumbPosition, m_hbar->sliderPosition()); });
    InitDialog();
    // A filter on the application sees a key press before the focused control does, but it also
    // sees the events of every other window, so eventFilter has to sort out its own.
    qApp->installEventFilter(this);
}

CTrPlDlg::~CTrPlDlg() {
    // Removed first, so that no key press makes eventFilter walk the rows while they are being
    // torn down.
    qApp->removeEventFilter(this);
    // No notification reaches a row from here on (a field losing the focus as it goes still reports); the
    // rows destroy their controls before the window's children go.
    m_endId = m_firstId;
    for (auto& row : m_rows)
        row->DestroyWindows();
    m_rows.clear();
}

void CTrPlDlg::InitDialog() {
    // 1. The brushes: the light and the dark shade of the button face.
    const QColor face = palette().color(QPalette::Button);
    m_light = QBrush(ShiftColor(face, 10));
    m_dark = QBrush(ShiftColor(face, -5));

    // 2. The row template measured: the columns, the first row and the row step.
    m_layout = CTrPlLayout::Measure(CTrPlLayout::TemplateRow(), m_spacingNumerator, m_spacingDenominator);
    m_firstRow = m_layout.firstRow;
    m_rowStep = m_layout.rowStep;

    // 3. One row for every track and every instrument it uses, in order.
    int nextId = m_firstId;
    STrPlRect row = m_firstRow;
    // Until the loop is over m_endId still equals m_firstId, so whatever the new controls report
    // through OnRowCommand or OnRowScroll falls outside the id range and is dropped.
    for (const auto& [track, instrument] : CollectRows(m_midi)) {
        auto strip = std::make_unique<CTrPlStrip>();
        strip->Create(row, nextId, this, track, instrument, m_layout.entries.data(), CTrPlLayout::kKinds);
        m_rows.push_back(std::move(strip));
        // With the template's first top of 4 and step of 27, the rows start at 4, 31, 58 and so
        // on.
        row.Offset(0, m_rowStep);
        nextId += m_idsPerRow;
    }

    // 4. The id range, the content and the natural height.
    m_endId = nextId;
    // The width comes from the template even when there are no rows; the height ends at the last
    // row's bottom, without the spacing that GetNaturalHeight counts after it.
    m_content = {0, 0, m_firstRow.right, m_rows.empty() ? 0 : m_rows.back()->GetRect().bottom};
    // The left margin is repeated on the right, which gives 764 + 6 = 770 pixels as the least
    // width.
    resize(std::max(width(), m_firstRow.right + m_firstRow.left), GetNaturalHeight());
    // A window that is not shown yet gets its resizeEvent only when it appears, so the rows take
    // their brushes here.
    ApplyRowBrushes();
}

std::vector<std::pair<CMidiTrack*, CMidiInstrument*>> CTrPlDlg::CollectRows(const CMidi* midi) {
    std::vector<std::pair<CMidiTrack*, CMidiInstrument*>> rows;
    if (!midi)
        return rows;
    for (int p = 0; p < midi->GetPartCount(); ++p) {
        const CMidiPart* part = midi->GetPart(p);
        for (int t = 0; part && t < part->GetTrackCount(); ++t) {
            CMidiTrack* track = part->GetTrack(t);
            if (!track)
                continue;
            std::vector<CMidiInstrument*> used;
            for (const auto& [instrument, count] : track->GetInstrumentUses())
                if (instrument && count > 0)
                    used.push_back(instrument);
            // A stable sort keeps instruments that compare equal in the order in which the track
            // lists them. ShowsCurrentRows compares position by position and so depends on this
            // order being repeatable.
            std::stable_sort(used.begin(), used.end(), MidiInstrumentBefore);
            for (CMidiInstrument* instrument : used)
                rows.emplace_back(track, instrument);
        }
    }
    return rows;
}

CTrPlStrip* CTrPlDlg::GetRow(int i) const {
    return i >= 0 && i < GetRowCount() ? m_rows[size_t(i)].get() : nullptr;
}

int CTrPlDlg::GetNaturalHeight() const {
    // Taken from the unscrolled layout, so it stays the same at any scroll position: three rows
    // give 4 + 3 * 27 = 85, no rows give 4.
    return m_layout.NextRowTop(GetRowCount());
}

void CTrPlDlg::SetTextColor(const QColor& colour) {
    m_textColor = colour;
    // Each row is handed the brush it already has. ApplyRowBrushes would not do here, since it
    // skips rows whose brush has not changed.
    for (auto& row : m_rows)
        row->SetBackground(row->GetBackground());
}

void CTrPlDlg::SetChannelCursor(const QCursor& cursor) {
    m_cursor = cursor;
    for (auto& row : m_rows)
        if (QWidget* box = row->GetControl(CTrPlLayout::KindChannelBox))
            box->setCursor(cursor);
}

void CTrPlDlg::SetPlayingWhileRecording(bool on) {
    if (on == m_playingWhileRecording)
        return;
    // Only the change from on to off touches the lists; switching on merely records the state, and
    // a repeated call with the same value has returned above.
    m_playingWhileRecording = on;
    if (on)
        return;
    for (auto& row : m_rows)
        if (QWidget* list = row->GetControl(CTrPlLayout::KindTransposition))
            list->setEnabled(true);
}

bool CTrPlDlg::ShowsCurrentRows() const {
    // The list is collected anew and compared by address and position, so the same pairs in
    // another order count as a change too. The row's track and instrument are not followed here,
    // as they may already be gone.
    const std::vector<std::pair<CMidiTrack*, CMidiInstrument*>> rows = CollectRows(m_midi);
    if (rows.size() != m_rows.size())
        return false;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].first != m_rows[i]->GetTrack() || rows[i].second != m_rows[i]->GetInstrument())
            return false;
    return true;
}

namespace {

// The rows of every strips window that still shows its sequence's rows, in the process-wide order.
std::vector<CTrPlStrip*> CurrentRows() {
    // Remembers the answer for each window, so that its sequence is walked once and not again for
    // every one of its rows.
    std::vector<std::pair<const CTrPlDlg*, bool>> windows;
    std::vector<CTrPlStrip*> rows;
    for (CTrPlStrip* row = CTrPlStrip::GetFirst(); row; row = row->GetNext()) {
        const CTrPlDlg* window = row->GetParent();
        auto known = std::find_if(windows.begin(), windows.end(),
                                  [window](const auto& w) { return w.first == window; });
        if (known == windows.end())
            known = windows.insert(windows.end(), {window, window != nullptr && window->ShowsCurrentRows()});
        if (known->second)
            rows.push_back(row);
    }
    return rows;
}

} // namespace

void CTrPlDlg::RefreshStripFields(const CMidiInstrument* instrument, int first, int last) {
    // CurrentRows has to sort out the outdated windows first, because the test below follows each
    // row's instrument pointer.
    for (CTrPlStrip* row : CurrentRows())
        if (!instrument || (row->GetInstrument() && row->GetInstrument()->IsSameOutput(instrument)))
            row->UpdateFields(first, last);
}

void CTrPlDlg::RefreshTrackStripFields(const CMidiTrack* track, const CMidiInstrument* instrument, int first,
                                       int last) {
    for (CTrPlStrip* row : CurrentRows())
        if (row->GetTrack() == track &&
            (!instrument || (row->GetInstrument() && row->GetInstrument()->IsSameOutput(instrument))))
            row->UpdateFields(first, last);
}

// ---- Notifications

void CTrPlDlg::OnRowCommand(int id, int code) {
    // Rejects ids outside the rows, and all ids while the rows are being built or destroyed. Id
    // 21235 is 35 past the first: 35 / 16 gives row 2 and 35 % 16 gives kind 3, the name edit.
    if (id < m_firstId || id >= m_endId)
        return;
    if (CTrPlStrip* row = GetRow((id - m_firstId) / m_idsPerRow))
        row->OnCommand((id - m_firstId) % m_idsPerRow, code);
}

void CTrPlDlg::OnRowScroll(int id, int code, int pos) {
    if (id < m_firstId || id >= m_endId)
        return;
    if (CTrPlStrip* row = GetRow((id - m_firstId) / m_idsPerRow))
        row->OnScroll((id - m_firstId) % m_idsPerRow, code, pos);
}

// ---- Scrolling

STrPlRect CTrPlDlg::GetClientRect() const {
    // isVisibleTo tells whether a bar would show along with this window, so the extent is also
    // right while the window itself is still hidden.
    return {0, 0, width() - (m_vbar->isVisibleTo(this) ? m_vbar->width() : 0),
            height() - (m_hbar->isVisibleTo(this) ? m_hbar->height() : 0)};
}

QScrollBar* CTrPlDlg::GetScrollBar(Qt::Orientation orientation) const {
    return orientation == Qt::Vertical ? m_vbar : m_hbar;
}

void CTrPlDlg::ScrollContent(int dx, int dy) {
    if (dx == 0 && dy == 0)
        return;
    for (auto& row : m_rows)
        row->MoveBy(dx, dy);
    // These are the placed rectangles. The layout's own first row stays where it was measured,
    // which keeps GetNaturalHeight independent of scrolling.
    m_firstRow.Offset(dx, dy);
    m_content.Offset(dx, dy);
    ApplyRowBrushes();
    update();
}

void CTrPlDlg::OnVScroll(int code, int pos) {
    const STrPlRect client = GetClientRect();
    const int maximum = CTrPlLayout::ScrollMaximum(m_content.Height(), client.Height());
    // The scroll position is not stored but read from the content: a top of -54 means scrolled
    // down by 54 pixels, two rows of 27.
    const int current = -m_content.top;
    const int target = CTrPlLayout::VerticalScrollTarget(code, pos, current, maximum, m_rowStep);
    ScrollContent(0, current - target);
    // During actionTriggered the bar has moved its slider position but not yet its value, so
    // setting the position here replaces the bar's own step with the clamped target.
    m_vbar->setSliderPosition(target);
}

void CTrPlDlg::OnHScroll(int code, int pos) {
    const STrPlRect client = GetClientRect();
    const int maximum = CTrPlLayout::ScrollMaximum(m_content.right, client.Width());
    const int current = -m_content.left;
    const int target = CTrPlLayout::HorizontalScrollTarget(code, pos, current, maximum);
    // The content moves against the scroll position: going from 0 to 10 shifts everything by -10.
    const int dx = current - target;
    ScrollContent(dx, 0);
    m_hbar->setSliderPosition(target);
    // The console's headings and controls follow the columns.
    if (dx != 0)
        if (CMidiConsole* console = ConsoleOf(this))
            console->OnStripsScrolled(dx);
}

void CTrPlDlg::UpdateScrollBars() {
    if (g_updatingBars)
        return;
    g_updatingBars = true;
    // Twice: a bar that shows narrows the other direction's client extent.
    for (int pass = 0; pass < 2; ++pass) {
        const STrPlRect client = GetClientRect();
        const int vmax = CTrPlLayout::ScrollMaximum(m_content.Height(), client.Height());
        const int hmax = CTrPlLayout::ScrollMaximum(m_content.right - m_content.left, client.Width());
        m_vbar->setVisible(vmax > 0);
        m_hbar->setVisible(hmax > 0);
    }
    // Measured once more, because the second pass may have changed which bars show.
    const STrPlRect client = GetClientRect();
    const int vmax = CTrPlLayout::ScrollMaximum(m_content.Height(), client.Height());
    const int hmax = CTrPlLayout::ScrollMaximum(m_content.right - m_content.left, client.Width());
    const int thickness = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_vbar->setGeometry(width() - thickness, 0, thickness, client.Height());
    m_hbar->setGeometry(0, height() - thickness, client.Width(), thickness);
    m_vbar->raise();
    m_hbar->raise();
    // The bars are only being brought into line with the content, so their signals must not start
    // another scroll.
    const QSignalBlocker blockV(m_vbar);
    const QSignalBlocker blockH(m_hbar);
    m_vbar->setRange(0, vmax);
    m_vbar->setSingleStep(m_rowStep);
    m_vbar->setPageStep(std::max(1, client.Height()));
    m_hbar->setRange(0, hmax);
    m_hbar->setSingleStep(CTrPlLayout::kLinePixels);
    m_hbar->setPageStep(std::max(1, client.Width()));
    // Content that fits, or scrolled past the end, comes back.
    const int dy = -m_content.top - std::min(-m_content.top, vmax);
    // For example, 100 pixels scrolled with a maximum of only 60 left gives 100 - 60 = 40, and the
    // content moves back by 40. Within the range the difference is 0 and nothing moves.
    const int dx = -m_content.left - std::min(-m_content.left, hmax);
    ScrollContent(dx, dy);
    if (dx != 0)
        if (CMidiConsole* console = ConsoleOf(this))
            console->OnStripsScrolled(dx);
    // Set after both the range, which would clamp the value, and the move, which decides the final
    // position.
    m_vbar->setValue(-m_content.top);
    m_hbar->setValue(-m_content.left);
    g_updatingBars = false;
}

void CTrPlDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateScrollBars();
    ApplyRowBrushes();
}

// ---- Painting

STrPlBackground CTrPlDlg::GetBackground() const {
    // The places carry the rows' scrolled rectangles, so the content's scrolled top has to go with
    // them.
    std::vector<STrPlRowPlace> places;
    places.reserve(m_rows.size());
    for (const auto& row : m_rows)
        places.push_back({row->GetTrack(), row->GetRect()});
    return CTrPlLayout::ComputeBackground(places, GetClientRect(), m_content.top);
}

void CTrPlDlg::ApplyRowBrushes() {
    const STrPlBackground background = GetBackground();
    // Setting only the brushes that differ spares the rows needless work, as this runs on every
    // scroll and resize. Without rows the brush list is empty and nothing happens.
    for (size_t i = 0; i < m_rows.size() && i < background.rowBrush.size(); ++i)
        if (m_rows[i]->GetBackground() != background.rowBrush[i])
            m_rows[i]->SetBackground(background.rowBrush[i]);
}

void CTrPlDlg::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The bands and the rest join without gaps from the content's top down to the client's bottom,
    // so every call can paint the whole background whatever part was asked for.
    const STrPlBackground background = GetBackground();
    for (const STrPlBand& band : background.bands)
        painter.fillRect(ToQRect(band.rect), GetBrushColor(band.brush));
    painter.fillRect(ToQRect(background.rest), GetBrushColor(background.restBrush));
}

// ---- Dragging the console by the face

void CTrPlDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The channel boxes take their own clicks; the texts let them through to the face.
    if (qobject_cast<CChanBox*>(childAt(event->position().toPoint())))
        return;
    m_dragging = true;
    m_dragStart = event->position().toPoint();
}

void CTrPlDlg::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging)
        DragTo(event->position().toPoint());
}

void CTrPlDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Takes in the last stretch since the previous move event before the drag ends.
    DragTo(event->position().toPoint());
    m_dragging = false;
}

void CTrPlDlg::DragTo(const QPoint& point) {
    // The point is relative to this window, which travels with the console, so m_dragStart stays
    // fixed. Pressed at x 50 and moved to 53, the console goes 3 to the right and the mouse is at
    // 50 in the window again.
    const QPoint offset = point - m_dragStart;
    if (offset.isNull())
        return;
    if (CMidiConsole* console = ConsoleOf(this))
        console->MoveWindowBy(offset.x(), offset.y());
}

// ---- Keys

bool CTrPlDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // isAncestorOf is false across top-level windows, so keys in an opened drop-down list, a popup
    // window of its own, are left alone.
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        CMidiConsole* console = CMidiConsole::GetConsole();
        // Escape closes the console only while it shows this window's sequence; otherwise the key
        // goes on to the control.
        if (console && m_midi && console->GetMidi() == m_midi) {
            console->OnButtonClose();
            return true;
        }
        return false;
    }
    if (key->key() != Qt::Key_Space)
        return QWidget::eventFilter(watched, event);
    // A space typed into a row's name field (the edit inside a staff-name list counts as the list) is text.
    for (const auto& row : m_rows)
        for (int kind : {int(CTrPlLayout::KindNameEdit), int(CTrPlLayout::KindStaffName)})
            if (QWidget* field = row->GetControl(kind);
                field && (field == widget || field->isAncestorOf(widget)))
                return false;
    // Elsewhere it is the document's play key, once per press: a held key does not toggle on and off.
    if (key->isAutoRepeat())
        return true;
    // Without a sequence or a document the cast yields null. The space is swallowed all the same,
    // so it cannot press a focused check box.
    auto* document = dynamic_cast<CQuillora4Doc*>(m_midi ? m_midi->GetDocument() : nullptr);
    if (document)
        document->OnPlayPause();
    return true;
}
