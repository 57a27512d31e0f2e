/*
 * Keeps a document of up to kMaxPages images with one current page, and loads, edits and saves it.
 * Loading copies each page out of the file's shell, while a PDF is turned into a TIFF that opens
 * as another document. An edit usually takes a snapshot, builds a new image and puts it into the
 * page's slot only on success, so a failure leaves the page as it was. One undo and one redo image
 * serve the current page alone and are dropped when the user turns to another page. A lifted
 * selection floats beside the pages until it is dropped or becomes the page, and blocks inversion
 * and the rotation commands meanwhile. Saving repeats the path dialog until the file type suits
 * the pages or the user cancels.
 */
#include "ui/image/ImageDoc.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <cmath>
#include <fstream>

#include "app/Quillora4App.h"
#include "image/ImageFiles.h"
#include "image/ImageGrey.h"
#include "image/ImagePixels.h"
#include "image/ImageRotation.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "image/PdfPages.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "ui/image/ImageView.h"
#include "ui/image/PdfToTiffDlg.h"

namespace fs = std::filesystem;

namespace {

// The widths ClampLineWidth accepts; any other becomes 1, so 7 stays 7 and 6 gives 1.
constexpr int kLineWidths[] = {1, 2, 3, 4, 5, 7, 10, 15, 20, 30, 50};
constexpr uint32_t kWhite = 0x00FFFFFF;

// The answerer is a function-local static, built on first use and shared by all documents.
CImageDoc::SaveDialogAnswerer& SaveDialogHook() {
    static CImageDoc::SaveDialogAnswerer answerer;
    return answerer;
}

CQuillora4App* App() {
    return CQuillora4App::GetApp();
}

// Null means either no source or a failed copy; a half-made copy is released by PagePtr on the way
// out.
CImageDoc::PagePtr CopyOf(const PageImage* image) {
    if (image == nullptr)
        return nullptr;
    CImageDoc::PagePtr copy(NewImage());
    if (!copy || CopyImage(copy.get(), image) != kImageOk)
        return nullptr;
    return copy;
}

void ShowMessage(uint32_t textId, uint32_t icon) {
    MessageBoxText(LoadString(textId), "", MessageBoxStyle::Ok | icon);
}

} // namespace

// Page images are released with FreeImage, not delete, so PagePtr needs this deleter.
void CImageDoc::SPageDeleter::operator()(PageImage* image) const {
    FreeImage(image);
}

CImageDoc::CImageDoc() {
    // Stored values pass through the clamps, so a missing or odd setting cannot bring in a value
    // the setters would refuse. Without an application the member defaults stay.
    if (CQuillora4App* app = App()) {
        m_tool = ClampTool(app->GetSettingInt(194));
        m_lineWidth = ClampLineWidth(app->GetSettingInt(195));
        m_selectionMode = ClampSelectionMode(app->GetSettingDword(196));
        m_penColor = ClampPenColor(app->GetSettingDword(197));
    }
    AddImageCommands();
}

CImageDoc::~CImageDoc() {
    // Every document writes its tool state when it is destroyed, so the last one destroyed decides
    // what the next new document starts with.
    if (CQuillora4App* app = App()) {
        app->SetSettingInt(194, m_tool);
        app->SetSettingInt(195, m_lineWidth);
        app->SetSettingDword(196, m_selectionMode);
        app->SetSettingDword(197, m_penColor);
    }
}

int CImageDoc::ClampTool(int tool) {
    return tool >= 0 && tool <= 5 ? tool : 1;
}

int CImageDoc::ClampLineWidth(int width) {
    for (int allowed : kLineWidths)
        if (width == allowed)
            return width;
    return 1;
}

uint32_t CImageDoc::ClampPenColor(uint32_t color) {
    return color == kWhite ? kWhite : 0;
}

// Anything other than kSrcAnd becomes kSrcCopy.
uint32_t CImageDoc::ClampSelectionMode(uint32_t mode) {
    return mode == kSrcAnd ? kSrcAnd : kSrcCopy;
}

void CImageDoc::SetTool(int tool) {
    m_tool = ClampTool(tool);
    UpdateAllViews(nullptr);
}

void CImageDoc::SetLineWidth(int width) {
    m_lineWidth = ClampLineWidth(width);
    ResetTool();
}

void CImageDoc::SetPenColor(uint32_t color) {
    m_penColor = ClampPenColor(color);
    ResetTool();
}

void CImageDoc::SetSelectionMode(uint32_t mode) {
    m_selectionMode = ClampSelectionMode(mode);
    UpdateAllViews(nullptr);
}

// Tools 4 and 5 do not outlast a change of width or colour or most page edits: 4 falls back to 1
// and 5 to 3, while the others stay. The views are not repainted here.
void CImageDoc::ResetTool() {
    if (m_tool == 4)
        m_tool = 1;
    else if (m_tool == 5)
        m_tool = 3;
}

// Empties pages, floating image and undo, but leaves the save type and the tool settings alone.
void CImageDoc::DeleteContents() {
    for (PagePtr& page : m_pages)
        page.reset();
    m_floating.reset();
    ClearUndo();
    m_pageCount = 0;
    m_currentPage = 0;
    m_truncated = false;
}

bool CImageDoc::OnOpenDocument(const std::string& path) {
    if (IsPdfPath(path)) {
        // The PDF is opened through the TIFF made beside it, as a document of its own.
        const fs::path tiff = PdfOutputPath(path);
        if (ConvertPdfToTiff(path, tiff) && App() != nullptr)
            App()->OpenDocumentFile(tiff.string());
        // False even after a successful conversion: this document stays without the PDF's pages,
        // which live in the document opened for the TIFF.
        return false;
    }
    DeleteContents();
    uint16_t format = 0;
    // For an unreadable file the format stays 0, which selects the general message 63052 below.
    ImageShell* shell = FileExistsForReading(path) ? LoadImages(path, &format) : nullptr;
    bool ok = shell != nullptr && shell->count > 0;
    if (ok) {
        m_saveType = format;
        // Remembered for DoSave: pages beyond kMaxPages are not loaded, so writing back to the
        // same path would lose them.
        m_truncated = shell->count > kMaxPages;
        for (int i = 0; i < shell->count && i < kMaxPages && ok; ++i) {
            int32_t width = 0, height = 0;
            const PageImage* page = GetShellImage(shell, i);
            GetImageSize(page, &width, &height);
            // The shell owns its images and is freed below, so each page is extracted at full size
            // into an image of the document's own.
            PagePtr copy(ExtractSubImage(page, 0, 0, width, height));
            ok = copy != nullptr;
            if (ok)
                m_pages[size_t(m_pageCount++)] = std::move(copy);
        }
    }
    // Freed whether or not the copying worked, and only after the last page has been copied.
    if (shell != nullptr)
        FreeShell(shell);
    if (!ok) {
        // One failed page fails the whole load; the pages copied so far are removed again.
        DeleteContents();
        ShowMessage(format == 1025 ? 63057 : 63052, MessageBoxStyle::IconExclamation);
        return false;
    }
    // kSrcAnd is kept only while the current page has one bit per pixel; the page turns apply the
    // same rule.
    if (!IsCurrentBilevel())
        m_selectionMode = kSrcCopy;
    if (m_truncated)
        ShowMessage(63163, MessageBoxStyle::IconExclamation);
    return true;
}

bool CImageDoc::OnSaveDocument(const std::string& path) {
    // The array only borrows the images; the document still owns them after the call.
    const PageImage* pages[kMaxPages] = {};
    for (int i = 0; i < m_pageCount; ++i)
        pages[i] = m_pages[size_t(i)].get();
    if (SaveImageArray(path, pages, m_pageCount, m_saveType) != 0)
        return false;
    SetModifiedFlag(false);
    return true;
}

// A document without pages counts as bilevel and gives 4.
int32_t CImageDoc::GetDefaultSaveType() const {
    return AreAllPagesBilevel() ? 4 : 32773;
}

// Tells whether the pages fit m_saveType: 4 needs one bit per pixel on every page, 1024 exactly
// one page, while 1 and 32773 take anything.
bool CImageDoc::CheckSaveType(bool resetToDefault, bool report) {
    if (resetToDefault)
        m_saveType = GetDefaultSaveType();
    uint32_t message = 0;
    switch (m_saveType) {
    case 1:
    case 32773:
        return true;
    case 4:
        if (AreAllPagesBilevel())
            return true;
        message = 63058;
        break;
    case 1024:
        if (m_pageCount == 1)
            return true;
        message = 63059;
        break;
    default:
        // An unknown type is replaced by the default, but false is still returned without a
        // message, so DoSave opens the path dialog with that default as the starting choice.
        m_saveType = GetDefaultSaveType();
        return false;
    }
    if (report)
        MessageBoxText(LoadString(message), "", MessageBoxStyle::Ok);
    return false;
}

void CImageDoc::SetSaveDialogAnswerer(SaveDialogAnswerer answerer) {
    SaveDialogHook() = std::move(answerer);
}

// Sets path, m_saveType and the remembered folder only after a choice; a cancelled dialog changes
// none of them.
bool CImageDoc::PromptSavePath(std::string& path, bool replace) {
    std::string name = fs::path(path.empty() ? GetPathName() : path).filename().string();
    // Only the last extension goes, so "score.v2.tif" gives "score.v2"; a name whose only dot
    // comes first is kept whole.
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    if (replace && name.empty())
        name = GetTitle();
    // The filter is counted from 1, and 1 also serves a save type that is not among the four.
    int filter = 1;
    for (int i = 0; i < 4; ++i)
        if (kSaveTypes[i] == m_saveType)
            filter = i + 1;
    std::string chosen;
    if (SaveDialogHook()) {
        if (!SaveDialogHook()(name, filter, chosen) || filter < 1 || filter > 4 || chosen.empty())
            return false;
    } else {
        const QStringList filters = {"Tiff Uncompressed (*.tif)", "Tiff Packbits (*.tif)",
                                     "Tiff CCITT G4 (*.tif)", "Bitmap (*.bmp)"};
        QString selected = filters[filter - 1];
        fs::path start = App() != nullptr ? fs::path(App()->GetSettingString(268)) : fs::path();
        const QString file =
            QFileDialog::getSaveFileName(nullptr, QString(), QString::fromStdString((start / name).string()),
                                         filters.join(";;"), &selected);
        if (file.isEmpty())
            return false;
        chosen = file.toStdString();
        // A filter that is not in the list gives -1 + 1 = 0, which is raised to 1.
        filter = int(filters.indexOf(selected)) + 1;
        if (filter < 1)
            filter = 1;
    }
    if (App() != nullptr)
        App()->SetSettingString(268, fs::path(chosen).parent_path().string());
    m_saveType = kSaveTypes[filter - 1];
    fs::path result(chosen);
    // The extension follows the chosen type, not what was typed: "scan.png" with type 4 becomes
    // "scan.TIF".
    result.replace_extension();
    path = result.string() + (m_saveType == 1024 ? ".BMP" : ".TIF");
    return true;
}

// With replace the document takes over the new path and joins the recent files; without it the
// document keeps its own path.
bool CImageDoc::DoSave(const std::string& pathIn, bool replace) {
    if (GetCurrentImage() == nullptr)
        return false;
    std::string path = pathIn;
    // A document that holds only the first pages of its file never overwrites that file.
    if (m_truncated && !path.empty() && path == GetPathName())
        path.clear();
    // Without a path the type is first set to the default silently; the comma expression drops
    // that answer and yields false, as the dialog has to be shown anyway.
    bool valid = path.empty() ? (CheckSaveType(true, false), false) : CheckSaveType(false, true);
    while (path.empty() || !valid) {
        if (!PromptSavePath(path, replace))
            return false;
        // Checked again because the dialog may have set a type the pages do not fit. The path is
        // then no longer empty, and its name is offered in the next round.
        valid = CheckSaveType(false, true);
    }
    if (!OnSaveDocument(path)) {
        MessageBoxText(LoadString(24680), "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return false;
    }
    if (replace) {
        SetPathName(path);
        // The file now at the document's path holds exactly the pages in memory, so later saves
        // may go straight to it.
        m_truncated = false;
        if (App() != nullptr)
            App()->GetRecentFileList().Add(path);
    }
    return true;
}

// Ownership passes to the document only when true is returned; after false the caller still has to
// free the image.
bool CImageDoc::AddPage(PageImage* image) {
    if (image == nullptr || m_pageCount >= kMaxPages)
        return false;
    m_pages[size_t(m_pageCount++)].reset(image);
    return true;
}

// Moves the index only. Undo images, selections and views are left as they are, unlike in NextPage
// and PreviousPage.
bool CImageDoc::SetCurrentPage(int index) {
    if (index < 0 || index >= m_pageCount)
        return false;
    m_currentPage = index;
    return true;
}

PageImage* CImageDoc::GetCurrentImage() const {
    return GetPage(m_currentPage);
}

PageImage* CImageDoc::GetPage(int index) const {
    return index >= 0 && index < m_pageCount ? m_pages[size_t(index)].get() : nullptr;
}

bool CImageDoc::IsCurrentBilevel() const {
    const PageImage* page = GetCurrentImage();
    return page != nullptr && GetImageBitCount(page) == 1;
}

bool CImageDoc::AreAllPagesBilevel() const {
    for (int i = 0; i < m_pageCount; ++i)
        if (GetImageBitCount(m_pages[size_t(i)].get()) != 1)
            return false;
    return true;
}

void CImageDoc::ClearUndo() {
    m_undo.reset();
    m_redo.reset();
}

void CImageDoc::Changed() {
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
}

void CImageDoc::ClearViewSelections() {
    // A floating image stays held so that it can be dropped on the next page.
    if (m_floating)
        return;
    for (CView* view : GetViews())
        if (auto* imageView = dynamic_cast<CImageView*>(view))
            imageView->ClearSelection();
}

bool CImageDoc::NextPage() {
    if (m_currentPage + 1 >= m_pageCount)
        return false;
    CBusy busy(this);
    ClearViewSelections();
    ClearUndo(); // the held images belong to the page being left
    ++m_currentPage;
    if (!IsCurrentBilevel())
        m_selectionMode = kSrcCopy;
    UpdateAllViews(nullptr);
    return true;
}

bool CImageDoc::PreviousPage() {
    if (m_currentPage <= 0)
        return false;
    CBusy busy(this);
    ClearViewSelections();
    // Undo puts its image into whichever page is current, so the held images must go before the
    // index changes.
    ClearUndo();
    --m_currentPage;
    if (!IsCurrentBilevel())
        m_selectionMode = kSrcCopy;
    UpdateAllViews(nullptr);
    return true;
}

// The last remaining page cannot be deleted, and a deletion cannot be undone because the undo
// images are cleared.
bool CImageDoc::DeletePage() {
    if (m_pageCount <= 1)
        return false;
    ClearUndo();
    // Later pages move down one slot: with four pages and page 1 current, pages 2 and 3 move to 1
    // and 2, and slot 3 is emptied.
    for (int i = m_currentPage; i + 1 < m_pageCount; ++i)
        m_pages[size_t(i)] = std::move(m_pages[size_t(i + 1)]);
    m_pages[size_t(--m_pageCount)].reset();
    // Otherwise the page that followed becomes current; after deleting the last one the view
    // returns to the first.
    if (m_currentPage >= m_pageCount)
        m_currentPage = 0;
    Changed();
    ResetTool();
    return true;
}

// A new edit makes the redo image meaningless, so it goes first. Callers stop on false, as the
// edit could not be undone.
bool CImageDoc::SaveUndoSnapshot() {
    m_redo.reset();
    m_undo = CopyOf(GetCurrentImage());
    return m_undo != nullptr;
}

bool CImageDoc::Undo() {
    if (!m_undo || GetCurrentImage() == nullptr)
        return false;
    // The images change places without copying. m_undo is empty afterwards, so there is one step
    // back, and Redo reverses it.
    m_redo = std::move(m_pages[size_t(m_currentPage)]);
    m_pages[size_t(m_currentPage)] = std::move(m_undo);
    UpdateAllViews(nullptr);
    return true;
}

bool CImageDoc::Redo() {
    if (!m_redo || GetCurrentImage() == nullptr)
        return false;
    m_undo = std::move(m_pages[size_t(m_currentPage)]);
    m_pages[size_t(m_currentPage)] = std::move(m_redo);
    UpdateAllViews(nullptr);
    return true;
}

bool CImageDoc::InvertPage() {
    PageImage* page = GetCurrentImage();
    if (page == nullptr || m_floating)
        return false;
    CBusy busy(this);
    if (!SaveUndoSnapshot())
        return false;
    // Inverts the page in place; the pointer is still valid because the snapshot copied the page
    // rather than moving it.
    InvertImage(page);
    Changed();
    ResetTool();
    return true;
}

// A caller that has taken its own snapshot passes snapshot as false. With expand false the result
// is cut back to the old page size.
bool CImageDoc::RotatePage(double angle, bool expand, bool snapshot) {
    PageImage* page = GetCurrentImage();
    if (page == nullptr)
        return false;
    CBusy busy(this);
    if (snapshot && !SaveUndoSnapshot())
        return false;
    int32_t oldWidth = 0, oldHeight = 0;
    GetImageSize(page, &oldWidth, &oldHeight);
    // The rotation fills the uncovered corners with paper: white grey values, clear bits.
    PagePtr turned(NewImage());
    if (!turned || Rotate(turned.get(), page, angle, 1) != kImageOk)
        return false;
    if (!expand) {
        int32_t width = 0, height = 0;
        GetImageSize(turned.get(), &width, &height);
        // Cuts around the centre: a 100 x 200 page turned into 120 x 210 is cropped from (10, 5)
        // at 100 x 200. Where the turned image is smaller than the old page, the offset is 0 and
        // its own size is used.
        const int32_t x = std::max(0, (width - oldWidth) / 2), y = std::max(0, (height - oldHeight) / 2);
        PagePtr clipped(NewImage());
        if (!clipped || CropImage(clipped.get(), turned.get(), x, y, std::min(oldWidth, width - x),
                                  std::min(oldHeight, height - y)) != kImageOk)
            return false;
        turned = std::move(clipped);
    }
    m_pages[size_t(m_currentPage)] = std::move(turned);
    Changed();
    return true;
}

bool CImageDoc::RotateLeft() {
    if (m_floating || !RotatePage(90, true, true))
        return false;
    ResetTool();
    return true;
}

bool CImageDoc::RotateRight() {
    if (m_floating || !RotatePage(-90, true, true))
        return false;
    ResetTool();
    return true;
}

bool CImageDoc::RotateAny(double angle, bool expand) {
    if (m_floating || !std::isfinite(angle))
        return false;
    // Only whole degrees are turned: -2.7 becomes -2, and anything between -1 and 1 is refused.
    const double whole = std::trunc(angle);
    if (whole == 0)
        return false;
    return RotatePage(whole, expand, true);
}

bool CImageDoc::DeskewPage(int x1, int y1, int x2, int y2) {
    // Equal x values would divide by zero, and equal y values mean the line is already level.
    if (x1 == x2 || y1 == y2) {
        UpdateAllViews(nullptr);
        return false;
    }
    // The order of the end points does not matter, since both differences change sign together. A
    // line from (0, 0) to (100, 10) gives atan(0.1), about 5.7 degrees.
    const double degrees = std::atan(double(y2 - y1) / double(x2 - x1)) * 180.0 / 3.141592653589793;
    if (!SaveUndoSnapshot())
        return false;
    // y grows downward: a line falling to the right is straightened by turning counter-clockwise.
    return RotatePage(degrees, false, false);
}

// Copies the area into m_floating; the page's own pixels stay. Any image already floating is
// discarded first.
bool CImageDoc::LiftSelection(int x1, int y1, int x2, int y2) {
    PageImage* page = GetCurrentImage();
    if (page == nullptr)
        return false;
    m_floating.reset();
    if (!SaveUndoSnapshot())
        return false;
    int32_t width = 0, height = 0;
    GetImageSize(page, &width, &height);
    // The corner is exclusive, so the page's own width and height are the furthest it may reach.
    x2 = std::min(x2, width);
    y2 = std::min(y2, height);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    PagePtr lifted(NewImage());
    // After the limits are applied this also catches corners in reverse order and areas entirely
    // off the page. On a page 80 wide, x from -5 to 100 becomes 0 to 80.
    if (!lifted || x2 <= x1 || y2 <= y1 ||
        CropImage(lifted.get(), page, x1, y1, x2 - x1, y2 - y1) != kImageOk)
        return false;
    m_floating = std::move(lifted);
    Changed();
    return true;
}

bool CImageDoc::CropPage(int x1, int y1, int x2, int y2, bool snapshot) {
    if (x1 == x2 || y1 == y2 || GetCurrentImage() == nullptr)
        return false;
    if (snapshot && !SaveUndoSnapshot())
        return false;
    // An image already floating becomes the page as it is, and the corners are then not used for
    // cutting.
    if (!m_floating) {
        // Lifting takes a snapshot of its own; the one taken above (or the caller's) stays the undo image.
        PagePtr undo = std::move(m_undo);
        PagePtr redo = std::move(m_redo);
        const bool lifted = LiftSelection(x1, y1, x2, y2);
        // Put back even when lifting failed, so the undo image is the one from before the crop in
        // both cases.
        m_undo = std::move(undo);
        m_redo = std::move(redo);
        if (!lifted || !m_floating) // a view may have let the lifted image go
            return false;
    }
    m_pages[size_t(m_currentPage)] = std::move(m_floating);
    Changed();
    return true;
}

// Only discards the lifted image; the page and the undo image are not touched.
bool CImageDoc::DropFloatingImage() {
    if (!m_floating)
        return false;
    m_floating.reset();
    UpdateAllViews(nullptr);
    return true;
}

bool CImageDoc::ConvertToBilevel(int level, bool allPages) {
    // The snapshot covers the current page alone, even when all pages are converted, so Undo
    // brings back just that one.
    if (GetCurrentImage() == nullptr || !SaveUndoSnapshot())
        return false;
    CBusy busy(this);
    level = std::clamp(level, 0, 255);
    bool ok = true;
    for (int i = 0; i < m_pageCount && ok; ++i) {
        // Pages that already have one bit per pixel are left as they are.
        if ((!allPages && i != m_currentPage) || GetImageBitCount(m_pages[size_t(i)].get()) == 1)
            continue;
        PagePtr bilevel(NewImage());
        ok = bilevel && BinariseImage(bilevel.get(), m_pages[size_t(i)].get(), level) == kImageOk;
        if (ok)
            m_pages[size_t(i)] = std::move(bilevel);
        else if (!allPages)
            return false;
    }
    // With allPages a failure ends the loop but the pages converted before it stay converted, so
    // the change is still announced and false returned.
    Changed();
    ResetTool();
    return ok;
}
