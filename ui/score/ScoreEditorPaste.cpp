// Copy, cut and paste of the score editor: the selection to the score clipboard and as a picture to the
// system clipboard, and the clipboard's content pasted at a barline, a vertical event or a point.

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/qt/QtDrawContext.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/StaffLine.h"
#include "score/model/BarlineChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"
#include "ui/score/PasteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/ScoreSelection.h"
#include "ui/score/TextEditor.h"

namespace {

// A picture larger than this many pixels is not put on the clipboard.
constexpr int64_t kMaxPicturePixels = int64_t(1) << 26;
constexpr uint32_t kDibHeaderSize = 40;

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = uint8_t(value >> (8 * i));
}

// The image as a device-independent bitmap: the 40-byte header, then the rows bottom-up, three bytes per
// pixel (blue, green, red), each row padded to a multiple of four bytes.
std::vector<uint8_t> MakeDib24(const QImage& image) {
    const uint32_t width = uint32_t(image.width());
    const uint32_t height = uint32_t(image.height());
    const uint32_t stride = (width * 3 + 3) & ~3u;
    std::vector<uint8_t> dib(kDibHeaderSize + size_t(stride) * height, 0);
    PutU32(dib, 0, kDibHeaderSize);
    PutU32(dib, 4, width);
    PutU32(dib, 8, height);
    PutU16(dib, 12, 1);  // planes
    PutU16(dib, 14, 24); // bits per pixel
    PutU32(dib, 16, 0);  // uncompressed
    PutU32(dib, 20, stride * height);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = dib.data() + kDibHeaderSize + size_t(height - 1 - y) * stride;
        for (uint32_t x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(int(x), int(y));
            row[3 * x] = uint8_t(qBlue(pixel));
            row[3 * x + 1] = uint8_t(qGreen(pixel));
            row[3 * x + 2] = uint8_t(qRed(pixel));
        }
    }
    return dib;
}

} // namespace

void CScoreEditor::EditCopy() {
    if (m_textEditor != nullptr) {
        // An open text editor copies its selected text; it stays open.
        m_textEditor->CopyToClipboard();
        return;
    }
    if (m_selection && m_score) {
        m_selection->FilterByTool(GetPalette());
        CPasteManager* manager = m_view ? m_view->GetPasteManager() : nullptr;
        // A selection over several parts copies nothing: the clipboard keeps what it holds.
        if (manager && CPasteManager::CountPartsWithSelection(*m_score) == 1) {
            if (CPart* part = m_score->GetFirstPartInSelection())
                manager->Copy(*part, true, true);
        }
        CopySelectionPicture(tagLayoutRect{m_selection->GetLeft(), m_selection->GetTop(),
                                           m_selection->GetRight(), m_selection->GetBottom()});
    }
    ResetSelectionState(true);
    // The views update, and their rulers follow the new position.
    if (m_view)
        m_view->UpdateAllViews();
}

void CScoreEditor::EditCut() {
    if (m_textEditor != nullptr) {
        // An open text editor cuts its selected text; it stays open.
        if (m_textEditor->HasSelection()) {
            m_textEditor->CopyToClipboard();
            m_textEditor->DeleteSelection();
            RedrawTextEditor();
        }
        return;
    }
    if (!m_selection || !m_score || (m_view && (m_view->IsInPrintPreview() || m_view->IsDocumentBusy())))
        return;
    m_selection->FilterByTool(GetPalette());
    CPasteManager* manager = m_view ? m_view->GetPasteManager() : nullptr;
    if (manager && CPasteManager::CountPartsWithSelection(*m_score) == 1) {
        if (CPart* part = m_score->GetFirstPartInSelection())
            manager->Copy(*part, true, true);
    }
    // One undo step: the score's deletion runs in its group "Delete selection".
    m_score->DeleteSelection(m_transaction);
    RebuildSelection(true, true);
    m_score->Relayout(nullptr);
    CheckLayoutGeneration();
    if (m_view)
        m_view->UpdateAllViews();
}

bool CScoreEditor::CopySelectionPicture(const tagLayoutRect& rectangle) {
    const int32_t left = std::min(rectangle.left, rectangle.right);
    const int32_t top = std::min(rectangle.top, rectangle.bottom);
    const int64_t width = int64_t(std::max(rectangle.left, rectangle.right)) - left;
    const int64_t height = int64_t(std::max(rectangle.top, rectangle.bottom)) - top;
    if (width <= 0 || height <= 0 || width * height > kMaxPicturePixels || m_view == nullptr)
        return false;
    // The score is drawn as for a printer: no highlights, no page images.
    SetDrawingInProgress(true);
    QImage image(int(width), int(height), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        CQtDrawContext dc(painter, false);
        dc.SetViewportOrigin(DcPoint{-left, -top});
        DrawScore(dc, tagLayoutRect{left, top, left + int32_t(width), top + int32_t(height)});
    }
    SetDrawingInProgress(false);
    return m_view->PutPictureOnClipboard(MakeDib24(image));
}

bool CScoreEditor::IsPasteBlocked() const {
    return m_view == nullptr || m_view->IsInPrintPreview() || m_view->IsDocumentBusy() ||
           m_view->IsMidiPlaying();
}

bool CScoreEditor::PasteInGroup(CPasteManager& manager, CMeasure& measure, int32_t position, bool replace) {
    m_transaction->Begin(CPasteManager::kLabelPaste);
    const bool pasted = manager.PasteAtPosition(measure, position, m_transaction, replace);
    m_transaction->End();
    return pasted;
}

void CScoreEditor::ShowPaste(bool pasted) {
    if (!pasted)
        return;
    if (m_part)
        m_part->Relayout();
    CheckLayoutGeneration();
    m_view->UpdateAllViews();
}

void CScoreEditor::PasteAtSymbol(CChunk* chunk, bool replace) {
    if (chunk == nullptr || IsPasteBlocked())
        return;
    CPasteManager* manager = m_view->GetPasteManager();
    if (manager == nullptr || manager->IsEmpty())
        return;
    CheckLayoutGeneration();
    bool pasted = false;
    if (auto* barline = dynamic_cast<CBarlineChunk*>(chunk)) {
        CPart* part = barline->GetPart() ? barline->GetPart() : m_part;
        CSystemManager* grid = part ? part->GetSystemManager() : nullptr;
        if (grid == nullptr)
            return;
        // Before the column that follows the barline, or after the last column.
        int column = CSystemManager::NotFound;
        if (barline->GetRightSystem())
            column = grid->IndexOfSystem(barline->GetRightSystem());
        else if (barline->GetLeftSystem() &&
                 grid->IndexOfSystem(barline->GetLeftSystem()) != CSystemManager::NotFound)
            column = grid->IndexOfSystem(barline->GetLeftSystem()) + 1;
        if (column == CSystemManager::NotFound)
            return;
        pasted = manager->PasteMeasures(*grid, column, m_transaction, replace);
        if (!pasted && manager->GetRefusalMessage() != 0)
            m_view->ShowMessage(manager->GetRefusalMessage());
    } else if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) {
        CMeasure* measure = event->GetMeasure();
        if (measure == nullptr || m_transaction == nullptr)
            return;
        pasted = PasteInGroup(*manager, *measure, event->GetPosition(), replace);
    }
    ShowPaste(pasted);
}

void CScoreEditor::PasteAtPoint(int32_t logicalX, bool replace) {
    if (IsPasteBlocked())
        return;
    CPasteManager* manager = m_view->GetPasteManager();
    CheckLayoutGeneration();
    if (manager == nullptr || manager->IsEmpty() || m_staffLine == nullptr || m_transaction == nullptr)
        return;
    CMeasure* measure = nullptr;
    int32_t offset = 0;
    if (!m_staffLine->MeasureAt(logicalX, measure, offset, false) || measure == nullptr)
        return;
    // A new event never stands at position 0.
    const int32_t position =
        std::clamp(measure->XToPosition(offset), 1, int32_t(CMeasureChunk::kPositionEnd));
    ShowPaste(PasteInGroup(*manager, *measure, position, replace));
}
