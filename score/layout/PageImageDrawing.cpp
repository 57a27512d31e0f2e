// The image pane's drawing: each laid-out page of a recognised part over the scanned page it was read from.

#include <algorithm>

#include "platform/Arithmetic.h"
#include "platform/DrawContext.h"
#include "platform/LogFont.h"
#include "platform/MonoBitmap.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"

namespace {

// Paper is left unpainted, so the sheet colour shows through.
constexpr ColorRef kPaperColour = 0xFFFFFF;
// The caption of a placeholder starts this many pixels inside its picture.
constexpr int32_t kCaptionInset = 2;
// A negative height follows the LOGFONT convention of giving the character height itself, without
// the internal leading of the text cell.
constexpr int32_t kCaptionHeight = -12;

// The result is not checked here. Rectangles that do not meet give a right edge left of the left
// edge, or a bottom above the top: x ranges 0 to 100 and 150 to 200 give left 150, right 100.
// Callers must test for this before using the result.
DcRect Intersect(const DcRect& a, const DcRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Sorts the edges, so a clip given with swapped sides still works; Intersect would otherwise take
// it as empty.
DcRect ToDcRect(const tagLayoutRect& rect) {
    return {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
            std::max(rect.top, rect.bottom)};
}

} // namespace

// A page index outside the painter's list gives a value-initialised rectangle instead of failing.
DcRect CScorePainter::GetPageSheetRect(int32_t page) const {
    if (page < 0 || static_cast<size_t>(page) >= m_pages.size())
        return {};
    const PainterPageRecord& r = m_pages[static_cast<size_t>(page)];
    const int32_t left = Dev(r.left);
    const int32_t top = Dev(r.top);
    // The extent is converted on its own and added to the converted origin, so the sheet's pixel
    // size does not vary with rounding of its position. The differences and sums are taken in 64
    // bits, since far-apart edges could overflow 32.
    return {left, top, ClampToInt32(int64_t{left} + Dev(int64_t{r.right} - r.left)),
            ClampToInt32(int64_t{top} + Dev(int64_t{r.bottom} - r.top))};
}

// Draws the picture first and then, if the bitmap has a caption, the caption on top of it.
void CScorePainter::DrawPageImage(int32_t page, const CMonoBitmap& bitmap, const DcRect& clip) {
    if (!m_dc || page < 0 || static_cast<size_t>(page) >= m_pages.size())
        return;
    const DcRect sheet = GetPageSheetRect(page);
    const DcRect visible = Intersect(sheet, clip);
    if (visible.right - visible.left < 1 || visible.bottom - visible.top < 1)
        return;
    // How far the clip cuts into the page is where the picture starts.
    m_dc->DrawTransparentBitmap(bitmap, visible.left, visible.top, visible.right - visible.left,
                                visible.bottom - visible.top, kPaperColour, visible.left - sheet.left,
                                visible.top - sheet.top);
    const std::string& caption = bitmap.GetCaption();
    if (caption.empty())
        return;
    // The text is confined to the visible part of the picture, which may be smaller than the
    // sheet.
    const DcRect area = Intersect(
        visible, {sheet.left, sheet.top, sheet.left + bitmap.GetWidth(), sheet.top + bitmap.GetHeight()});
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    tagLogFont description;
    description.height = kCaptionHeight;
    description.SetFaceName("Arial");
    const DcFontHandle font = m_dc->CreateFont(description);
    const DcFontHandle oldFont = m_dc->SelectFont(font);
    const ColorRef oldColour = m_dc->SetTextColor(0);
    const uint32_t oldAlign = m_dc->SetTextAlign(TextAlign::Left | TextAlign::Top);
    m_dc->SetTransparentBackground();
    m_dc->SetClipRects({area});
    // Starts from the sheet and not from the visible part, so the caption stays in place on the
    // page while scrolling and the clip cuts it.
    int32_t y = sheet.top + kCaptionInset;
    size_t start = 0;
    // The last line has no newline, so find gives npos and min turns it into the size; start then
    // becomes size + 1 and ends the loop. For "A\nB", start goes 0, 2, 4. An empty line draws
    // nothing but still moves y down.
    while (start <= caption.size()) {
        const size_t end = std::min(caption.find('\n', start), caption.size());
        const std::u32string line = Utf8ToCodePoints(std::string_view(caption).substr(start, end - start));
        const int32_t lineHeight = std::max(1, m_dc->GetTextExtent(U"Ag").cy);
        if (!line.empty())
            m_dc->TextOut(sheet.left + kCaptionInset, y, line);
        y += lineHeight;
        start = end + 1;
    }
    m_dc->ClearClip();
    m_dc->SetTextAlign(oldAlign);
    m_dc->SetTextColor(oldColour);
    // The old font must be selected again before the new one is deleted, because a font still in
    // use by a context must not be deleted.
    m_dc->SelectFont(oldFont);
    m_dc->DeleteFont(font);
}

// The sheet has to come first, since the picture leaves its white paper unpainted. Without a
// bitmap the sheet alone is shown.
void CScorePage::DrawImageOverlay(CScorePainter& painter, int32_t painterPage, const CMonoBitmap* bitmap,
                                  const tagLayoutRect& clip) const {
    painter.DrawPageSheet(painterPage, true);
    if (bitmap != nullptr)
        painter.DrawPageImage(painterPage, *bitmap, ToDcRect(clip));
}

void CPart::DrawPageImages(CScorePainter& painter, const tagLayoutRect& clip, CPageImageCache& cache) const {
    const CScore* score = GetScore();
    if (score == nullptr)
        return;
    const DcRect visible = ToDcRect(clip);
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const CScorePage* page = m_pages[i].get();
        // The painter numbers pages across the whole score, while i counts within this part and
        // indexes the cache and the source pages.
        const int32_t painterPage = score->GetPageIndex(page);
        if (painterPage < 0)
            continue;
        // The shadow lies outside the sheet, so a page just outside the clip may still draw into it.
        const DcRect sheet = painter.GetPageSheetRect(painterPage);
        const DcRect meet = Intersect({sheet.left, sheet.top, sheet.right + 1, sheet.bottom + 1}, visible);
        if (meet.right <= meet.left || meet.bottom <= meet.top)
            continue;
        const CMonoBitmap* bitmap = nullptr;
        if (i < cache.size()) {
            // A bitmap is made only when its page first comes into view, and for the zoom of that
            // moment. A filled slot is not refreshed here when the zoom changes, so the caches
            // must then be reset. A slot left empty is tried again at the next draw.
            if (!cache[i])
                cache[i] =
                    m_sourcePages.GetBitmap(int(i), painter.GetZoom(), page->GetWidth(), page->GetHeight());
            bitmap = cache[i].get();
        }
        page->DrawImageOverlay(painter, painterPage, bitmap, clip);
    }
}

// Cache i belongs to part i, so the caches must be reset after parts are added, removed or
// reordered. Parts beyond the end of the list are not drawn.
void CScore::DrawPageImages(CScorePainter& painter, const tagLayoutRect& clip,
                            std::vector<CPageImageCache>& caches) const {
    for (size_t i = 0; i < m_parts.size() && i < caches.size(); ++i)
        m_parts[i]->DrawPageImages(painter, clip, caches[i]);
}

void CScore::ResetPageImageCaches(std::vector<CPageImageCache>& caches) const {
    caches.clear();
    caches.resize(m_parts.size());
    for (size_t i = 0; i < m_parts.size(); ++i)
        m_parts[i]->ResetPageImageCache(caches[i]);
}
