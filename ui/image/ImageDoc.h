#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/Document.h"

class QImage;
struct PageImage;

// The document of the image editor: the pages of one image file (at most 32) with a current page, a
// floating selection, a one-step undo and redo image, the image tools' settings and the file's save type.
// Every operation works in page pixels with x1, y1 inclusive and x2, y2 exclusive. Page images hold set bits
// (and dark grey values) as ink.
class CImageDoc : public CDocument {
public:
    static constexpr int kMaxPages = 32;
    // Raster operations of the selection mode.
    static constexpr uint32_t kSrcCopy = 0x00CC0020, kSrcAnd = 0x008800C6;
    // The image tools.
    enum ETool {
        kNoTool = 0,
        kSelectionTool = 1,
        kLineTool = 2,
        kBrushTool = 3,
        kDeskewTool = 4,
        kZoomTool = 5
    };
    // Save types of the save dialog, in filter order.
    static constexpr int32_t kSaveTypes[4] = {1, 32773, 4, 1024};

    struct SPageDeleter {
        void operator()(PageImage* image) const;
    };
    using PagePtr = std::unique_ptr<PageImage, SPageDeleter>;

    CImageDoc();
    ~CImageDoc() override;

    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;
    // Frees every page and the floating, undo and redo images.
    void DeleteContents();
    // Saves to path (asking for a path and a type when it is empty or the type does not fit the pages); with
    // replace set the path becomes the document's. A document opened truncated never overwrites its file.
    bool DoSave(const std::string& path, bool replace);

    // Pages.
    bool AddPage(PageImage* image); // takes ownership on success
    bool SetCurrentPage(int index);
    int GetPageCount() const { return m_pageCount; }
    int GetCurrentPageIndex() const { return m_currentPage; }
    PageImage* GetCurrentImage() const;
    PageImage* GetPage(int index) const;
    PageImage* GetFloatingImage() const { return m_floating.get(); }
    bool IsCurrentBilevel() const;
    bool AreAllPagesBilevel() const;
    // True when the file held more pages than the document keeps.
    bool IsTruncated() const { return m_truncated; }
    bool NextPage();
    bool PreviousPage();
    bool DeletePage();

    // Tool settings.
    int GetTool() const { return m_tool; }
    void SetTool(int tool);
    int GetLineWidth() const { return m_lineWidth; }
    void SetLineWidth(int width);
    uint32_t GetPenColor() const { return m_penColor; }
    void SetPenColor(uint32_t color);
    uint32_t GetSelectionMode() const { return m_selectionMode; }
    void SetSelectionMode(uint32_t mode);
    // After a page command a Deskew tool becomes Selection and a Zoom tool Brush.
    void ResetTool();
    // The stored settings brought to their listed values (unknown values take the default).
    static int ClampTool(int tool);
    static int ClampLineWidth(int width);
    static uint32_t ClampPenColor(uint32_t color);
    static uint32_t ClampSelectionMode(uint32_t mode);

    // Undo and redo of one step on the current page.
    bool SaveUndoSnapshot();
    bool CanUndo() const { return m_undo != nullptr; }
    bool CanRedo() const { return m_redo != nullptr; }
    bool Undo();
    bool Redo();

    // Page operations.
    bool InvertPage();
    bool RotateLeft();
    bool RotateRight();
    // Turns the current page by angle degrees (positive counter-clockwise on the screen), enlarged to hold
    // the turned page (expand) or kept at its size (clip).
    bool RotatePage(double angle, bool expand, bool snapshot);
    // Rotate Any: the angle truncated toward zero to whole degrees; zero does nothing.
    bool RotateAny(double angle, bool expand);
    // Turns the page so that the line from (x1, y1) to (x2, y2) becomes horizontal, keeping its size.
    bool DeskewPage(int x1, int y1, int x2, int y2);
    bool LiftSelection(int x1, int y1, int x2, int y2);
    bool CropPage(int x1, int y1, int x2, int y2, bool snapshot);
    bool DropFloatingImage();
    // Binarises the current page (or every grey page) at level, with one undo snapshot of the current page.
    bool ConvertToBilevel(int level, bool allPages);

    // Commands with dialogs (ImageDocCommands.cpp). Convert To B/W: the threshold dialog until OK or Cancel,
    // each Preview showing the page binarised in place of the current page. Rotate Any: the rotate dialog,
    // then RotateAny. Image information of the current page.
    bool OnConvertToBw();
    bool OnRotateAny();
    void OnImageInfo();

    // The clipboard (ImageDocClipboard.cpp). Copies the floating image, or the rectangle of the current page,
    // as a device-independent bitmap. Paste makes the clipboard's image the floating image, converted to the
    // current page's kind (1-bit ink on a 1-bit page, grey otherwise), and selects the Selection tool; false
    // (with no floating image) when there is no image or the clipboard's bitmap is malformed.
    bool CopyToClipboard(int x1, int y1, int x2, int y2);
    bool PasteFromClipboard();

    // Device bitmaps (ImageDocClipboard.cpp). The page at the index becomes the bitmap read back in that
    // page's kind (the current page's when the index holds none): 1-bit with dark pixels as ink, or 8-bit
    // grey, with the given resolution in pixels per metre. A bitmap that cannot be read leaves the page as
    // it was and answers false.
    bool ImageFromBitmap(int index, const QImage& bitmap, int32_t xPixelsPerMetre, int32_t yPixelsPerMetre);
    // Pages taken from a scan are brought to the document's form: each 1-bit page is put into normal form
    // and turned to ink as set bits, then every page is drawn as the screen shows it and read back at its
    // own resolution. The first page that fails stops the walk with false.
    bool RefreshPagesThroughBitmaps();

    // The busy indicator around lengthy commands: wait cursor and "Please Wait..." in pane 0 of the status
    // bar (a text given goes to pane 2 instead); EndBusy shows "Ready" and ends the wait cursor.
    void BeginBusy(const std::string& text = {});
    void EndBusy();
    // The busy indicator for the length of a scope.
    class CBusy {
    public:
        explicit CBusy(CImageDoc* document) : m_document(document) { m_document->BeginBusy(); }
        ~CBusy() { m_document->EndBusy(); }
        CBusy(const CBusy&) = delete;
        CBusy& operator=(const CBusy&) = delete;

    private:
        CImageDoc* m_document;
    };

    // Save types.
    int32_t GetSaveType() const { return m_saveType; }
    void SetSaveType(int32_t type) { m_saveType = type; }
    int32_t GetDefaultSaveType() const;
    bool CheckSaveType(bool resetToDefault, bool report);
    // The save dialog: path in and out, the save type set from the chosen filter. False on Cancel.
    bool PromptSavePath(std::string& path, bool replace);

    // Answers the save dialog in place of the user (tests): gets the proposed name and the preselected
    // filter index (1 to 4), sets the chosen path and filter; false cancels.
    using SaveDialogAnswerer =
        std::function<bool(const std::string& proposed, int& filterIndex, std::string& path)>;
    static void SetSaveDialogAnswerer(SaveDialogAnswerer answerer);

private:
    // Registers the document's commands with their enabling rules.
    void AddImageCommands();
    // Page navigation: every image view clears its selection unless a floating image is held.
    void ClearViewSelections();
    void ClearUndo();
    void Changed();

    std::array<PagePtr, kMaxPages> m_pages;
    PagePtr m_floating;
    PagePtr m_undo;
    PagePtr m_redo;
    int m_pageCount = 0;
    int m_currentPage = 0;
    int m_tool = 1;
    int m_lineWidth = 1;
    uint32_t m_penColor = 0;
    uint32_t m_selectionMode = kSrcCopy;
    int32_t m_saveType = 0;
    bool m_truncated = false;
};
