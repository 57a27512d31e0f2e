/*
 * Edits a score's title, composer and part name, and the font and colour of the first two, in one
 * dialog that opens a second one for fonts. The caller's values are copied into a model; handlers
 * and scripted actions change that model, and ShowModel copies it back to the controls. Choosing a
 * font runs the font dialog on copies and hands them to the model on OK. Each DoModal serves
 * either a scripted answerer or a user, and the run functions write to the caller's variables
 * after an OK but not after a cancel.
 */
#include "ui/dialogs/FirstPageDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/UiRequests.h"
#include "platform/qt/QtTextMeasurer.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/FormatScoreDlg.h"

namespace {

constexpr const char* kCaption = "Header";
constexpr const char* kFontCaption = "Font";
// A style's height counts pixels of a screen of this many dots per inch.
constexpr double kScreenDpi = 96.0;
constexpr int32_t kBoldWeight = 700;

using Model = CFirstPageDlgModel;

// The edits' labels and ids, and their boxes' texts, ids and scripted names, in EField order.
struct SFieldRow {
    const char* label;
    const char* editId;
    const char* boxText;
    const char* boxId;
    const char* boxName;
};
// The row number is cast to EField, so the rows must keep the enum's order. The part name's empty
// boxName means that no scripted action can reach its box.
constexpr SFieldRow kFields[Model::kFieldCount] = {{"Title", "1152", "&Title", "1040", "Show title"},
                                                   {"Composer", "1153", "&Composer", "1041", "Show composer"},
                                                   {"Part Name", "1154", "&Part name", "1042", ""}};
constexpr const char* kFontButtons[2] = {"Title font", "Composer font"};
constexpr const char* kFontButtonIds[2] = {"2012", "2016"};

// The number of characters of a UTF-8 text (bytes that do not continue a character).
size_t CountCharacters(const std::string& text) {
    // A UTF-8 continuation byte has the bits 10 at its top, so masking with 0xC0 gives 0x80 and
    // the byte is not counted. "é" is the bytes C3 A9: C3 counts, A9 does not, and the result is
    // 1.
    return size_t(
        std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

QColor ToQColor(uint32_t colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

} // namespace

// ---- The model

void CFirstPageDlgModel::Type(EField field, const std::string& text) {
    switch (field) {
    case FieldTitle:
        m_values.title = text;
        break;
    case FieldComposer:
        m_values.composer = text;
        break;
    case FieldPartName:
        m_values.partName = text;
        break;
    default:
        return;
    }
    // The test looks at the new text alone, not at what was there before. Cutting "Ab" down to "A"
    // ticks the box too, while pasting "Suite" in one go counts five characters and leaves the box
    // as it was.
    if (CountCharacters(text) == 1)
        SetShow(field, true);
}

const std::string& CFirstPageDlgModel::GetText(EField field) const {
    switch (field) {
    case FieldComposer:
        return m_values.composer;
    case FieldPartName:
        return m_values.partName;
    default:
        return m_values.title;
    }
}

bool CFirstPageDlgModel::GetShow(EField field) const {
    switch (field) {
    case FieldTitle:
        return m_values.showTitle;
    case FieldComposer:
        return m_values.showComposer;
    case FieldPartName:
        return m_values.showPartName;
    default:
        return false;
    }
}

void CFirstPageDlgModel::SetShow(EField field, bool on) {
    switch (field) {
    case FieldTitle:
        m_values.showTitle = on;
        break;
    case FieldComposer:
        m_values.showComposer = on;
        break;
    case FieldPartName:
        m_values.showPartName = on;
        break;
    default:
        break;
    }
}

void CFirstPageDlgModel::TakeFont(EField field, const tagLogFont& font, uint32_t colour) {
    if (field == FieldTitle) {
        m_values.titleFont = font;
        m_values.titleColour = colour;
    } else if (field == FieldComposer) {
        m_values.composerFont = font;
        m_values.composerColour = colour;
    }
}

// Turns pixels into points at 72 points to the inch, rounded to a tenth and at least 1. A height
// of -32 gives 32 * 72 / 96 = 24; -13 gives 9.75, shown as 9.8. The sign is dropped, and
// converting to double first keeps abs from overflowing on the smallest int32_t.
double CFirstPageDlgModel::PointSizeOfHeight(int32_t height) {
    const double pixels = std::abs(double(height));
    return std::max(1.0, std::round(pixels * 72.0 / kScreenDpi * 10.0) / 10.0);
}

int32_t CFirstPageDlgModel::HeightOfPointSize(double points) {
    return -int32_t(std::lround(std::clamp(points, 1.0, 1000.0) * kScreenDpi / 72.0));
}

std::string CFirstPageDlgModel::Describe(const tagLogFont& font) {
    char size[32];
    // to_chars writes the shortest text, "24" and not "24.0", and does not depend on the locale.
    // It adds no terminating zero, so the end pointer sets the string's length.
    const auto written = std::to_chars(size, size + sizeof size, PointSizeOfHeight(font.height));
    std::string text = font.GetFaceName() + ", " + std::string(size, written.ptr) + " pt";
    if (font.weight >= kBoldWeight)
        text += ", bold";
    if (font.italic != 0)
        text += ", italic";
    return text;
}

// ---- The font dialog with a colour

const std::array<CFontColourDlg::SNamedColour, 16> CFontColourDlg::kColours = {{{"Black", 0x000000},
                                                                                {"Maroon", 0x000080},
                                                                                {"Green", 0x008000},
                                                                                {"Olive", 0x008080},
                                                                                {"Navy", 0x800000},
                                                                                {"Purple", 0x800080},
                                                                                {"Teal", 0x808000},
                                                                                {"Gray", 0x808080},
                                                                                {"Silver", 0xC0C0C0},
                                                                                {"Red", 0x0000FF},
                                                                                {"Lime", 0x00FF00},
                                                                                {"Yellow", 0x00FFFF},
                                                                                {"Blue", 0xFF0000},
                                                                                {"Fuchsia", 0xFF00FF},
                                                                                {"Aqua", 0xFFFF00},
                                                                                {"White", 0xFFFFFF}}};

QFont CFontColourDlg::ToQFont(const tagLogFont& font) {
    // The family the score painter draws the face with, so the chooser starts on what the score shows.
    QFont result(CQtTextMeasurer::MakeQFont(font).family());
    result.setPointSizeF(CFirstPageDlgModel::PointSizeOfHeight(font.height));
    if (font.weight > 0)
        result.setWeight(QFont::Weight(std::clamp<int32_t>(font.weight, 1, 1000)));
    result.setItalic(font.italic != 0);
    result.setUnderline(font.underline != 0);
    result.setStrikeOut(font.strikeOut != 0);
    return result;
}

tagLogFont CFontColourDlg::FromQFont(const QFont& font, const tagLogFont& base) {
    tagLogFont result = base;
    result.SetFaceName(font.family().toStdString());
    // Qt reports -1 as the point size of a font that was set in pixels; the base height is then
    // kept.
    if (font.pointSizeF() > 0)
        result.height = CFirstPageDlgModel::HeightOfPointSize(font.pointSizeF());
    result.weight = int32_t(font.weight());
    result.italic = font.italic() ? 1 : 0;
    result.underline = font.underline() ? 1 : 0;
    result.strikeOut = font.strikeOut() ? 1 : 0;
    return result;
}

CFontColourDlg::CFontColourDlg(const tagLogFont& font, uint32_t colour, QWidget* parent)
    : QDialog(parent), m_font(font), m_colour(colour) {
    setWindowTitle(QString::fromUtf8(kFontCaption));
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    // The platform's chooser, shown inside this dialog without buttons of its own.
    m_chooser = new QFontDialog(ToQFont(font), this);
    m_chooser->setOption(QFontDialog::NoButtons);
    m_chooser->setOption(QFontDialog::ScalableFonts);
    // QFontDialog is a window by default even when it has a parent. Qt::Widget turns it into an
    // ordinary child that the layout can place.
    m_chooser->setWindowFlags(Qt::Widget);
    // Reads the font back from the chooser instead of using the stored one, because TakeChoice
    // must compare like with like: both sides have then gone through the same substitution and
    // rounding.
    m_shown = FromQFont(m_chooser->currentFont(), font);
    layout->addWidget(m_chooser);
    auto* colourRow = new QHBoxLayout;
    auto* colourLabel = new QLabel("&Color:", this);
    m_colours = new QComboBox(this);
    m_colours->setObjectName("1139");
    int current = 0;
    for (size_t i = 0; i < kColours.size(); ++i) {
        QPixmap swatch(14, 14);
        swatch.fill(ToQColor(kColours[i].colour));
        m_colours->addItem(QIcon(swatch), kColours[i].name);
        if (kColours[i].colour == colour)
            current = int(i);
    }
    // A colour outside the list is kept until another is chosen.
    if (std::none_of(kColours.begin(), kColours.end(),
                     [colour](const SNamedColour& named) { return named.colour == colour; })) {
        QPixmap swatch(14, 14);
        swatch.fill(ToQColor(colour));
        m_colours->addItem(QIcon(swatch), "Custom");
        // This item has index 16, one past the end of kColours, and TakeChoice leaves the colour
        // alone for such an index.
        current = m_colours->count() - 1;
    }
    m_colours->setCurrentIndex(current);
    colourLabel->setBuddy(m_colours);
    colourRow->addWidget(colourLabel);
    colourRow->addWidget(m_colours);
    colourRow->addStretch(1);
    layout->addLayout(colourRow);
    layout->addWidget(CreateOkCancelButtons(*this));
}

CFontColourDlg::~CFontColourDlg() = default;

void CFontColourDlg::TakeChoice(const QFont& chosenFont) {
    // The chooser shows a font the system lacks as a substitute: only what the user changed is taken, so a
    // face or style left alone keeps its stored value.
    const tagLogFont chosen = FromQFont(chosenFont, m_font);
    // Each test compares the choice with m_shown, not with m_font. A stored height of 32 that the
    // chooser shows as 24 pt reads back as -32; if the size is left alone, both sides are -32 and
    // the stored 32 survives with its sign.
    if (chosen.GetFaceName() != m_shown.GetFaceName())
        m_font.SetFaceName(chosen.GetFaceName());
    if (chosen.height != m_shown.height)
        m_font.height = chosen.height;
    if (chosen.weight != m_shown.weight)
        m_font.weight = chosen.weight;
    if (chosen.italic != m_shown.italic)
        m_font.italic = chosen.italic;
    if (chosen.underline != m_shown.underline)
        m_font.underline = chosen.underline;
    if (chosen.strikeOut != m_shown.strikeOut)
        m_font.strikeOut = chosen.strikeOut;
    // No selection gives -1 and the "Custom" item gives 16; both fail the test below, so m_colour
    // keeps its value.
    const int index = m_colours->currentIndex();
    if (index >= 0 && size_t(index) < kColours.size())
        m_colour = kColours[size_t(index)].colour;
}

bool CFontColourDlg::DoModal() {
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kFontCaption;
            question.text = m_font.GetFaceName();
            for (const SNamedColour& named : kColours)
                question.filters.emplace_back(named.name);
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            // Any button but OK leaves before the actions are read, so the stored font and colour
            // stay untouched.
            if (answer.button != 1)
                return 2;
            // Begins with the chooser's font, not the stored one, so that properties no action
            // names equal m_shown and TakeChoice passes them over.
            QFont font = m_chooser->currentFont();
            for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
                // A click or any value but "0" switches an effect on. A click does not toggle
                // here, unlike the boxes of the header dialog.
                const bool on = action.clicked || action.value != "0";
                if (action.label == "Font") {
                    font.setFamily(QString::fromStdString(action.value));
                } else if (action.label == "Size") {
                    if (const std::optional<double> size = CFormatScoreDlgModel::ParseReal(action.value))
                        font.setPointSizeF(std::clamp(*size, 1.0, 1000.0));
                } else if (action.label == "Bold") {
                    font.setWeight(on ? QFont::Bold : QFont::Normal);
                } else if (action.label == "Italic") {
                    font.setItalic(on);
                } else if (action.label == "Underline") {
                    font.setUnderline(on);
                } else if (action.label == "Strikeout") {
                    font.setStrikeOut(on);
                } else if (action.label == "Color") {
                    const int index = m_colours->findText(QString::fromStdString(action.value));
                    if (index >= 0)
                        m_colours->setCurrentIndex(index);
                }
            }
            // The chooser may round the size to one it offers; the scripted font is the one asked for.
            TakeChoice(font);
            return 1;
        }
        if (exec() != QDialog::Accepted)
            return 2;
        TakeChoice(m_chooser->currentFont());
        return 1;
    });
    return result == 1;
}

bool RunFontColourDialog(tagLogFont& font, uint32_t& colour) {
    CFontColourDlg dialog(font, colour);
    if (!dialog.DoModal())
        return false;
    font = dialog.GetFont();
    colour = dialog.GetColour();
    return true;
}

// ---- The header dialog

CFirstPageDlg::CFirstPageDlg(const SFirstPageValues& values, QWidget* parent)
    : QDialog(parent), m_model(values) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    // The controls must exist before ShowModel, which follows the pointers stored by
    // BuildControls.
    BuildControls();
    ShowModel();
}

CFirstPageDlg::~CFirstPageDlg() = default;

void CFirstPageDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int i = 0; i < Model::kFieldCount; ++i) {
        m_edits[size_t(i)] = new QLineEdit(this);
        m_edits[size_t(i)]->setObjectName(kFields[i].editId);
        m_edits[size_t(i)]->setMinimumWidth(260);
        m_checks[size_t(i)] = new QCheckBox(kFields[i].boxText, this);
        m_checks[size_t(i)]->setObjectName(kFields[i].boxId);
        // textEdited comes from the user's typing and not from setText, so the ShowModel call here
        // cannot lead back into this handler. ShowModel is needed because Type may have ticked the
        // box.
        connect(m_edits[size_t(i)], &QLineEdit::textEdited, this, [this, i](const QString& text) {
            m_model.Type(Model::EField(i), text.toStdString());
            ShowModel();
        });
        // Unlike textEdited, toggled also fires when ShowModel calls setChecked; m_showing keeps
        // such changes from being written back to the model.
        connect(m_checks[size_t(i)], &QCheckBox::toggled, this, [this, i](bool on) {
            if (!m_showing)
                m_model.SetShow(Model::EField(i), on);
        });
    }
    // Title and composer: box, edit, "Set Font..." and a line naming the font in its colour.
    for (int i = 0; i < 2; ++i) {
        // Each of the two fields takes two rows: the title rows 0 and 1, the composer rows 2 and
        // 3. That leaves row 4 for the part name.
        grid->addWidget(m_checks[size_t(i)], 2 * i, 0);
        grid->addWidget(m_edits[size_t(i)], 2 * i, 1);
        auto* font = new QPushButton("Set Font...", this);
        font->setObjectName(kFontButtonIds[i]);
        connect(font, &QPushButton::clicked, this, [this, i] { ChooseFont(Model::EField(i)); });
        grid->addWidget(font, 2 * i, 2);
        m_samples[size_t(i)] = new QLabel(this);
        grid->addWidget(m_samples[size_t(i)], 2 * i + 1, 1, 1, 2);
    }
    // The part name: its box is kept but never shown.
    auto* partLabel = new QLabel("&Part Name", this);
    partLabel->setBuddy(m_edits[Model::FieldPartName]);
    grid->addWidget(partLabel, 4, 0);
    grid->addWidget(m_edits[Model::FieldPartName], 4, 1);
    // The box is in no layout, but as a child of the dialog it would appear at its corner if not
    // hidden. It still exists so that the loops over kFieldCount find a box for each field.
    m_checks[Model::FieldPartName]->setVisible(false);
    layout->addLayout(grid);
    layout->addWidget(CreateOkCancelButtons(*this));
}

void CFirstPageDlg::ShowModel() {
    m_showing = true;
    for (int i = 0; i < Model::kFieldCount; ++i) {
        const Model::EField field = Model::EField(i);
        const QString text = QString::fromStdString(m_model.GetText(field));
        // setText moves the cursor to the end, so it is called just for a text that differs.
        // Otherwise a key typed in the middle of a title would throw the cursor to its end.
        if (m_edits[size_t(i)]->text() != text)
            m_edits[size_t(i)]->setText(text);
        m_checks[size_t(i)]->setChecked(m_model.GetShow(field));
    }
    const SFirstPageValues& values = m_model.GetValues();
    const std::pair<const tagLogFont*, uint32_t> fonts[2] = {{&values.titleFont, values.titleColour},
                                                             {&values.composerFont, values.composerColour}};
    for (int i = 0; i < 2; ++i) {
        QLabel* sample = m_samples[size_t(i)];
        sample->setText(QString::fromStdString(CFirstPageDlgModel::Describe(*fonts[i].first)));
        QPalette palette = sample->palette();
        palette.setColor(QPalette::WindowText, ToQColor(fonts[i].second));
        sample->setPalette(palette);
    }
    m_showing = false;
}

void CFirstPageDlg::ChooseFont(Model::EField field) {
    const SFirstPageValues& values = m_model.GetValues();
    // These are copies, so the font dialog cannot touch the model until TakeFont is called. A
    // field other than the title reads the composer's font; the callers pass just these two.
    tagLogFont font = field == Model::FieldTitle ? values.titleFont : values.composerFont;
    uint32_t colour = field == Model::FieldTitle ? values.titleColour : values.composerColour;
    // Cancel in the font dialog keeps the font and the colour.
    if (RunFontColourDialog(font, colour))
        m_model.TakeFont(field, font, colour);
    ShowModel();
}

bool CFirstPageDlg::DoModal() {
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            for (const SFieldRow& row : kFields)
                question.filters.emplace_back(row.label);
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            // The actions run in order and before the button is looked at. "Show title=0" before
            // "Title=Suite" ends with the box ticked, after it with the box clear.
            for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
                for (int i = 0; i < Model::kFieldCount; ++i) {
                    if (action.label == kFields[i].label) {
                        // Key by key, as a user types: every prefix that ends a character.
                        const std::string& text = action.value;
                        // Empties the text first, as a count of 0 ticks nothing. An action with an
                        // empty text ends here, since the loop does not run.
                        m_model.Type(Model::EField(i), "");
                        // For "Né", the bytes 4E C3 A9, end 1 types "N" and ticks the box; at end
                        // 2 the next byte A9 continues a character, so that prefix is passed over;
                        // end 3 types the whole text.
                        for (size_t end = 1; end <= text.size(); ++end)
                            if (end == text.size() || (uint8_t(text[end]) & 0xC0) != 0x80)
                                m_model.Type(Model::EField(i), text.substr(0, end));
                    } else if (action.label == kFields[i].boxName && *kFields[i].boxName != '\0') {
                        m_model.SetShow(Model::EField(i), action.clicked ? !m_model.GetShow(Model::EField(i))
                                                                         : action.value != "0");
                    }
                }
                for (int i = 0; i < 2; ++i)
                    if (action.label == kFontButtons[i])
                        ChooseFont(Model::EField(i));
            }
            ShowModel();
            // Cancel does not undo the actions in the model; it makes RunFirstPageDialog drop the
            // model with the dialog.
            return answer.button == 1 ? 1 : 2;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

bool RunFirstPageDialog(SFirstPageValues& values) {
    CFirstPageDlg dialog(values);
    if (!dialog.DoModal())
        return false;
    values = dialog.GetValues();
    return true;
}
