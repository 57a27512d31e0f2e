// The application's scan commands: Acquire through the Scan dialog or the quick scan with the device's own
// options, Select Scanner, the choice of the two, and what becomes of scanned pages (a multi-page TIFF that
// recognition starts from, or a new image document). The scanner itself is reached through the scanning
// layer (image/scanning/ScanLayer.h); its Qt host is installed when the scanner is probed at start-up.
#include <QApplication>
#include <QFileDialog>
#include <filesystem>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "image/ImageFiles.h"
#include "image/ImageGrey.h"
#include "image/PageImage.h"
#include "image/SkewEstimate.h"
#include "image/scanning/ScanAdvice.h"
#include "image/scanning/ScanHost.h"
#include "image/scanning/ScanLayer.h"
#include "image/scanning/ScanPages.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "ui/dialogs/CheckedMessageBox.h"
#include "ui/dialogs/RecognitionDlg.h"
#include "ui/image/ImageDoc.h"
#include "ui/image/ScanChoiceDlgs.h"
#include "ui/image/ScanDlg.h"
#include "ui/image/ScanHostQt.h"

namespace fs = std::filesystem;

namespace {

// Settings: the scan flags (bit value 0x8: Acquire scans with the device's own options), the device list
// before the next Acquire, the pixel depth of scans (8 grey, 1 black and white) and the images folder.
constexpr int32_t kSettingScanFlags = 208, kSettingSelectBeforeAcquire = 215, kSettingScanBits = 216;
constexpr int32_t kSettingImageFolder = 268;
constexpr uint32_t kScanWithDeviceDialog = 0x8;

// Answers of the choice dialogs after a scan.
constexpr int kAnswerSave = 1, kAnswerOpen = 1024, kAnswerNextPage = 1025;

constexpr uint32_t kStringImproperResolution = 170, kStringScanAdvice = 306, kStringReset = 24748,
                   kStringIgnore = 24600, kStringPagesNotSaved = 47442;

// The save dialog's filters (resource 68), in order: uncompressed TIFF or Group 4 TIFF.
constexpr const char* kScanSaveFilters[] = {"Tiff Uncompressed (*.tif)", "Tiff CCITT G4 (*.tif)"};
constexpr int32_t kScanSaveCodes[] = {kSaveTiffNone, kSaveTiffGroup4};
constexpr int kGroup4Filter = 1;

// Grey scans unless setting 216 asks for black and white (any other value stands for grey).
int ScanGrey(const CQuillora4App& app) {
    return app.GetSettingInt(kSettingScanBits) == 1 ? 0 : 1;
}

// The text with its "%d" replaced by the number.
std::string FormatNumber(std::string text, int number) {
    const size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(number));
    return text;
}

// Brings a scanned page to the slots' normal form (a 1-bit page whose set bits are the paper): a grey page
// is thresholded at its own level, a 1-bit page turned when its ink is the majority.
bool NormaliseScannedPage(PageImage** slot) {
    if (!SlotHasImage(slot))
        return false;
    if (GetImageBitCount(*slot) != 1)
        return ThresholdImageInSlot(slot, ComputeThreshold(*slot)) == 0 && GetImageBitCount(*slot) == 1;
    NormaliseBilevelSlot(slot, nullptr);
    return true;
}

// Owns the copies of the pages as a file holds them: 1-bit, ink as set bits.
class CFilePages {
public:
    ~CFilePages() {
        for (PageImage* page : m_pages)
            FreeImage(page);
    }
    // A copy of the page in file form; false when it cannot be made.
    bool Add(const PageImage* page) {
        PageImage* copy = NewImage();
        if (copy == nullptr)
            return false;
        if (CopyImage(copy, page) != 0) {
            FreeImage(copy);
            return false;
        }
        // The dpi accessors of the copy round the resolution; the file gets the page's own.
        SetXPelsPerMeter(copy, page->header->biXPelsPerMeter);
        SetYPelsPerMeter(copy, page->header->biYPelsPerMeter);
        m_pages.push_back(copy);
        PageImage** slot = &m_pages.back();
        return NormaliseScannedPage(slot) && InvertImageInSlot(slot) == 0;
    }
    const PageImage* const* Data() const { return m_pages.data(); }
    int32_t Count() const { return int32_t(m_pages.size()); }

private:
    std::vector<PageImage*> m_pages;
};

} // namespace

void CQuillora4App::ProbeScanner() {
    // The layer's messages and dialogs come through the Qt host; the library is only initialised here, no
    // device is looked for (that can take seconds).
    InstallScanHost();
    if (IsTwainInstalled() != 0)
        SetModeFlag(ModeScannerPresent);
}

void CQuillora4App::AddScanCommands() {
    auto needsScanner = [this](CCmdUI& ui) {
        if (!TestModeFlag(ModeScannerPresent))
            ui.Disable("The scanner library (SANE) could not be started");
    };
    CCmdTarget::AddCommand(
        Command::Acquire, [this] { OnAcquire(); }, needsScanner);
    CCmdTarget::AddCommand(
        Command::SelectScanner, [this] { SelectScannerCommand(m_mainFrame); }, needsScanner);
    // Which dialog Acquire scans with: the program's Scan dialog, or the device's own options.
    CCmdTarget::AddCommand(
        Command::ScanWithOwnDialog,
        [this] {
            SetSettingDword(kSettingScanFlags, GetSettingDword(kSettingScanFlags) & ~kScanWithDeviceDialog);
        },
        [this](CCmdUI& ui) {
            ui.SetCheck((GetSettingDword(kSettingScanFlags) & kScanWithDeviceDialog) == 0);
        });
    CCmdTarget::AddCommand(
        Command::ScanWithDeviceDialog,
        [this] {
            SetSettingDword(kSettingScanFlags, GetSettingDword(kSettingScanFlags) | kScanWithDeviceDialog);
        },
        [this](CCmdUI& ui) {
            ui.SetCheck((GetSettingDword(kSettingScanFlags) & kScanWithDeviceDialog) != 0);
        });
}

void CQuillora4App::OnAcquire() {
    if (GetSettingBool(kSettingSelectBeforeAcquire)) {
        SelectScannerCommand(m_mainFrame);
        SetSettingBool(kSettingSelectBeforeAcquire, false);
    }
    if ((GetSettingDword(kSettingScanFlags) & kScanWithDeviceDialog) != 0) {
        QuickScan();
        return;
    }
    CScanDlg dialog(m_mainFrame);
    if (dialog.DoModal() != 1) {
        CRecognitionDlg::SetPreloadedImagePath(std::string());
        return;
    }
    // The Scan dialog scans further pages itself, so its pages are saved or opened; no next page is offered.
    ChooseForScannedPages(dialog.GetPages(), false);
}

void CQuillora4App::QuickScan() {
    CScanPages pages;
    for (;;) {
        // One page with the device's own options into the next free slot.
        const int index = pages.NextFreeIndex();
        const bool scanned = index >= 0 &&
                             AcquireToSlot(m_mainFrame, 1, &pages.Slot(index), ScanGrey(*this), 0) == 0 &&
                             pages.Page(index) != nullptr;
        if (!scanned) {
            if (IsTwainCancelled() == 0)
                ReportScannerNotReady(m_mainFrame, MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk);
            // Pages scanned before are not thrown away unasked: the user still chooses what becomes of them.
            if (pages.Count() == 0 || ChooseForScannedPages(pages, true) != kAnswerNextPage)
                return;
            continue;
        }
        if (!CheckQuickScanPage(pages.Slot(index))) {
            FreeSlot(&pages.Slot(index)); // Reset: the same page is scanned again
            continue;
        }
        if (ChooseForScannedPages(pages, true) != kAnswerNextPage)
            return;
    }
}

bool CQuillora4App::CheckQuickScanPage(PageImage** slot) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    NormaliseScannedPage(slot);
    const int resolution = NormaliseSlotDpi(slot).first;
    int spacing = 0;
    EstimateSkewAndSpacing(slot, 1, &spacing, resolution);
    QApplication::restoreOverrideCursor();
    // A page without a resolution gives nothing to scale from.
    const int advised = resolution > 0 ? AdviseQuickScanResolution(resolution, spacing) : kNoScanAdvice;
    if (advised == kNoScanAdvice)
        return true;
    CCheckedMessageBox box(m_mainFrame);
    const std::string text = FormatNumber(LoadString(kStringScanAdvice), advised);
    return box.ShowChoiceIds(kStringImproperResolution, text, kStringReset, kStringIgnore) !=
           MessageBoxResult::Yes;
}

int CQuillora4App::ChooseForScannedPages(CScanPages& pages, bool offerNextPage) {
    // Without pages there is nothing to choose for.
    if (pages.Count() == 0)
        return 2;
    for (;;) {
        int answer = 2;
        if (offerNextPage) {
            CPostScanUIDlg dialog(m_mainFrame);
            dialog.SetButtonEnabled(kAnswerNextPage, pages.NextFreeIndex() >= 0);
            answer = dialog.DoModal();
        } else {
            CPostScanDlg dialog(m_mainFrame);
            answer = dialog.DoModal();
        }
        if (answer == kAnswerSave) {
            // A save that was cancelled or failed leaves the pages held; the choice is asked again.
            if (SaveScannedPages(pages, true) != ScanSaveDone)
                continue;
            return answer;
        }
        if (answer == kAnswerOpen) {
            OpenScannedPagesInImageEditor(pages);
            return answer;
        }
        if (answer == kAnswerNextPage && offerNextPage)
            return answer;
        pages.FreeAll();
        return 2;
    }
}

std::string CQuillora4App::AskScanSavePath(int& filter) {
    SUiQuestion question;
    question.kind = SUiQuestion::SaveFileChooser;
    question.path = GetSettingString(kSettingImageFolder);
    question.filter = kGroup4Filter;
    for (const char* text : kScanSaveFilters)
        question.filters.emplace_back(text);
    std::string chosen;
    filter = kGroup4Filter;
    RunDialogRequest([&] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            const SUiAnswer answer = answerer->Answer(question);
            if (answer.button == MessageBoxResult::Ok) {
                chosen = answer.path;
                filter = answer.filter;
            }
            return 0;
        }
        QFileDialog dialog(m_mainFrame, QString(), QString::fromStdString(question.path));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without an extension gets the one the file is saved with before the dialog asks
        // whether to replace an existing file.
        dialog.setDefaultSuffix("TIF");
        QStringList filters;
        for (const std::string& text : question.filters)
            filters.push_back(QString::fromStdString(text));
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters[kGroup4Filter]);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return 0;
        chosen = dialog.selectedFiles().front().toStdString();
        filter = int(filters.indexOf(dialog.selectedNameFilter()));
        return 0;
    });
    if (filter < 0 || filter >= int(std::size(kScanSaveCodes)))
        filter = kGroup4Filter;
    return chosen;
}

CQuillora4App::EScanSave CQuillora4App::SaveScannedPages(CScanPages& pages, bool recognise) {
    const int count = pages.Count();
    if (count == 0)
        return ScanSaveCancelled;
    int filter = kGroup4Filter;
    fs::path path = AskScanSavePath(filter);
    if (path.empty())
        return ScanSaveCancelled;
    if (path.has_parent_path())
        SetSettingString(kSettingImageFolder, path.parent_path().string());
    path.replace_extension(".TIF");

    // Every page as the file holds it, written to a temporary file that replaces the target only when all
    // pages were written. Any failure keeps the pages in their slots.
    CFilePages filePages;
    bool prepared = true;
    for (int i = 0; i < count && prepared; ++i)
        prepared = filePages.Add(pages.Page(i));
    if (!prepared || SaveImageArray(path, filePages.Data(), filePages.Count(), kScanSaveCodes[filter]) != 0) {
        MessageBoxText(LoadString(kStringPagesNotSaved, path.string()), "",
                       MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return ScanSaveFailed;
    }
    pages.FreeAll();

    m_recentFiles.Add(path.string());
    m_recentFiles.Save(GetProfileStore());
    CRecognitionDlg::SetPreloadedImagePath(path.string());
    if (recognise)
        OnRecognize();
    return ScanSaveDone;
}

CDocument* CQuillora4App::OpenScannedPagesInImageEditor(CScanPages& pages) {
    const int count = pages.Count();
    CMultiDocTemplate* imageTemplate = GetTemplate(ImageTemplate);
    if (count == 0 || imageTemplate == nullptr)
        return nullptr;
    auto* document = dynamic_cast<CImageDoc*>(imageTemplate->OpenDocumentFile(std::string(), true));
    if (document == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        PageImage* page = pages.Take(i);
        if (!document->AddPage(page))
            FreeImage(page); // more pages than the document holds
    }
    // The pages take the document's form (ink as set bits) and their display bitmaps.
    document->RefreshPagesThroughBitmaps();
    document->SetCurrentPage(0);
    document->UpdateAllViews(nullptr);
    document->SetModifiedFlag(true);
    if (m_mainFrame != nullptr)
        m_mainFrame->SwitchDockLayout(3, false);
    document->UpdateAllViews(nullptr);
    return document;
}
