// CImageDoc: the command table, the busy indicator and the commands that open dialogs.
#include <QDialog>
#include <QGuiApplication>
#include <cmath>

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "image/ImageGrey.h"
#include "image/PageImage.h"
#include "platform/StringTable.h"
#include "ui/image/ImageDoc.h"
#include "ui/image/ImageInfoDlg.h"
#include "ui/image/RotateDlg.h"
#include "ui/image/ThresholdDlg.h"

namespace {

// Connects numbered commands to the image document's operations and runs those that need a dialog.
// Each registered command pairs an action with, in nearly every case, a rule that reads the
// document's current state to enable, grey or tick it. The dialog commands check their own
// preconditions, collect the user's choice and hand the work to the document's page operations.
// Converting to black and white also swaps a preview into the current page's slot, and the real
// page must be back there before anything else uses it.
constexpr int kLineWidths[] = {1, 2, 3, 4, 5, 7, 10, 15, 20, 30, 50};

// Null when there is no application object, so the busy indicator tests the result before writing
// to a pane.
CMainFrame* MainFrame() {
    CQuillora4App* app = CQuillora4App::GetApp();
    return app != nullptr ? app->GetMainFrame() : nullptr;
}

} // namespace

void CImageDoc::BeginBusy(const std::string& text) {
    // Override cursors need a GUI application; the cast gives null when there is no application or
    // only a console one. Qt stacks these cursors, so each BeginBusy needs its own EndBusy.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (CMainFrame* frame = MainFrame()) {
        if (text.empty())
            frame->SetPaneText(0, LoadString(63056));
        else
            frame->SetPaneText(2, text);
    }
}

void CImageDoc::EndBusy() {
    if (CMainFrame* frame = MainFrame())
        frame->SetPaneText(0, LoadString(57345));
    // The same test as in BeginBusy, so that a cursor is popped only where one was pushed.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        QGuiApplication::restoreOverrideCursor();
}

void CImageDoc::AddImageCommands() {
    // Enabled while the condition holds; greyed otherwise, with the reason the status bar shows.
    auto enableIf = [](auto condition, const char* reason) {
        // The condition is copied into the handler and evaluated on each update, so the command
        // follows the document's state without being registered again.
        return [condition, reason](CCmdUI& ui) {
            if (condition())
                ui.Enable();
            else
                ui.Disable(reason);
        };
    };
    AddCommand(
        365, [this] { DeletePage(); },
        enableIf([this] { return m_pageCount > 1; }, "The only page cannot be deleted"));
    AddCommand(
        32808, [this] { NextPage(); },
        enableIf([this] { return m_currentPage + 1 < m_pageCount; }, "This is the last page"));
    AddCommand(
        32807, [this] { PreviousPage(); },
        enableIf([this] { return m_currentPage > 0; }, "This is the first page"));
    AddCommand(
        57643, [this] { Undo(); }, enableIf([this] { return CanUndo(); }, "Nothing to undo"));
    AddCommand(
        57644, [this] { Redo(); }, enableIf([this] { return CanRedo(); }, "Nothing to redo"));
    auto noFloating = enableIf([this] { return !m_floating; }, "Place the floating selection first");
    AddCommand(
        32771, [this] { InvertPage(); }, noFloating);
    AddCommand(
        141, [this] { OnRotateAny(); }, noFloating);
    AddCommand(
        142, [this] { RotateLeft(); }, noFloating);
    AddCommand(
        143, [this] { RotateRight(); }, noFloating);
    // The ids run parallel to ETool: 370 gives tool 0 (none), 372 gives 2 (line) and 375 gives 5
    // (zoom). Reordering the enum would change what these commands select.
    for (uint32_t id = 370; id <= 375; ++id)
        AddCommand(
            id, [this, id] { SetTool(int(id - 370)); },
            [this, id](CCmdUI& ui) {
                ui.Enable();
                ui.SetCheck(m_tool == int(id - 370) ? 1 : 0);
            });
    AddCommand(
        32798, [this] { SetPenColor(0); },
        [this](CCmdUI& ui) {
            ui.Enable();
            ui.SetCheck(m_penColor == 0 ? 1 : 0);
        });
    AddCommand(
        32802, [this] { SetPenColor(0x00FFFFFF); },
        [this](CCmdUI& ui) {
            ui.Enable();
            ui.SetCheck(m_penColor != 0 ? 1 : 0);
        });
    // Exclusive-or with 0x00FFFFFF switches between the two pen colours: 0 becomes 0x00FFFFFF, and
    // a second use brings back 0.
    AddCommand(
        33173, [this] { SetPenColor(m_penColor ^ 0x00FFFFFF); },
        [this](CCmdUI& ui) {
            ui.Enable();
            ui.SetCheck(m_penColor != 0 ? 1 : 0);
        });
    AddCommand(
        32801, [this] { SetSelectionMode(kSrcCopy); },
        [this](CCmdUI& ui) {
            if (!IsCurrentBilevel())
                ui.Disable("Only for black and white pages");
            else
                ui.Enable();
            // The tick is set even while the command is greyed, so the stored mode stays visible
            // on a grey page.
            ui.SetCheck(m_selectionMode == kSrcCopy ? 1 : 0);
        });
    AddCommand(
        32797, [this] { SetSelectionMode(kSrcAnd); },
        [this](CCmdUI& ui) {
            if (!IsCurrentBilevel())
                ui.Disable("Only for black and white pages");
            else
                ui.Enable();
            ui.SetCheck(m_selectionMode == kSrcAnd ? 1 : 0);
        });
    AddCommand(
        34107, [this] { OnConvertToBw(); },
        enableIf([this] { return GetCurrentImage() != nullptr && !IsCurrentBilevel(); },
                 "The page is already black and white"));
    AddCommand(32815, [this] { OnImageInfo(); });
    // The offset from 950 indexes kLineWidths, so id 956 sets width 10. The bound must match the
    // table's eleven entries.
    for (uint32_t i = 0; i < 11; ++i)
        AddCommand(
            950 + i, [this, i] { SetLineWidth(kLineWidths[i]); },
            [this, i](CCmdUI& ui) {
                ui.Enable();
                ui.SetCheck(m_lineWidth == kLineWidths[i] ? 1 : 0);
            });
}

bool CImageDoc::OnConvertToBw() {
    if (GetCurrentImage() == nullptr || IsCurrentBilevel())
        return false;
    const size_t current = size_t(m_currentPage);
    // The automatic threshold is only the starting level; later rounds reopen the dialog with the
    // level the user left.
    int level = ComputeThreshold(GetCurrentImage());
    QRect placement;
    PagePtr setAside; // the unconverted page while a preview stands in its slot
    for (;;) {
        CThresholdDlg dialog(MainFrame());
        dialog.SetShowNote(false);
        dialog.SetShowCheckBox(m_pageCount > 1);
        dialog.SetApplyToAll(true);
        dialog.SetLevel(level);
        dialog.SetSavedRect(placement);
        const int result = dialog.Run();
        level = dialog.GetLevel();
        const bool previewShown = setAside != nullptr;
        // The real page goes back before the result is looked at. A further preview is therefore
        // binarised from the original rather than from the last preview, and OK or Cancel also
        // finds the original in place.
        if (setAside)
            m_pages[current] = std::move(setAside);

        if (result == CThresholdDlg::kPreview) {
            placement = dialog.GetSavedRect();
            BeginBusy();
            PagePtr preview(NewImage());
            const bool made =
                preview && BinariseImage(preview.get(), m_pages[current].get(), level) == kImageOk;
            if (made) {
                // The order matters: the original is moved out first, because assigning the
                // preview to an occupied slot would free the page there.
                setAside = std::move(m_pages[current]);
                m_pages[current] = std::move(preview);
            }
            UpdateAllViews(nullptr);
            EndBusy();
            // The original is already in its slot here, and the views have been redrawn with it.
            if (!made)
                return false;
            continue;
        }
        // The dialog's choice of all pages counts only when there is more than one; a single page
        // is converted alone.
        if (result == QDialog::Accepted)
            return ConvertToBilevel(level, m_pageCount > 1 && dialog.GetApplyToAll());
        // The views last drew the preview, so they need a redraw now that the original is back.
        // Without a preview nothing on screen has changed.
        if (previewShown)
            UpdateAllViews(nullptr);
        return false;
    }
}

bool CImageDoc::OnRotateAny() {
    // Repeats the command's enabling rule for callers that do not come through the command table.
    if (GetCurrentImage() == nullptr || m_floating)
        return false;
    CRotateDlg dialog(MainFrame());
    if (dialog.Run() != QDialog::Accepted)
        return false;
    const int mode = dialog.GetMode();
    if (mode != 0 && mode != 1)
        return false;
    // Mode 1 enlarges the page to hold the turned image; mode 0 keeps its size.
    return RotateAny(dialog.GetAngle(), mode == 1);
}

void CImageDoc::OnImageInfo() {
    PageImage* page = GetCurrentImage();
    if (page == nullptr)
        return;
    PagePtr bilevel;
    const PageImage* shown = page;
    if (!IsCurrentBilevel()) {
        // The preview shows 1-bit pages; a grey page is shown binarised at its automatic threshold.
        bilevel.reset(NewImage());
        if (!bilevel || BinariseImage(bilevel.get(), page, ComputeThreshold(page)) != kImageOk)
            return;
        // The dialog is given the binarised copy instead of the page, so the copy must carry the
        // page's resolution.
        SetXPelsPerMeter(bilevel.get(), page->header->biXPelsPerMeter);
        SetYPelsPerMeter(bilevel.get(), page->header->biYPelsPerMeter);
        shown = bilevel.get();
    }
    CImageInfoDlg dialog(MainFrame());
    // The bit count comes from the real page, so a grey page is reported with its own depth
    // although the image passed is 1-bit.
    dialog.SetImage(shown, GetImageBitCount(page));
    // Page indexes start at 0 but the dialog gets a number starting at 1, so index 0 is passed as
    // page 1.
    dialog.SetFileInfo(GetPathName(), m_currentPage + 1);
    dialog.Run();
}
