/*
 * Shows the current page of an image document as a scrollable bitmap at one of twelve zoom steps.
 * Document changes arrive in OnUpdate and zoom changes in SetZoomIndex; both go through
 * RebuildBitmap, which converts and scales the page, sets the scroll range and refreshes the
 * status panes. Painting then just copies the cached bitmap at the scroll offset, or hands over to
 * DrawComposite while a floating selection exists. The floating bitmap depends on the zoom, so it
 * is made after RebuildBitmap, which may itself lower the zoom.
 */
#include "ui/image/ImageView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <cstdio>

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "image/PageImage.h"
#include "ui/image/ImageDoc.h"

// Strong focus lets a click or Tab bring the keyboard here, which keyPressEvent and focusInEvent
// rely on. Auto-fill paints the Window colour before paintEvent runs, so paintEvent draws nothing
// but the page.
CImageView::CImageView(QWidget* parent) : CScrView(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Dark)); // the workspace around the page
    setPalette(colours);
    AddViewCommands();
    AddToolCommands();
}

// Gives null when there is no document or it is of another type, so callers test the result before
// use.
CImageDoc* CImageView::GetImageDocument() const {
    return dynamic_cast<CImageDoc*>(GetDocument());
}

// An index outside 0 to 11 is ignored, so the keypad keys can pass m_zoom + 1 or m_zoom - 1 at
// either end of the range without a check.
void CImageView::SetZoomIndex(int index) {
    if (index < 0 || index > 11 || index == m_zoom)
        return;
    ChangeZoom(index);
    RebuildBitmap();
    const CImageDoc* document = GetImageDocument();
    if (document != nullptr && document->GetFloatingImage() != nullptr)
        MakeFloatingBitmap(document->GetFloatingImage());
}

// Truncates toward zero: at 50 percent a page width of 2481 gives 1240. ToPage turns 1240 back
// into 2480, so a round trip can lose a pixel.
int CImageView::ToZoomed(int value) const {
    return int(std::trunc(GetZoomPercent() / 100.0 * value));
}

int CImageView::ToPage(int value) const {
    return int(std::trunc(value / (GetZoomPercent() / 100.0)));
}

std::string CImageView::GetPageText() const {
    const CImageDoc* document = GetImageDocument();
    if (document == nullptr)
        return {};
    // The longest case fits exactly: 6 characters, two 32-bit numbers of up to 11 each, 3 between
    // them and the terminator make 32.
    char text[32];
    std::snprintf(text, sizeof(text), " Page %d / %d", document->GetCurrentPageIndex() + 1,
                  document->GetPageCount());
    return text;
}

// Reports page pixels, not zoomed ones; without a document the text is 0x0.
std::string CImageView::GetSizeText() const {
    const CImageDoc* document = GetImageDocument();
    int32_t width = 0, height = 0;
    if (document != nullptr)
        GetImageSize(document->GetCurrentImage(), &width, &height);
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string CImageView::GetZoomText() const {
    return std::to_string(GetZoomPercent()) + "%";
}

// Copies a page of 1, 8 or 24 bits into a QImage of its own at full size. An empty page or another
// depth gives a null image, which callers treat as nothing to show.
QImage CImageView::ImageFromPage(const PageImage* page) {
    int32_t width = 0, height = 0;
    GetImageSize(page, &width, &height);
    if (width <= 0 || height <= 0)
        return {};
    const int bits = GetImageBitCount(page);
    if (bits == 1) {
        // Set bits are ink: colour 1 black, colour 0 white.
        QImage image(width, height, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        // Copies just the bytes that hold pixels, as QImage pads its rows to 4 bytes: a width of
        // 2481 needs 311 bytes, while the QImage row has 312.
        const size_t bytes = size_t((width + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), GetImageRow(page, y), bytes);
        return image;
    }
    if (bits == 8) {
        QImage image(width, height, QImage::Format_Grayscale8);
        const SPaletteEntry* palette = GetImagePalette(page);
        // Grey pages use the stored byte as the shade. Others go through the palette with weights
        // that add up to 100, so the result stays within 255: red 200, green 100, blue 50 gives
        // 12450 / 100 = 124.
        const bool grey = GetImageType(page) == kImageGrey;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = GetImageRow(page, y);
            uchar* out = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                out[x] = grey ? row[x]
                              : uchar((palette[row[x]].red * 30 + palette[row[x]].green * 59 +
                                       palette[row[x]].blue * 11) /
                                      100);
        }
        return image;
    }
    if (bits == 24) {
        QImage image(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = GetImageRow(page, y);
            uchar* out = image.scanLine(y);
            for (int x = 0; x < width; ++x) { // the page stores blue, green, red
                out[3 * x] = row[3 * x + 2];
                out[3 * x + 1] = row[3 * x + 1];
                out[3 * x + 2] = row[3 * x];
            }
        }
        return image;
    }
    return {};
}

QImage CImageView::RenderPageBitmap(const PageImage* page) {
    const QImage full = ImageFromPage(page);
    return full.isNull() ? full : full.convertToFormat(QImage::Format_RGB32);
}

// Scales to exactly the given size, ignoring proportions, and returns 32-bit pixels. A null result
// also covers a failed allocation, which RebuildBitmap takes as the sign to try a smaller zoom.
QImage CImageView::StretchImageToBitmap(const PageImage* image, int width, int height) const {
    const QImage full = ImageFromPage(image);
    if (full.isNull() || width <= 0 || height <= 0)
        return {};
    // Grey shades keep thin lines visible when the page is shown smaller than its pixels. The page is
    // stretched in its own (smaller) form and widened to 32 bits afterwards, unless it is shown larger.
    QImage source =
        full.format() == QImage::Format_Mono ? full.convertToFormat(QImage::Format_Grayscale8) : full;
    // The product is taken in 64 bits because two large sides can overflow an int. When enlarging,
    // widening first converts the smaller of the two images.
    if (int64_t(width) * height > int64_t(source.width()) * source.height())
        source = source.convertToFormat(QImage::Format_RGB32);
    if (source.isNull())
        return {};
    return source
        .scaled(width, height, Qt::IgnoreAspectRatio,
                m_zoom < 9 ? Qt::SmoothTransformation : Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Makes m_bitmap afresh from the current page and brings the scroll range, layout and panes in
// line with it. Without a page the bitmap stays null and the scroll range becomes zero.
void CImageView::RebuildBitmap() {
    CImageDoc* document = GetImageDocument();
    const PageImage* page = document != nullptr ? document->GetCurrentImage() : nullptr;
    // Dropping the old bitmap first keeps both from being held at once while the new one is
    // allocated.
    m_bitmap = QImage();
    m_feedbackShown = false;
    if (page != nullptr) {
        int32_t width = 0, height = 0;
        GetImageSize(page, &width, &height);
        // Pages of other depths are not shown at any zoom.
        const int bits = GetImageBitCount(page);
        // Without this test a page of another depth, null at every zoom, would drag the zoom down
        // to index 0 in the loop below.
        const bool shown = bits == 1 || bits == 8 || bits == 24;
        for (;;) {
            m_bitmap =
                StretchImageToBitmap(page, std::max(1, ToZoomed(width)), std::max(1, ToZoomed(height)));
            if (!m_bitmap.isNull() || m_zoom == 0 || !shown)
                break;
            ChangeZoom(m_zoom - 1); // no memory for the bitmap at this zoom: one step smaller
        }
        // A selection band outlives the rebuild.
        if (document->GetTool() == CImageDoc::kSelectionTool && !m_tracker.IsEmpty() &&
            document->GetFloatingImage() == nullptr)
            ShowFeedback();
    }
    // The scroll range is the zoomed page; a line is a hundredth of it.
    const int32_t scrollWidth = m_bitmap.isNull() ? 0 : m_bitmap.width();
    const int32_t scrollHeight = m_bitmap.isNull() ? 0 : m_bitmap.height();
    // The floor of 1 keeps small pages scrollable by line: a width of 850 gives a step of 8, but a
    // width of 60 would give 0.
    SetScrollSizes(scrollWidth, scrollHeight, std::max(1, scrollWidth / 100),
                   std::max(1, scrollHeight / 100));
    // Makes Qt ask for sizeHint again, since that follows the bitmap size.
    updateGeometry();
    ShowPanes();
    update();
}

void CImageView::ShowPanes() {
    const CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetCurrentImage() == nullptr)
        return;
    ShowZoomPane();
    ShowPagePane();
    int32_t width = 0, height = 0;
    GetImageSize(document->GetCurrentImage(), &width, &height);
    ShowSizePane(width, height, false);
    CQuillora4App* app = CQuillora4App::GetApp();
    if (app != nullptr && app->GetMainFrame() != nullptr)
        app->GetMainFrame()->SetViewKind(4, true);
}

namespace {

// Does nothing while the application or its main frame does not exist, so views can report at any
// time.
void SetPane(int pane, const std::string& text) {
    CQuillora4App* app = CQuillora4App::GetApp();
    if (app != nullptr && app->GetMainFrame() != nullptr)
        app->GetMainFrame()->SetPaneText(pane, text);
}

} // namespace

// Clears both halves of a selection: the view's bitmap and tracker, and the floating image kept by
// the document.
void CImageView::ClearSelection() {
    m_floatingBitmap = QImage();
    m_binarised = false;
    m_tracker.Clear();
    if (CImageDoc* document = GetImageDocument())
        document->DropFloatingImage();
    update();
}

// Takes page coordinates and scrolls so that the point lands mid-window. Near the top or left edge
// the target is negative: zoomed x 100 in a window 800 wide gives -300.
void CImageView::CentreOnPagePoint(int x, int y) {
    ScrollHorz(5, ToZoomed(x) - GetClientWidth() / 2);
    ScrollVert(5, ToZoomed(y) - GetClientHeight() / 2);
}

// Stores a page point for OnUpdate to use once the new bitmap has set the zoom and scroll range;
// scrolling now would work with the old ones. A second call before then replaces the first.
void CImageView::CentreOnNextUpdate(int x, int y) {
    m_centrePending = true;
    m_centreX = x;
    m_centreY = y;
}

void CImageView::OnActivateView(bool activate) {
    // Telling the palette manager that no score view is active waits for the palettes to keep an active view.
    if (activate)
        ShowPanes();
}

void CImageView::ShowPagePane() {
    SetPane(1, GetPageText());
}

void CImageView::ShowZoomPane() {
    SetPane(9, GetZoomText());
}

void CImageView::ShowPositionPane(int x, int y) {
    SetPane(2, std::to_string(x) + "," + std::to_string(y));
}

// With absolute set, signed extents lose their sign: -40 by 25 is shown as 40x25.
void CImageView::ShowSizePane(int width, int height, bool absolute) {
    if (absolute) {
        width = std::abs(width);
        height = std::abs(height);
    }
    SetPane(3, std::to_string(width) + "x" + std::to_string(height));
}

void CImageView::AddViewCommands() {
    // Zoom index i has command 40270 + i, so index 3 is 40273 and the last is 40281. The lambdas
    // copy i because they run after the loop has ended.
    for (uint32_t i = 0; i < 12; ++i)
        AddCommand(
            40270 + i, [this, i] { SetZoomIndex(int(i)); },
            [this, i](CCmdUI& ui) {
                ui.Enable();
                ui.SetCheck(m_zoom == int(i) ? 1 : 0);
            });
    AddCommand(57607, [this] { OnFilePrint(); });
    AddCommand(
        34106, [this] { OnSaveAsPdf(); },
        [](CCmdUI& ui) {
            const CQuillora4App* app = CQuillora4App::GetApp();
            if (app != nullptr && app->GetPreferenceInt(8336) > 0)
                ui.Enable();
            else
                ui.Disable("Choose a PDF output in the preferences first");
        });
    AddCommand(32863, [this] { OnRecognize(); });
    AddCommand(33194, [this] { OnLineWidthMenu(); });
}

// Arguments are unused: every update rebuilds from the document's present state, which is why
// OnInitialUpdate can pass nulls.
void CImageView::OnUpdate(CView*, intptr_t, void*) {
    CImageDoc* document = GetImageDocument();
    if (document != nullptr && document->GetCurrentImage() != nullptr && !document->IsCurrentBilevel() &&
        !m_askedBilevel) {
        // A grey page is offered for conversion once per view: the document opens its threshold dialog.
        m_askedBilevel = true;
        CQuillora4App* app = CQuillora4App::GetApp();
        if (app != nullptr && app->GetMainFrame() != nullptr)
            app->GetMainFrame()->PostCommand(34107);
    }
    RebuildBitmap();
    if (document != nullptr && document->GetCurrentImage() != nullptr) {
        if (document->GetTool() != CImageDoc::kSelectionTool)
            m_tracker.Clear();
        // A floating image without its tracker was let go (the tool changed, the selection was cancelled).
        if (document->GetFloatingImage() != nullptr && m_tracker.IsEmpty() && !m_keepFloating)
            document->DropFloatingImage();
        if (document->GetFloatingImage() == nullptr) {
            m_floatingBitmap = QImage();
            m_binarised = false;
        } else {
            MakeFloatingBitmap(document->GetFloatingImage());
        }
    }
    // Runs last because it needs the final zoom and scroll range. The flag is cleared first, so
    // one request centres once.
    if (m_centrePending) {
        m_centrePending = false;
        CentreOnPagePoint(m_centreX, m_centreY);
    }
}

void CImageView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

QSize CImageView::sizeHint() const {
    // Room for the whole zoomed page beside the scroll bars.
    const QSize bars(GetScrollBar(kVert)->sizeHint().width(), GetScrollBar(kHorz)->sizeHint().height());
    return (m_bitmap.isNull() ? QSize(200, 200) : m_bitmap.size()) + bars;
}

// Draws the page shifted by the scroll position: scrolled to 120, 300 it starts at -120, -300. The
// clip keeps it inside the client area.
void CImageView::paintEvent(QPaintEvent*) {
    if (m_bitmap.isNull())
        return;
    int32_t x = 0, y = 0;
    GetScrollPosition(x, y);
    QPainter painter(this);
    painter.setClipRect(0, 0, GetClientWidth(), GetClientHeight());
    if (!m_floatingBitmap.isNull())
        DrawComposite(painter);
    else
        painter.drawImage(-x, -y, m_bitmap);
}

void CImageView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        OnCancelSelection();
        return;
    }
    // Only the keypad's plus and minus change the zoom; those on the main keyboard go on to the
    // base class.
    if ((event->modifiers() & Qt::KeypadModifier) != 0 && event->key() == Qt::Key_Plus) {
        SetZoomIndex(m_zoom + 1);
        return;
    }
    if ((event->modifiers() & Qt::KeypadModifier) != 0 && event->key() == Qt::Key_Minus) {
        SetZoomIndex(m_zoom - 1);
        return;
    }
    // The arrow keys scroll by a line, with Shift by a page, while a page is shown.
    int code = -1;
    bool vertical = false;
    switch (event->key()) {
    case Qt::Key_Left:
        code = 0;
        break;
    case Qt::Key_Right:
        code = 1;
        break;
    case Qt::Key_Up:
        code = 0;
        vertical = true;
        break;
    case Qt::Key_Down:
        code = 1;
        vertical = true;
        break;
    default:
        break;
    }
    if (code >= 0 && !m_bitmap.isNull()) {
        if ((event->modifiers() & Qt::ShiftModifier) != 0)
            code += 2; // page left (up) and right (down)
        // The low byte carries the horizontal code and the high byte the vertical one, with 0xFF
        // filling the axis that stays still. Left gives 0xFF00; Shift+Down is 1 + 2 = 3 and gives
        // 0x03FF.
        OnScroll(vertical ? (uint32_t(code) << 8) | 0xFFu : 0xFF00u | uint32_t(code), 0, true);
        return;
    }
    CScrView::keyPressEvent(event);
}

// Gaining focus counts as activation, so the panes are refilled with this view's page, zoom and
// size.
void CImageView::focusInEvent(QFocusEvent* event) {
    CScrView::focusInEvent(event);
    OnActivateView(true);
}
