#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "platform/LogFont.h"

class QCheckBox;
class QFont;
class QLabel;
class QLineEdit;

// What the score header dialog edits: the title and the composer with their boxes, fonts and colours, and
// the part name. The part name's box is kept (1) but never shown.
struct SFirstPageValues {
    std::string title;
    std::string composer;
    std::string partName;
    bool showTitle = false;
    bool showComposer = false;
    bool showPartName = true;
    tagLogFont titleFont;
    tagLogFont composerFont;
    uint32_t titleColour = 0; // red in the low byte, then green, then blue
    uint32_t composerColour = 0;
};

// The header dialog without a window: typing ticks the box of an edit at its first character, the font
// dialog's answer replaces a font and its colour.
class CFirstPageDlgModel {
public:
    enum EField { FieldTitle, FieldComposer, FieldPartName, kFieldCount };

    explicit CFirstPageDlgModel(const SFirstPageValues& values) : m_values(values) {}

    // The edit's text as the user leaves it after a key: when it then holds exactly one character, the box
    // of the edit is ticked (a box is never cleared by typing).
    void Type(EField field, const std::string& text);
    const std::string& GetText(EField field) const;
    bool GetShow(EField field) const;
    void SetShow(EField field, bool on);
    // The font dialog's answer for the title or the composer: the font and the colour it chose.
    void TakeFont(EField field, const tagLogFont& font, uint32_t colour);
    const SFirstPageValues& GetValues() const { return m_values; }

    // The font sizes the font dialog shows: a style's height is in pixels of a 96-dpi screen, negative for
    // the character height.
    static double PointSizeOfHeight(int32_t height);
    static int32_t HeightOfPointSize(double points);
    // "Times New Roman, 24 pt, bold".
    static std::string Describe(const tagLogFont& font);

private:
    SFirstPageValues m_values;
};

// The font dialog with a colour: the platform's font chooser for face, size, weight, slant, underline and
// strike-out, and a colour list beside it. The font is exchanged as the stored 60-byte font record.
//
// A scripted answerer is asked with the caption "Font" and the face as its text; each path is an action:
// "Font=<face>", "Size=<points>", "Bold=1|0", "Italic=1|0", "Underline=1|0", "Strikeout=1|0" or
// "Color=<colour name>" (a name of the colour list). Its button 1 is OK.
class CFontColourDlg : public QDialog {
    Q_OBJECT
public:
    // The sixteen colours of the list, by name.
    struct SNamedColour {
        const char* name;
        uint32_t colour;
    };
    static const std::array<SNamedColour, 16> kColours;
    // The platform's font dialog template.
    static constexpr int32_t kTemplateId = 1543;

    CFontColourDlg(const tagLogFont& font, uint32_t colour, QWidget* parent = nullptr);
    ~CFontColourDlg() override;
    bool DoModal();
    const tagLogFont& GetFont() const { return m_font; }
    uint32_t GetColour() const { return m_colour; }

    static QFont ToQFont(const tagLogFont& font);
    // The font's face, size and effects over the base record (its other fields kept).
    static tagLogFont FromQFont(const QFont& font, const tagLogFont& base);

private:
    // The chosen font's changes against what the chooser first showed, and the chosen colour.
    void TakeChoice(const QFont& chosen);

    tagLogFont m_font;
    // The stored font as the chooser showed it at the start.
    tagLogFont m_shown;
    uint32_t m_colour;
    class QFontDialog* m_chooser = nullptr;
    class QComboBox* m_colours = nullptr;
};

// Runs the font dialog on the font and colour; true on OK (they then hold the choice).
bool RunFontColourDialog(tagLogFont& font, uint32_t& colour);

// The modal score header dialog (template 170, "Header") over CFirstPageDlgModel.
//
// A scripted answerer is asked with the caption "Header" and the edits' labels as its rows. Each path is an
// action, in order: "Title=<text>", "Composer=<text>" or "Part Name=<text>" types the text key by key (so
// the first character ticks the edit's box); "Show title=1|0" and "Show composer=1|0" set the boxes; "Title
// font" and "Composer font" click "Set Font..." (the font dialog then asks its own question). Its button 1
// is OK.
class CFirstPageDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 170;

    explicit CFirstPageDlg(const SFirstPageValues& values, QWidget* parent = nullptr);
    ~CFirstPageDlg() override;
    bool DoModal();
    const SFirstPageValues& GetValues() const { return m_model.GetValues(); }
    CFirstPageDlgModel& GetModel() { return m_model; }

private:
    void BuildControls();
    void ShowModel();
    // "Set Font..." of the title or the composer.
    void ChooseFont(CFirstPageDlgModel::EField field);

    CFirstPageDlgModel m_model;
    bool m_showing = false;
    std::array<QLineEdit*, CFirstPageDlgModel::kFieldCount> m_edits{};
    std::array<QCheckBox*, CFirstPageDlgModel::kFieldCount> m_checks{};
    std::array<QLabel*, 2> m_samples{};
};

// Runs the header dialog on the values; true on OK (they then hold the user's).
bool RunFirstPageDialog(SFirstPageValues& values);
