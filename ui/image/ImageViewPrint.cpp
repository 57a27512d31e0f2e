// CImageView: printing, Save as PDF, Recognize and the line-width menu.
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "image/PageImage.h"
#include "platform/MessageBox.h"
#include "platform/SafeSave.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtUiRequests.h"
#include "ui/dialogs/RecognitionDlg.h"
#include "ui/image/ImageDoc.h"
#include "ui/image/ImageView.h"

namespace {

// The command id OnRecognize passes to the application's OnCmdMsg.
constexpr uint32_t kRecognizeCommand = 32863;
constexpr uint32_t kNoPdfPrinterMessage = 61490;
// The widths offered by OnLineWidthMenu, in menu order. A document whose width is not in this list
// opens the menu with no item checked.
constexpr int kLineWidths[] = {1, 2, 3, 4, 5, 7, 10, 15, 20, 30, 50};

} // namespace

// Compares the two aspect ratios to find which side limits the page. In a 3000 x 3000 area a 1000
// x 2000 page has ratio 0.5, below the area's 1.0, so it becomes 1500 x 3000 with 750 left free on
// each side; a 2000 x 1000 page takes the other branch and becomes 3000 x 1500. Sizes of zero or
// less give an empty rectangle, which also keeps the divisions away from zero.
QRect CImageView::FitPageRect(int pageWidth, int pageHeight, const QRect& printable) {
    if (pageWidth <= 0 || pageHeight <= 0 || printable.width() <= 0 || printable.height() <= 0)
        return {};
    const double ratio = double(pageWidth) / pageHeight;
    int width = printable.width(), height = printable.height();
    if (double(width) / height > ratio)
        width = int(ratio * height); // the sheet is relatively wider: full height
    else
        height = int(width / ratio);
    return QRect(printable.left() + (printable.width() - width) / 2,
                 printable.top() + (printable.height() - height) / 2, width, height);
}

// Shared by OnFilePrint and OnSaveAsPdf; the printer must be fully configured before the call,
// because begin() opens the output.
bool CImageView::PrintPages(QPrinter& printer, int from, int to) {
    const CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetPageCount() == 0)
        return false;
    // Clamping comes before the from > to test, so a range wholly outside the document, such as 5
    // to 9 of 3 pages, becomes 5 to 3 and is refused before a print job starts.
    from = std::max(from, 1);
    to = std::min(to, document->GetPageCount());
    QPainter painter;
    if (from > to || !painter.begin(&printer))
        return false;
    // The drawable area in the printer's device pixels, so a rectangle from FitPageRect can be
    // drawn as it stands.
    const QRect printable = painter.viewport();
    for (int number = from; number <= to; ++number) {
        // begin() already provides the first sheet, so a new one is started from the second page
        // on. This happens before the page is fetched, which keeps sheets and page numbers in
        // step.
        if (number > from)
            printer.newPage();
        // Numbers count from 1 here, while GetPage takes an index from 0.
        const PageImage* page = document->GetPage(number - 1);
        const QImage image = ImageFromPage(page);
        const QRect target = FitPageRect(image.width(), image.height(), printable);
        if (image.isNull() || target.isEmpty())
            continue; // a page that cannot be drawn leaves its sheet empty
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, image);
    }
    // Ending the painter completes the output. OnSaveAsPdf relies on this, since it commits the
    // file right after this method returns true.
    return painter.end();
}

void CImageView::OnFilePrint() {
    const CImageDoc* document = GetImageDocument();
    if (document == nullptr || document->GetPageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFromTo(1, document->GetPageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, document->GetPageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The from and to fields are read just for an explicit page range; any other choice in the
    // dialog prints the whole document.
    const bool range = printer.printRange() == QPrinter::PageRange;
    PrintPages(printer, range ? printer.fromPage() : 1, range ? printer.toPage() : document->GetPageCount());
}

bool CImageView::OnSaveAsPdf() {
    const CImageDoc* document = GetImageDocument();
    const CQuillora4App* app = CQuillora4App::GetApp();
    // Without an application object the preference test is skipped and the export goes ahead.
    if (document == nullptr || document->GetPageCount() == 0 ||
        (app != nullptr && app->GetPreferenceInt(8336) <= 0))
        return false;
    // Just the file name is proposed, without its folder: a document at scans/letter.tif suggests
    // letter.pdf.
    std::filesystem::path proposed(document->GetPathName());
    proposed.replace_extension(".pdf");
    const std::string path = AskSaveFilePath(proposed.filename().string(), "PDF Files (*.pdf)", "pdf");
    if (path.empty())
        return false;
    // The PDF is written beside its target and renamed over it only when complete.
    CSafeSave save{std::filesystem::path(path)};
    // Stays false when the temporary file is not ready, printing fails or the commit fails; these
    // three cases share one message. A cancelled file dialog has already returned without it.
    bool done = false;
    if (save.IsReady()) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(save.TempPath().string()));
        // The order matters: && keeps Commit from replacing the target when printing failed.
        done = PrintPages(printer, 1, document->GetPageCount()) && save.Commit();
    }
    if (!done)
        MessageBoxText(LoadString(kNoPdfPrinterMessage), "", MessageBoxStyle::Ok);
    return done;
}

void CImageView::OnRecognize() {
    CImageDoc* document = GetImageDocument();
    CQuillora4App* app = CQuillora4App::GetApp();
    if (document == nullptr || app == nullptr)
        return;
    document->SaveModified(); // its answer does not stop the command
    // The application's own Recognize handler, not the route, which would lead back to this view.
    CRecognitionDlg::SetPreloadedImagePath(document->GetPathName());
    // The path has to be set before this call and is cleared after it, so a later Recognize
    // started elsewhere does not pick up this document.
    app->OnCmdMsg(kRecognizeCommand, nullptr);
    CRecognitionDlg::SetPreloadedImagePath(std::string());
}

void CImageView::OnLineWidthMenu() {
    CImageDoc* document = GetImageDocument();
    if (document == nullptr)
        return;
    QMenu menu(this);
    for (int width : kLineWidths) {
        // Each item shows a bar as thick as the width (at most 10 pixels) and the width itself.
        QPixmap bar(40, 12);
        bar.fill(Qt::transparent);
        QPainter painter(&bar);
        // The cap leaves a margin in the 12-pixel pixmap: width 1 is drawn at y 5, width 10 at y
        // 1, and 15 to 50 look alike, told apart by their number.
        const int thickness = std::min(width, 10);
        painter.fillRect(0, (12 - thickness) / 2, 40, thickness, Qt::black);
        // Painting must end before the pixmap is copied into the icon.
        painter.end();
        QAction* action = menu.addAction(QIcon(bar), QString::number(width));
        action->setCheckable(true);
        action->setChecked(document->GetLineWidth() == width);
        connect(action, &QAction::triggered, this, [document, width] { document->SetLineWidth(width); });
    }
    // The fallback position is the view's top left corner, used when the main window, the tool bar
    // or the button cannot be found; otherwise the menu opens at the button's lower left corner.
    QPoint where = mapToGlobal(QPoint(0, 0));
    CQuillora4App* app = CQuillora4App::GetApp();
    if (app != nullptr && app->GetMainFrame() != nullptr) {
        QToolBar* bar = app->GetMainFrame()->GetToolBox(CMainFrame::ImageBar);
        QWidget* button =
            bar != nullptr ? bar->widgetForAction(app->GetMainFrame()->GetAction(33194)) : nullptr;
        if (button != nullptr)
            where = button->mapToGlobal(QPoint(0, button->height()));
    }
    // exec blocks until the menu closes, so the menu can live on the stack, and its actions and
    // their connections go with it.
    menu.exec(where);
}
