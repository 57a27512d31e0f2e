/*
 * Supplies quiet fallbacks for the view interface's optional methods: actions do nothing and
 * queries answer zero, null, false or empty, so a view overrides just what it supports.
 */
#include "ui/score/ScoreEditorView.h"

#include "score/layout/LayoutRect.h"

// Returning by value needs the complete tagLayoutRect, which the interface header only
// forward-declares.
tagLayoutRect IScoreEditorView::GetClientRect() const {
    return {};
}

void IScoreEditorView::GetCanvasScroll(int32_t& x, int32_t& y) const {
    x = 0;
    y = 0;
}

void IScoreEditorView::GetCanvasMaxScroll(int32_t& x, int32_t& y) const {
    x = 0;
    y = 0;
}

void IScoreEditorView::StartTimer(int, int) {}

void IScoreEditorView::StopTimer(int) {}

void IScoreEditorView::ZoomToRectangle(int32_t, int32_t, int32_t, int32_t) {}

void IScoreEditorView::ZoomAboutPoint(double, int32_t, int32_t) {}

void IScoreEditorView::RedrawView() {}

void IScoreEditorView::RepaintNow() {}

CPasteManager* IScoreEditorView::GetPasteManager() const {
    return nullptr;
}

bool IScoreEditorView::IsDocumentBusy() const {
    return false;
}

// The mark is not kept: after SetDocumentBusy(true) the default IsDocumentBusy still answers
// false, so a view needing the guard overrides both.
void IScoreEditorView::SetDocumentBusy(bool) {}

bool IScoreEditorView::PutPictureOnClipboard(const std::vector<uint8_t>&) {
    return false;
}

void IScoreEditorView::ShowMessage(uint32_t) {}

void IScoreEditorView::SendCommand(uint32_t) {}

void IScoreEditorView::PostCommand(uint32_t) {}

void IScoreEditorView::RefreshCursor() {}

std::string IScoreEditorView::GetClipboardText() const {
    return {};
}

// The text is dropped, so the default GetClipboardText still returns an empty string afterwards.
void IScoreEditorView::SetClipboardText(const std::string&) {}
