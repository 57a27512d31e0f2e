/*
 * Turns a PDF into a TIFF file with a modal question before and a wait window during the work.
 * ConvertPdfToTiff drives both dialogs: if the output exists, the question decides between
 * cancelling, reusing the file and rendering again, and the rendering itself runs synchronously in
 * RenderPdfToTiff. A process-wide answerer can stand in for the user, so the question can run
 * without being shown.
 */
#include "ui/image/PdfToTiffDlg.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "image/PdfPages.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

namespace {

// A function-local static is built on first use, so the hook can be set at any point of start-up.
// SetAnswerer and Run reach the same object through the returned reference.
CPdfToTiffFileExistDlg::Answerer& AnswererHook() {
    static CPdfToTiffFileExistDlg::Answerer answerer;
    return answerer;
}

} // namespace

CPdfToTiffFileExistDlg::CPdfToTiffFileExistDlg(const std::string& outputPath, QWidget* parent)
    : QDialog(parent), m_outputPath(outputPath) {
    setWindowTitle("PDF to Tiff conversion");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("File already exists: " + QString::fromStdString(outputPath), this));
    layout->addWidget(new QLabel("It seems to be previously converted version of this pdf.", this));
    m_choices = new QButtonGroup(this);
    auto* again = new QRadioButton("Delete this file and convert PDF again.", this);
    auto* reuse = new QRadioButton("Don't convert PDF, just use this file.", this);
    // The button ids are the choice values GetChoice returns. The group is exclusive, so checking
    // one button unchecks the other.
    m_choices->addButton(again, 0);
    m_choices->addButton(reuse, 1);
    again->setChecked(true);
    layout->addWidget(again);
    layout->addWidget(reuse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int CPdfToTiffFileExistDlg::GetChoice() const {
    // Anything but id 1 counts as converting again, including the -1 Qt reports when no button is
    // checked.
    return m_choices->checkedId() == 1 ? 1 : 0;
}

void CPdfToTiffFileExistDlg::SetChoice(int choice) {
    // Values other than 1 select choice 0, matching GetChoice.
    if (QAbstractButton* button = m_choices->button(choice == 1 ? 1 : 0))
        button->setChecked(true);
}

void CPdfToTiffFileExistDlg::SetAnswerer(Answerer answerer) {
    AnswererHook() = std::move(answerer);
}

int CPdfToTiffFileExistDlg::Run() {
    // An empty std::function tests false, so without an answerer the dialog runs modally.
    if (AnswererHook())
        return AnswererHook()(*this);
    return exec();
}

CPDFtoTIFFDlg::CPDFtoTIFFDlg(const std::string& pdfPath, const std::string& outputPath, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("PDF to Tiff conversion");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Quillora is converting to TIFF the PDF file: ", this));
    layout->addWidget(new QLabel(QString::fromStdString(pdfPath), this));
    layout->addWidget(new QLabel("Converted file will be saved as  ", this));
    layout->addWidget(new QLabel(QString::fromStdString(outputPath), this));
    layout->addWidget(new QLabel("Please wait...", this));
}

bool ConvertPdfToTiff(const std::filesystem::path& pdfPath, const std::filesystem::path& outputPath) {
    if (FileExistsForReading(outputPath)) {
        CPdfToTiffFileExistDlg question(outputPath.string());
        if (question.Run() != QDialog::Accepted)
            return false;
        // The existing TIFF is accepted as it is; true tells the caller to open it, and the PDF is
        // not read.
        if (question.GetChoice() == 1)
            return true;
        // Converting again: the old file is replaced only once the new one is complete.
    }
    bool converted = false;
    {
        // The block bounds the wait window's life: it is gone before the failure message appears.
        // It is opened with show, not exec, because exec would not return to start the conversion.
        CPDFtoTIFFDlg progress(pdfPath.string(), outputPath.string());
        progress.show();
        QCoreApplication::processEvents(); // paint it once before the blocking conversion
        converted = RenderPdfToTiff(pdfPath, outputPath);
    }
    if (!converted) {
        MessageBoxText(LoadString(63044), "", MessageBoxStyle::Ok | MessageBoxStyle::IconHand);
        return false;
    }
    return true;
}
