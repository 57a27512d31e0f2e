#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>

class CPreviewWnd;
class QButtonGroup;
class QLabel;
struct PageImage;

// The "Image Info" dialog: file name, page, type, folder, bits per pixel, and the page's size and resolution
// in pixels, inches or millimetres (program setting 193 keeps the unit), beside a preview of the page.
class CImageInfoDlg : public QDialog {
    Q_OBJECT
public:
    enum EUnit { kUnitPixel = 0, kUnitInch = 1, kUnitMillimetre = 2 };

    // The texts of the size and resolution fields and their unit labels.
    struct SValues {
        QString width, height, xResolution, yResolution;
        QString sizeUnit, resolutionUnit;
    };
    // The values for a page of width x height pixels at the given pixels per metre in one unit. A resolution
    // of 0 shows "–" for the sizes it would divide by.
    static SValues ComputeValues(int32_t width, int32_t height, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                                 int unit);

    explicit CImageInfoDlg(QWidget* parent = nullptr);

    // The page shown (not owned; set bits are ink) and the bit count to report (0: the page's own).
    void SetImage(const PageImage* image, int bitsPerPixel = 0);
    // Title, type and folder from the path; the page number as given (counted from 1).
    void SetFileInfo(const std::string& path, int page);

    const QString& GetTitle() const { return m_title; }
    const QString& GetType() const { return m_type; }
    const QString& GetFolder() const { return m_folder; }
    int GetPageNumber() const { return m_page; }
    int GetUnit() const;
    // Chooses a unit as its radio button would, and shows the values in it.
    void SetUnit(int unit);
    // The text a field shows: "title", "page", "type", "folder", "bits", "width", "height", "xres", "yres",
    // "widthUnit", "heightUnit", "xresUnit", "yresUnit".
    QString GetFieldText(const char* name) const;
    CPreviewWnd* GetPreview() const { return m_preview; }

    // Answers the dialog in place of the user (tests): sets the unit and returns Accepted or Rejected.
    using Answerer = std::function<int(CImageInfoDlg& dialog)>;
    static void SetAnswerer(Answerer answerer);
    // Fills the dialog (preview, unit from setting 193, values) and runs it; OK stores the unit.
    int Run();

    void accept() override;

private:
    void ShowValues();
    QLabel* Field(const char* name) const;

    CPreviewWnd* m_preview = nullptr;
    QString m_title;
    int m_page = 0;
    QString m_type;
    QString m_folder;
    const PageImage* m_image = nullptr;
    int m_bitsPerPixel = 0;
    QButtonGroup* m_units = nullptr;
};

// Shows the image information of page pageIndex (from 0) of an image file. Nothing for an empty path, a file
// that does not open or load, or a page it does not have.
void ShowImageFileInfo(const std::filesystem::path& path, int pageIndex);
