#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>

class QButtonGroup;

// The question asked when the TIFF of a PDF already exists: convert again (choice 0) or use the file
// (choice 1).
class CPdfToTiffFileExistDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPdfToTiffFileExistDlg(const std::string& outputPath, QWidget* parent = nullptr);
    int GetChoice() const;
    void SetChoice(int choice);

    // Answers the dialog in place of the user (tests): sets the choice and returns Accepted or Rejected.
    using Answerer = std::function<int(CPdfToTiffFileExistDlg& dialog)>;
    static void SetAnswerer(Answerer answerer);
    // Runs the dialog, or lets the answerer answer it.
    int Run();

private:
    std::string m_outputPath;
    QButtonGroup* m_choices = nullptr;
};

// The window shown while a PDF is converted; it has no buttons.
class CPDFtoTIFFDlg : public QDialog {
    Q_OBJECT
public:
    CPDFtoTIFFDlg(const std::string& pdfPath, const std::string& outputPath, QWidget* parent = nullptr);
};

// Converts the PDF into the TIFF at outputPath, asking first whether an existing TIFF is to be used. True:
// the caller opens outputPath. False: the user cancelled, or the conversion failed and message 63044 was
// shown (no partial TIFF is left).
bool ConvertPdfToTiff(const std::filesystem::path& pdfPath, const std::filesystem::path& outputPath);
