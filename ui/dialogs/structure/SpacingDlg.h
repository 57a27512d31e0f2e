#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs/structure/ZudPrevNextDialog.h"

class COperationTransaction;
class QComboBox;
class QLineEdit;
class QToolButton;
class CSpinButtons;

// What the Spacing dialog shows and computes without a window: the length units of preference 48, the five
// values with their spin ranges and formats, the list rows, and the page-unit values a live preview applies.
class CSpacingDlgModel {
public:
    static constexpr int32_t kUnitsPreference = 48;
    enum EUnits : int32_t { Inches = 0, Centimetres = 1 };
    // The five value controls: the edited staff line's three distances, the system spacing and top offset.
    enum EValue : int { Top = 0, Bottom, LineDistance, SystemSpacing, TopOffset };
    static constexpr int kValueCount = 5;
    struct SSpin {
        int32_t editId;
        int32_t spinId;
        int32_t minimum;
        int32_t maximum;
        // Position = value x scale.
        double scale;
        const char* format;
    };
    static const SSpin& Spin(EValue value);
    struct SRow {
        int32_t number; // zero-based staff number
        std::string name;
        std::string abbreviation;
        int32_t above = 0, below = 0, lineSpacing = 0; // page units
    };

    explicit CSpacingDlgModel(int32_t units = Inches)
        : m_units(units == Centimetres ? Centimetres : Inches) {}
    int32_t GetUnits() const { return m_units; }
    // Page units shown in the dialog's units (millimetres for "cm", tenths of an inch for "inches"), and back
    // (truncated to whole page units).
    double ToDisplay(int32_t pageUnits) const;
    int32_t ToPageUnits(double display) const;
    // value x 10^decimals, + 0.5, truncated, / 10^decimals.
    static double Round(double value, int decimals);

    // The list row of a staff line: "n.\tname\tabbreviation\ttop\tbottom\tline".
    std::string RowText(const SRow& row) const;
    // The spin's position for a value (value x scale, rounded), clamped to the range.
    static int32_t PositionOf(EValue value, double shown);
    // One spin step: position + delta clamped to the range.
    static int32_t Step(EValue value, int32_t position, int32_t delta);
    // The text the spin writes into its edit for a position.
    static std::string FormatPosition(EValue value, int32_t position);
    static std::string FormatValue(EValue value, double shown);
    // A typed value: a number (white space around allowed), none for anything else.
    static std::optional<double> ParseValue(const std::string& text);
    // A text still being typed toward a number ("", "-", "."): no apply and no refusal.
    static bool IsIncompleteNumber(const std::string& text);

    // The shown values (display units), the edited staff line and the copy target (0 next systems, 1 all).
    std::array<double, kValueCount> values{10.0, 10.0, 10.0, 0.0, 0.0};
    int editedRow = -1;
    int copyTarget = 1;

    // The staff lines' distances a live preview applies, in page units: the edited row's from the three
    // edits, every other row's as they are.
    struct SDistances {
        int32_t above, below, lineSpacing;
        bool operator==(const SDistances&) const = default;
    };
    std::vector<SDistances> PlanDistances(const std::vector<SRow>& rows) const;
    int32_t SystemSpacingPageUnits() const { return ToPageUnits(values[SystemSpacing]); }
    int32_t TopOffsetPageUnits() const { return ToPageUnits(values[TopOffset]); }

private:
    int32_t m_units;
};

// The Spacing dialog (template 312, "Spacing"): the vertical spacing of the editor's current printed system,
// edited as a live preview inside one open undo group "Change spacing" (44114). Every change rolls the
// previous preview back and applies the new values; OK, navigation and Copy keep the group as one undo step
// and Cancel rolls it back.
//
// Scripted actions (besides the navigation buttons of the base): "Cell=<row>,<column>" clicks a list cell;
// "Top distance=<text>", "Bottom distance=<text>", "Line distance=<text>" type into the open cell editor;
// "System Spacing=<text>", "System Top offset=<text>" type into those edits; "Spin <id>=<delta>" steps a
// spin; "Copy settings to=<item>" chooses the copy target; "Copy" clicks Copy.
class CZudSpacingDlg : public CZudPrevNextDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 312;
    static constexpr uint32_t kLabelChangeSpacing = 44114;
    static constexpr int32_t kListId = 1120, kCopyTargetId = 1138, kCopyId = 1028;
    // The right edges of the list's columns, dialog units (the tab stops).
    static constexpr std::array<int, 6> kTabStops{15, 66, 94, 143, 200, 255};

    explicit CZudSpacingDlg(QWidget* parent = nullptr);
    ~CZudSpacingDlg() override;

    CSpacingDlgModel& GetModel() { return m_model; }
    CScrollListBox* GetList() const { return m_list; }
    QLineEdit* GetEdit(CSpacingDlgModel::EValue value) const { return m_edits[size_t(value)]; }
    CSpinButtons* GetSpin(CSpacingDlgModel::EValue value) const { return m_spins[size_t(value)]; }
    bool IsCellEditorShown() const;
    bool IsGroupOpen() const { return m_groupOpen; }

    // A click on a list cell (row and column), as the list reports it.
    void ClickCell(int row, int column);
    // Steps a spin by delta positions and writes its edit.
    void StepSpin(CSpacingDlgModel::EValue value, int32_t delta);
    // Copy (1028) with the chosen target.
    void OnCopy();

    std::string GetListItemText(int index) override;
    bool PrepareToLeave() override;
    bool ConfirmPendingChanges() override;
    void ReloadFromScore() override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnLButtonDown(const QPoint& point) override;
    std::vector<std::string> GetScriptRows() const override;
    void ActScripted(const SDialogAction& action) override;

private:
    void BuildControls();
    void FillList();
    void ShowValues();
    void SetSpinPositions();
    void OnEditChanged(CSpacingDlgModel::EValue value);
    // Reads the edits into the model; false (with the standard refusal for a non-number) when one is not a
    // number.
    bool ReadControls();
    void LiveApply(bool following);
    void CloseCellEditor();
    void OpenGroup();
    void CloseGroup();

    CSpacingDlgModel m_model;
    std::vector<CSpacingDlgModel::SRow> m_rows;
    CScrollListBox* m_list = nullptr;
    std::array<QLineEdit*, CSpacingDlgModel::kValueCount> m_edits{};
    std::array<CSpinButtons*, CSpacingDlgModel::kValueCount> m_spins{};
    // What the dialog itself last wrote into each edit: such a text stands for the exact value behind it.
    std::array<std::string, CSpacingDlgModel::kValueCount> m_written;
    std::array<double, CSpacingDlgModel::kValueCount> m_writtenValues{};
    QComboBox* m_copyTarget = nullptr;
    COperationTransaction* m_transaction = nullptr;
    bool m_initialised = false;
    bool m_loading = false;
    bool m_groupOpen = false;
};

// The up-down buttons beside an edit (the buddy): each press moves the position one step within the range
// and writes the formatted value into the buddy.
class CSpinButtons : public QWidget {
    Q_OBJECT
public:
    explicit CSpinButtons(QWidget* parent = nullptr);
    int32_t GetPosition() const { return m_position; }
    void SetPosition(int32_t position) { m_position = position; }

signals:
    void Stepped(int delta);

private:
    int32_t m_position = 0;
};
