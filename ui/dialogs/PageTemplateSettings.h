#pragma once

#include <QDialog>
#include <QRectF>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "score/layout/PageTemplate.h"

class CPageTemplateSet;
class IPropertiesOwner;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// What the page margins dialog shows and does, without a window: one page template's paper kind,
// orientation, size, margins and name, each length as a text and a spin position in the display unit
// (inches or centimetres), and the margin lines dragged on the page thumbnail.
class CPageMarginsModel {
public:
    // The six lengths, in the order of their edits.
    enum ELength { Width, Height, Top, Bottom, Left, Right, LengthCount };
    // Which margin lines a page point touches; a corner combines one of left/right with one of top/bottom.
    enum EDragFlags : int32_t { DragBottom = 1, DragRight = 2, DragTop = 16, DragLeft = 32 };
    // The cursor the thumbnail shows over the margin lines.
    enum ECursor { CursorArrow, CursorVertical, CursorHorizontal, CursorDiagonalNwSe, CursorDiagonalNeSw };

    // The paper-kind and orientation lists, in combo order.
    static constexpr std::array<const char*, 4> kPaperTexts{{"Letter (8.5 \xC3\x97 11 in.)",
                                                             "A4 (210 \xC3\x97 297 mm)",
                                                             "Legal (8.5 \xC3\x97 14 in.)", "Custom"}};
    static constexpr std::array<const char*, 2> kOrientationTexts{{"Portrait", "Landscape"}};
    // Spin positions count tenths of the display unit.
    static constexpr int32_t kSizeMinInches = 40, kSizeMaxInches = 160;
    static constexpr int32_t kSizeMinCm = 100, kSizeMaxCm = 400;
    static constexpr int32_t kMarginMaxInches = 160, kMarginMaxCm = 400;
    static constexpr int32_t kUnitsPerInch = 9144;
    static constexpr int32_t kUnitsPerCm = 3600;

    explicit CPageMarginsModel(bool metric = false);

    // Takes the template and refreshes everything from it (texts, spin positions, combos, name, enabling).
    void Open(const CPageTemplate& pageTemplate);
    const CPageTemplate& GetTemplate() const { return m_template; }

    bool IsMetric() const { return m_metric; }
    int32_t GetUnit() const { return m_metric ? kUnitsPerCm : kUnitsPerInch; }
    // A length in page units as the edits show it ("%.1f" of the display unit).
    std::string FormatLength(int32_t units) const;
    int32_t GetSpinMin(ELength length) const;
    int32_t GetSpinMax(ELength length) const;

    const std::string& GetText(ELength length) const { return m_texts[length]; }
    int32_t GetSpinPosition(ELength length) const { return m_positions[length]; }
    int32_t GetLength(ELength length) const;
    // The combos' rows; -1 when the template's kind or orientation is not one of the list.
    int GetPaperIndex() const;
    int GetOrientationIndex() const;
    // Width and height can be changed only for custom paper.
    bool IsSizeEnabled() const { return m_template.paperKind == CPageTemplate::kPaperCustom; }
    const std::string& GetNameText() const { return m_name; }

    // Text typed into a length's edit: a number is taken (in the display unit, kept within the spin's range)
    // and moves the spin; other text is kept as typed and changes nothing until OK refuses it.
    void TypeText(ELength length, const std::string& text);
    // A spin button pressed: false, with nothing changed, when the new position would leave the range.
    bool Step(ELength length, int32_t delta);
    // A paper kind (0 Letter, 1 A4, 2 Legal, 3 Custom) or an orientation (0 portrait, 1 landscape) chosen.
    void ChoosePaper(int kind);
    void ChooseOrientation(int orientation);
    void SetNameText(const std::string& name) { m_name = name; }

    // The margin lines at a page point, with a tolerance of an eighth of the page width.
    int32_t HitTest(double x, double y) const;
    static ECursor CursorFor(int32_t flags);
    // The dragged margin lines moved to a page point (kept on the page); their texts and spins follow.
    void Drag(int32_t flags, double x, double y);

    // OK: every edit's text must be a number; the first that is not is returned (nothing taken). Otherwise
    // the lengths are read from the texts and the name text becomes the template's name.
    std::optional<ELength> Accept();

private:
    void SetLength(ELength length, int32_t units);
    // Writes a length's text and spin position from its field.
    void ShowLength(ELength length);
    void ShowAll();
    void ApplyOrientationRule();

    CPageTemplate m_template;
    bool m_metric = false;
    std::array<std::string, LengthCount> m_texts;
    std::array<int32_t, LengthCount> m_positions{};
    std::string m_name;
};

// Where the page lies in the thumbnail's client area: 0.95 of the larger scale at which the page fits,
// centred. Returns the scale (client pixels per page unit); 0 with an empty rectangle for an empty page.
double ComputePreviewPageRect(const QRectF& client, double pageWidth, double pageHeight, QRectF& pageRect);

// The page thumbnail: the page, its shadow and its four margin lines.
class CPagePreviewWnd : public QWidget {
    Q_OBJECT
public:
    explicit CPagePreviewWnd(QWidget* parent = nullptr);

    // Stores the page size, the margins and whether the background and shadow are drawn, and repaints.
    void SetPage(int32_t width, int32_t height, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 bool background);
    // The page rectangle inside the client area; returns the scale.
    double PageRect(const QRectF& client, QRectF& pageRect) const;
    // A client point in page units.
    QPointF ClientToPage(const QPointF& point) const;
    // The thumbnail as it is painted.
    QImage Render() const;

signals:
    // The mouse over the thumbnail, with the page point under it: moved (with or without the left button),
    // pressed and released.
    void MouseMoved(QPointF pagePoint, bool inside, bool leftButton);
    void MousePressed(QPointF pagePoint, bool inside);
    void MouseReleased(QPointF pagePoint, bool inside);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int32_t m_width = CPageTemplate::kDefaultWidth;
    int32_t m_height = CPageTemplate::kDefaultHeight;
    int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    bool m_background = true;
};

// The modal page margins dialog (template 131, "Page Margins") over CPageMarginsModel: the paper kind and
// orientation combos, the six length edits with their spins, the name and the thumbnail on which the
// margin lines are dragged. Lengths are shown in inches or centimetres by program setting 48.
//
// The caller puts the template in, runs the dialog and, after OK, takes the template (its name is the name
// text) back out.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption, the name text
// as its text and the control labels as its rows; each of the answer's paths is an action, in order:
// "Page Width=<text>", "Page Height=<text>", "Top=<text>", "Bottom=<text>", "Left=<text>", "Right=<text>",
// "Type of Page=<row text>", "Orientation=<row text>" or "Name=<text>". Its button 1 is OK.
class CPageTemplateSettings : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 131;

    explicit CPageTemplateSettings(QWidget* parent = nullptr,
                                   const IPropertiesOwner* programSettings = nullptr);
    ~CPageTemplateSettings() override;

    // Set before DoModal; the dialog shows it (its name, blanks trimmed, in the name edit).
    void SetTemplate(const CPageTemplate& pageTemplate);
    // After OK: the edited template, its name being the name text.
    const CPageTemplate& GetTemplate() const { return m_model.GetTemplate(); }
    const std::string& GetName() const { return m_model.GetNameText(); }
    // Shows the dialog modally on the user-interface thread; true on OK.
    bool DoModal();

    CPageMarginsModel& GetModel() { return m_model; }
    CPagePreviewWnd* GetPreview() const { return m_preview; }
    QLineEdit* GetEdit(CPageMarginsModel::ELength length) const { return m_edits[length]; }
    QComboBox* GetPaperCombo() const { return m_paper; }
    QComboBox* GetOrientationCombo() const { return m_orientation; }

    void accept() override;

private:
    void BuildControls();
    // Writes the model's texts, spins, combos and enabling into the controls and refreshes the thumbnail.
    void ShowModel();
    void ShowPreview();
    // The thumbnail's cursor for the margin lines under the mouse.
    void ShowCursor();
    // A spin button beside a length's edit.
    void StepLength(CPageMarginsModel::ELength length, int32_t delta);
    // OK's check: false (after the message, with the edit focused) when an edit holds no number.
    bool TakeValues();

    CPageMarginsModel m_model;
    // The dialog's own template set; it lives and dies with the dialog.
    std::unique_ptr<CPageTemplateSet> m_templateSet;
    std::array<QLineEdit*, CPageMarginsModel::LengthCount> m_edits{};
    // Each length's spin: its up and down buttons.
    std::array<std::pair<QToolButton*, QToolButton*>, CPageMarginsModel::LengthCount> m_spinButtons{};
    QComboBox* m_paper = nullptr;
    QComboBox* m_orientation = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    CPagePreviewWnd* m_preview = nullptr;
    // Bit 1 while the program writes a value text, bit 2 while it sets the combos.
    int32_t m_updating = 0;
    // The margin lines under the mouse, and whether a drag holds the mouse.
    int32_t m_dragFlags = 0;
    bool m_capturing = false;
};

// Runs the page margins dialog on the template; true on OK (the template then holds the user's values and
// name). The program settings give the display unit; without them lengths are in inches.
bool RunPageTemplateSettings(CPageTemplate& pageTemplate, const IPropertiesOwner* programSettings,
                             QWidget* parent = nullptr);
