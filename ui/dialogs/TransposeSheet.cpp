/*
 * Runs a two-tab transpose dialog as a view over two models, one for the kind and amount of
 * transposition, one for the range it applies to. Most handlers take the same path: copy the typed
 * numbers into the model, make one change there, then redraw the page from the model. A flag
 * raised during the redraw keeps it from being taken for user input. On OK the raw edit texts go
 * back to the models for checking, and a refusal keeps the sheet open. The same widgets can be
 * driven by scripted answers instead of a user.
 */
#include "ui/dialogs/TransposeSheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "platform/LogFont.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "platform/qt/QtTextMeasurer.h"
#include "score/layout/MusicFontCache.h"
#include "ui/dialogs/DialogValues.h"

namespace {

// String table ids of the words that ShowModel appends to the names of the major and minor key.
constexpr uint32_t kMajorSuffix = 24693, kMinorSuffix = 24692;
// The position in this table is the model's kind and also the button id, so the order must not
// change.
constexpr const char* kKindTexts[3] = {"&Clef", "&Key", "Change &Pitch"};
// The position is the model's range number and the button id, as with the kinds.
constexpr const char* kRangeTexts[3] = {"&Entire Score", "&Selected Area", "&Measure"};
// Scripts name these two edits by the same text without the ampersand. A new wording here needs
// the same change in RunAction's table and in DoModal's list of labels.
constexpr const char* kHalfStepsLabel = "No. of 1/2 &Steps";
constexpr const char* kOctavesLabel = "No. of &Octaves";
// Transpose Symbols: kept as remembered, never shown.
constexpr const char* kHiddenOption = "1043";
// Refused OKs of a script before the sheet gives up as cancelled.
constexpr int kMaxScriptedAnswers = 10;

// The small staff's geometry: lines 10 pixels apart, the top line 20 pixels above the centre; the music
// font's height.
constexpr int kLineGap = 10;
constexpr int kTopLineAboveCentre = 20;
constexpr int32_t kFontHeight = 62;
// The clef glyphs and the octave mark ("o" G clef, "p" F clef, "q" C clef, "." the small 8); sharps and
// flats of the key signature ("r", "t") and their spacing.
constexpr char kTrebleGlyph = 'o', kBassGlyph = 'p', kCClefGlyph = 'q', kOctaveGlyph = '.';
constexpr char kSharpGlyph = 'r', kFlatGlyph = 't';
constexpr int kSharpGap = 12, kFlatGap = 10;
// SYMBOL_CHARSET: the music font's codes are its own.
constexpr uint8_t kSymbolCharSet = 2;
// A clef's and an accidental's baseline below the top of the character cell they are placed by.
constexpr int kClefBaseline = 38, kAccidentalBaseline = 40;
// The octave mark drawn as a digit where the music font has no mark of its own.
constexpr int kOctaveDigitPixels = 13;

// Standard key-signature staff steps (0 the bottom line) of the treble, bass, alto, tenor and mezzo-soprano
// staves, sharps in the order F C G D A E B and flats in the order B E A D G C F.
constexpr int32_t kTrebleSharps[7] = {8, 5, 9, 6, 3, 7, 4}, kTrebleFlats[7] = {4, 7, 3, 6, 2, 5, 1};
// Each bass entry is the treble entry lowered by two steps, for example the first sharp at 6
// instead of 8. A step of -1 is the space just below the bottom line.
constexpr int32_t kBassSharps[7] = {6, 3, 7, 4, 1, 5, 2}, kBassFlats[7] = {2, 5, 1, 4, 0, 3, -1};
// The alto entries are the treble ones lowered by one step.
constexpr int32_t kAltoSharps[7] = {7, 4, 8, 5, 2, 6, 3}, kAltoFlats[7] = {3, 6, 2, 5, 1, 4, 0};
// The tenor flats are the treble ones raised by one step. So are the sharps, except the first and
// third, which would land on 9 and 10 and are written an octave, seven steps, lower at 2 and 3.
constexpr int32_t kTenorSharps[7] = {2, 6, 3, 7, 4, 8, 5}, kTenorFlats[7] = {5, 8, 4, 7, 3, 6, 2};
// The mezzo-soprano entries are the treble ones lowered by three steps, so the last flat reaches
// -2, below the staff.
constexpr int32_t kMezzoSharps[7] = {5, 2, 6, 3, 0, 4, 1}, kMezzoFlats[7] = {1, 4, 0, 3, -1, 2, -2};

// Gives the label a script uses for a button: "Change &Pitch" becomes "Change Pitch".
QString StripAmpersand(const QString& text) {
    QString plain = text;
    plain.remove('&');
    return plain;
}

// The cast to uint8_t keeps a code above 127 from turning negative where char is signed, which
// would put the character below the font's code base.
QChar MusicChar(char code) {
    return QChar(char16_t(kMusicFontCodeBase + uint8_t(code)));
}

// An edit with the up and down buttons of a spin control beside it.
QHBoxLayout* MakeSpinEdit(QWidget* parent, const char* editId, const char* spinId, QLineEdit*& edit,
                          QToolButton* (&spin)[2]) {
    edit = new QLineEdit(parent);
    edit->setObjectName(editId);
    // Eleven characters hold the longest 32-bit number, "-2147483648".
    edit->setMaxLength(11);
    edit->setFixedWidth(60);
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    for (int i = 0; i < 2; ++i) {
        // Index 0 is the up button and index 1 the down button. The tables that connect the
        // buttons to their steps rely on this order.
        spin[i] = new QToolButton(parent);
        spin[i]->setArrowType(i == 0 ? Qt::UpArrow : Qt::DownArrow);
        spin[i]->setObjectName(QString::fromUtf8(spinId) + (i == 0 ? "+" : "-"));
        row->addWidget(spin[i]);
    }
    row->addStretch();
    return row;
}

// The edit's number stepped by delta within low..high (a text that is no number starts from low).
void StepEdit(QLineEdit* edit, int32_t delta, int32_t low, int32_t high) {
    // The sum is made in 64 bits, so a typed number at the end of the 32-bit range cannot overflow
    // before the clamp. With limits -12..12, a blank edit steps up to -11 and down to -12, and a
    // typed 40 comes back to 12 on the first step. Just the text changes here; the model gets the
    // number at the next pull or on OK.
    const int64_t now = ParseDialogInteger(edit->text().toStdString()).value_or(low);
    edit->setText(QString::number(std::clamp<int64_t>(now + delta, low, high)));
}

// Shows the value unless the edit already holds it (as typed, blanks and all).
void SetText(QLineEdit* edit, int32_t value) {
    // A text that is no number compares unequal to every value, so it is replaced by the model's
    // number.
    if (ParseDialogInteger(edit->text().toStdString()) != value)
        edit->setText(QString::number(value));
}

// Calls take with the edit's number when it holds one.
template <class TTake> void PullNumber(const QLineEdit* edit, TTake take) {
    // A blank or unreadable text leaves the model's last number in place, so a half-typed edit
    // does no harm when another control is used.
    if (const std::optional<int32_t> number = ParseDialogInteger(edit->text().toStdString()))
        take(*number);
}

// The octave mark of an ottava clef: the music font's mark where it has one, else a small "8", centred
// above the clef glyph (kinds 6 and 8) or below it (kinds 7 and 9). x and baseline are the clef glyph's.
void DrawOctaveMark(QPainter& painter, const QFont& font, int x, int baseline, char clefGlyph, int32_t clef) {
    const QFontMetrics metrics(font);
    // The glyph's ink rectangle is moved to where the clef was drawn, so the mark is placed
    // against the visible shape and not against the character cell.
    const QRect ink = metrics.boundingRect(MusicChar(clefGlyph)).translated(x, baseline);
    const bool above = clef == 6 || clef == 8;
    QFont markFont = font;
    QString mark(MusicChar(kOctaveGlyph));
    // The fallback needs a font of its own, since the clef font's height would make the digit far
    // too large.
    if (!metrics.inFont(MusicChar(kOctaveGlyph))) {
        markFont = QFont();
        markFont.setPixelSize(kOctaveDigitPixels);
        mark = "8";
    }
    const QFontMetrics markMetrics(markFont);
    const QRect markInk = markMetrics.tightBoundingRect(mark);
    // Subtracting the mark's left bearing centres its ink and not its origin. With the clef's
    // centre at 20 and mark ink 8 wide starting at 1, the mark is drawn at 15 and its ink covers
    // 16 to 23.
    const int markX = ink.center().x() - markInk.width() / 2 - markInk.left();
    // Ink rectangles are measured from the baseline with y growing downward. Solving for the
    // baseline puts the mark's last row directly above the clef's first row, or its first row
    // directly below the clef's last.
    const int markBaseline = above ? ink.top() - 1 - markInk.bottom() : ink.bottom() + 1 - markInk.top();
    // The font is put back afterwards because the caller goes on to draw the accidentals with the
    // music font. The pen is the caller's, so the mark takes the clef's colour.
    painter.save();
    painter.setFont(markFont);
    painter.drawText(QPoint(markX, markBaseline), mark);
    painter.restore();
}

} // namespace

// ---- The small staff

CThumbKey::CThumbKey(QWidget* parent) : QWidget(parent) {
    setObjectName("1088");
    setMinimumSize(150, 110);
}

// Clef and key are forced into the model's limits before Render uses them. The kind is stored as
// given: Render just compares it, and a value matching none of the kinds draws clef and key both
// in grey. The repaint is queued, not done here.
void CThumbKey::SetValues(int32_t kind, int32_t clef, int32_t key) {
    m_kind = kind;
    m_clef = std::clamp(clef, CTransposeTypeModel::kMinClef, CTransposeTypeModel::kMaxClef);
    m_key = std::clamp(key, CTransposeTypeModel::kMinKey, CTransposeTypeModel::kMaxKey);
    update();
}

// Gives the staff step of the n-th accidental, counted from 0. Clefs 8 and 9 share the bass rows,
// and the clefs without a case of their own, 6 and 7 among them, use the treble rows. For clef 4
// with two sharps the steps are 7 and 4.
int32_t CThumbKey::KeySignatureStep(int32_t clef, bool sharps, int n) {
    // The tables have seven entries, so a larger n repeats the last one instead of reading past
    // the end.
    n = std::clamp(n, 0, 6);
    switch (clef) {
    case 2:
    case 8:
    case 9:
        return sharps ? kBassSharps[n] : kBassFlats[n];
    case 3:
        return sharps ? kMezzoSharps[n] : kMezzoFlats[n];
    case 4:
        return sharps ? kAltoSharps[n] : kAltoFlats[n];
    case 5:
        return sharps ? kTenorSharps[n] : kTenorFlats[n];
    default:
        return sharps ? kTrebleSharps[n] : kTrebleFlats[n];
    }
}

// Draws the whole preview into an image of the widget's current size, which paintEvent then copies
// to the screen. The part being chosen, clef or key, is drawn in the normal text colour and the
// other in the disabled one.
QImage CThumbKey::Render() const {
    // A side of 0 would give a null image, on which no painter can work, so each side is at least
    // 1.
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    const QPalette& colours = palette();
    // Neither a clef nor a key is chosen when transposing by pitch, so the preview is filled with
    // the button colour and left without a staff.
    if (m_kind == CTransposeTypeModel::KindPitch) {
        image.fill(colours.color(QPalette::Button));
        return image;
    }
    image.fill(colours.color(QPalette::Base));
    QPainter painter(&image);
    const QRect area = image.rect().adjusted(2, 2, -2, -2);
    // At a height of 110 this is 35, and the staff lines lie at 35, 45, 55, 65 and 75.
    const int top = image.height() / 2 - kTopLineAboveCentre;
    // Both colour groups are named explicitly, so the widget's own enabled or active state does
    // not change the drawing.
    const QColor text = colours.color(QPalette::Active, QPalette::WindowText);
    const QColor grey = colours.color(QPalette::Disabled, QPalette::WindowText);
    painter.setPen(text);
    for (int line = 0; line < 5; ++line)
        painter.drawLine(area.left(), top + line * kLineGap, area.right(), top + line * kLineGap);

    tagLogFont description;
    description.height = kFontHeight;
    description.charSet = kSymbolCharSet;
    std::copy_n(kMusicFontFace, sizeof kMusicFontFace, description.faceName.begin());
    const QFont font = CQtTextMeasurer::MakeQFont(description);
    painter.setFont(font);
    painter.setBackgroundMode(Qt::TransparentMode);
    // Positions name the top of a glyph's character cell. The program's music font puts a clef's baseline on
    // its line and an accidental's on its staff position: those lie 38 and 40 pixels below the cell's top.
    auto glyph = [&](int x, int y, char code, int baseline) {
        painter.drawText(QPoint(area.left() + x, y + baseline), QString(MusicChar(code)));
    };

    // The clef, with its octave mark.
    painter.setPen(m_kind == CTransposeTypeModel::KindClef ? text : grey);
    const int clefX = 2;
    char clefGlyph = kTrebleGlyph;
    // The offset plus the clef baseline of 38 gives the line the clef sits on. For the treble
    // clef, -8 + 38 = 30 below the top line, the second line from the bottom.
    int offset = -8;
    int keyX = 32;
    switch (m_clef) {
    case 2:
    case 8:
    case 9:
        clefGlyph = kBassGlyph;
        // -28 + 38 = 10, the second line from the top, where an F clef belongs.
        offset = -28;
        keyX = 38;
        break;
    case 3:
    case 4:
    case 5:
        clefGlyph = kCClefGlyph;
        // The three C clefs share one glyph and differ in height alone: 30 below the top line for
        // mezzo-soprano, 20 (the middle line) for alto and 10 for tenor.
        offset = m_clef == 3 ? -8 : m_clef == 4 ? -18 : -28;
        keyX = 36;
        break;
    default:
        break;
    }
    const int clefY = top + offset;
    glyph(clefX, clefY, clefGlyph, kClefBaseline);
    // Clefs 6 and 7 are the treble glyph and 8 and 9 the bass glyph, each pair with the mark above
    // first and below second.
    if (m_clef >= 6 && m_clef <= 9)
        DrawOctaveMark(painter, font, area.left() + clefX, clefY + kClefBaseline, clefGlyph, m_clef);

    // The key signature.
    painter.setPen(m_kind == CTransposeTypeModel::KindKey ? text : grey);
    // The sign of the key selects sharps (positive) or flats (negative), and its size is the
    // number of accidentals. Key 0 skips the loop.
    const bool sharps = m_key > 0;
    for (int n = 0; n < std::abs(m_key); ++n) {
        const int32_t step = KeySignatureStep(m_clef, sharps, n);
        // One staff step is half a line gap, 5 pixels. The 40 taken off here is added again as the
        // accidental's baseline, so step 8 lands on the top line, step 0 lands 40 lower on the
        // bottom line, and the first treble flat, step 4, on the middle line.
        const int y = top - 40 + 5 * (8 - step);
        glyph(keyX + n * (sharps ? kSharpGap : kFlatGap), y, sharps ? kSharpGlyph : kFlatGlyph,
              kAccidentalBaseline);
    }
    return image;
}

void CThumbKey::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Render());
}

// ---- Type page

CTransposeTypePage::CTransposeTypePage(CTransposeTypeModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setObjectName(QString::number(kTemplateId));
    BuildControls();
}

// Creates and connects the controls without putting the model's values into them. ShowModel has to
// run before the page is used.
void CTransposeTypePage::BuildControls() {
    auto* layout = new QGridLayout(this);

    auto* kindBox = new QGroupBox(this);
    auto* kindLayout = new QVBoxLayout(kindBox);
    auto* kinds = new QButtonGroup(this);
    for (int kind = 0; kind < 3; ++kind) {
        m_kinds[kind] = new QRadioButton(kKindTexts[kind], kindBox);
        // The object names are what findChild looks for when a script drives the sheet. They
        // repeat between the two pages, so a search has to start from the right page.
        m_kinds[kind]->setObjectName(QString::number(1056 + kind));
        kinds->addButton(m_kinds[kind], kind);
        kindLayout->addWidget(m_kinds[kind]);
    }
    layout->addWidget(kindBox, 0, 0);

    auto* keyBox = new QVBoxLayout;
    m_major = new QLabel(this);
    m_major->setObjectName("1089");
    m_minor = new QLabel(this);
    m_minor->setObjectName("1090");
    auto* staff = new QHBoxLayout;
    m_thumb = new CThumbKey(this);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName("1168");
    m_scroll->setPageStep(1);
    staff->addWidget(m_thumb);
    staff->addWidget(m_scroll);
    keyBox->addWidget(m_major);
    keyBox->addWidget(m_minor);
    keyBox->addLayout(staff);
    keyBox->addStretch();
    layout->addLayout(keyBox, 0, 1, 2, 1);

    auto* moveBox = new QGroupBox(this);
    auto* moveLayout = new QVBoxLayout(moveBox);
    m_moveNotes = new QCheckBox("&Move notes", moveBox);
    m_moveNotes->setObjectName("1040");
    moveLayout->addWidget(m_moveNotes);
    // A group of its own lets ShowModel suspend exclusivity for these three buttons without
    // touching the kinds.
    auto* movements = new QButtonGroup(this);
    m_closest = new QRadioButton("Cl&osest", moveBox);
    m_closest->setObjectName("1061");
    m_up = new QRadioButton("&Up", moveBox);
    m_up->setObjectName("1059");
    m_down = new QRadioButton("&Down", moveBox);
    m_down->setObjectName("1060");
    for (QRadioButton* radio : {m_closest, m_up, m_down}) {
        movements->addButton(radio);
        moveLayout->addWidget(radio);
    }
    layout->addWidget(moveBox, 1, 0);

    auto* amounts = new QGridLayout;
    // The limits in this label are plain text. The spin buttons take theirs from the model's
    // constants, so the two have to be changed together.
    auto* halfLabel = new QLabel(QString::fromUtf8(kHalfStepsLabel) + "\n(from -12 to 12)", this);
    amounts->addWidget(halfLabel, 0, 0);
    amounts->addLayout(MakeSpinEdit(this, "1152", "1169", m_halfSteps, m_halfStepsSpin), 0, 1);
    halfLabel->setBuddy(m_halfSteps);
    auto* octaveLabel = new QLabel(QString::fromUtf8(kOctavesLabel) + "\n(from -2 to 2)", this);
    amounts->addWidget(octaveLabel, 1, 0);
    amounts->addLayout(MakeSpinEdit(this, "1153", "1170", m_octaves, m_octavesSpin), 1, 1);
    octaveLabel->setBuddy(m_octaves);
    layout->addLayout(amounts, 2, 0, 1, 2);

    auto* options = new QGridLayout;
    m_adjustStems = new QCheckBox("&Adjust Stems", this);
    m_adjustStems->setObjectName("1042");
    m_moveRests = new QCheckBox("Move &rests", this);
    m_moveRests->setObjectName("1045");
    m_transposeSymbols = new QCheckBox("&Transpose Symbols", this);
    m_transposeSymbols->setObjectName("1043");
    m_askForChord = new QCheckBox("Ask for &New Chord Symbol", this);
    m_askForChord->setObjectName("1044");
    options->addWidget(m_adjustStems, 0, 0);
    options->addWidget(m_moveRests, 0, 1);
    options->addWidget(m_transposeSymbols, 1, 0);
    options->addWidget(m_askForChord, 1, 1);
    auto* strategyLabel = new QLabel("Strate&gy", this);
    m_strategy = new QComboBox(this);
    m_strategy->setObjectName("1136");
    // The row number is stored as the model's strategy, so the rows must stay in the order of
    // kStrategyNames.
    for (const char* name : CTransposeTypeModel::kStrategyNames)
        m_strategy->addItem(QString::fromUtf8(name));
    strategyLabel->setBuddy(m_strategy);
    options->addWidget(strategyLabel, 2, 0);
    options->addWidget(m_strategy, 2, 1);
    layout->addLayout(options, 3, 0, 1, 2);
    // The option stays as remembered: the operation receives it without the page showing it.
    m_transposeSymbols->hide();

    connect(kinds, &QButtonGroup::idClicked, this, [this](int kind) {
        if (m_showing)
            return;
        // The typed numbers must reach the model first. Changed redraws the edits from the model
        // and would otherwise overwrite what the user has just typed.
        PullEdits();
        m_model.ChooseKind(kind);
        Changed();
        // The choice of kind also affects what the Limits page shows, so the sheet's callback
        // redraws that page, if one has been set.
        if (m_limitsChanged)
            m_limitsChanged();
    });
    // toggled is also emitted when ShowModel calls setChecked. Without the flag, a redraw would
    // act as a user's click and change the model halfway through being shown.
    connect(m_moveNotes, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_showing)
            return;
        PullEdits();
        m_model.SetMoveNotes(checked);
        Changed();
    });
    const std::pair<QRadioButton*, int32_t> radios[] = {{m_closest, CTransposeTypeModel::MoveClosest},
                                                        {m_up, CTransposeTypeModel::MoveUp},
                                                        {m_down, CTransposeTypeModel::MoveDown}};
    // clicked is not emitted by setChecked, so clearing the radios in ShowModel does not choose a
    // movement.
    for (const auto& [radio, movement] : radios)
        connect(radio, &QRadioButton::clicked, this, [this, movement = movement] {
            if (m_showing)
                return;
            PullEdits();
            m_model.ChooseMovement(movement);
            Changed();
        });
    // Qt emits this signal after moving the slider position but before taking it over as the
    // value. That is why a drag can read its target from sliderPosition, and why the position can
    // still be corrected here.
    connect(m_scroll, &QScrollBar::actionTriggered, this, [this](int action) {
        if (m_showing)
            return;
        PullEdits();
        using M = CTransposeTypeModel;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            m_model.Scroll(M::LineUp);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            m_model.Scroll(M::LineDown);
            break;
        case QAbstractSlider::SliderPageStepSub:
            m_model.Scroll(M::PageUp);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            m_model.Scroll(M::PageDown);
            break;
        case QAbstractSlider::SliderMove:
            m_model.Scroll(M::ThumbTrack, m_scroll->sliderPosition());
            break;
        default:
            return;
        }
        // The scroll bar shows the model's position, not the one Qt would step to.
        m_scroll->setSliderPosition(m_model.GetScrollPosition());
        Changed();
    });
    // These plain options need no check of the flag: during a redraw they write back the value
    // that was just read from the model.
    connect(m_adjustStems, &QCheckBox::toggled, this, [this](bool on) { m_model.adjustStems = on; });
    connect(m_moveRests, &QCheckBox::toggled, this, [this](bool on) { m_model.moveRests = on; });
    connect(m_transposeSymbols, &QCheckBox::toggled, this, [this](bool on) {
        if (m_showing)
            return;
        PullEdits();
        m_model.SetTransposeSymbols(on);
        Changed();
    });
    connect(m_askForChord, &QCheckBox::toggled, this, [this](bool on) { m_model.askForChord = on; });
    // activated comes from the user's choice and not from setCurrentIndex, so showing a strategy
    // does not store it again.
    connect(m_strategy, &QComboBox::activated, this, [this](int row) { m_model.strategy = row; });
    const struct {
        QToolButton* button;
        QLineEdit* edit;
        int32_t delta, low, high;
    } spins[] = {
        {m_halfStepsSpin[0], m_halfSteps, 1, CTransposeTypeModel::kMinHalfSteps,
         CTransposeTypeModel::kMaxHalfSteps},
        {m_halfStepsSpin[1], m_halfSteps, -1, CTransposeTypeModel::kMinHalfSteps,
         CTransposeTypeModel::kMaxHalfSteps},
        {m_octavesSpin[0], m_octaves, 1, CTransposeTypeModel::kMinOctaves, CTransposeTypeModel::kMaxOctaves},
        {m_octavesSpin[1], m_octaves, -1, CTransposeTypeModel::kMinOctaves, CTransposeTypeModel::kMaxOctaves},
    };
    // Each lambda copies its row, because the table is a local array that is gone when a button is
    // clicked.
    for (const auto& spin : spins)
        connect(spin.button, &QToolButton::clicked, this,
                [spin] { StepEdit(spin.edit, spin.delta, spin.low, spin.high); });
}

void CTransposeTypePage::Changed() {
    ShowModel();
}

// Copies whatever numbers the edits hold, without checking their range. The check is left to
// ReadEdits on OK, so the user can pass through unfinished values.
void CTransposeTypePage::PullEdits() {
    PullNumber(m_halfSteps, [this](int32_t value) { m_model.halfSteps = value; });
    PullNumber(m_octaves, [this](int32_t value) { m_model.octaves = value; });
}

// Hands over the raw texts, so that the model also gets to see a text that is no number. False
// makes the sheet show the Type page with the message asking for an integer.
bool CTransposeTypePage::ReadEdits() {
    return m_model.ReadEdits(m_halfSteps->text().toStdString(), m_octaves->text().toStdString());
}

// Brings every control in line with the model, including which ones are enabled. It overwrites the
// edits where they differ from the model, so typed numbers have to be pulled beforehand.
void CTransposeTypePage::ShowModel() {
    m_showing = true;
    const CTransposeTypeModel& model = m_model;
    // A kind outside 0..2 leaves the radio buttons as they are instead of indexing past the array.
    if (model.kind >= 0 && model.kind < 3)
        m_kinds[model.kind]->setChecked(true);
    const int32_t key = model.GetKey();
    m_major->setText(QString::fromStdString(CTransposeTypeModel::MajorName(key) + LoadString(kMajorSuffix)));
    m_minor->setText(QString::fromStdString(CTransposeTypeModel::MinorName(key) + LoadString(kMinorSuffix)));
    m_major->setEnabled(model.AreKeyLabelsEnabled());
    m_minor->setEnabled(model.AreKeyLabelsEnabled());
    // The range is set before the value, because Qt would clamp the new position to the old range.
    m_scroll->setRange(model.GetScrollMin(), model.GetScrollMax());
    m_scroll->setValue(model.GetScrollPosition());
    m_scroll->setEnabled(model.IsScrollBarEnabled());
    m_thumb->SetValues(model.kind, model.GetClef(), key);

    m_moveNotes->setChecked(model.IsMoveNotesChecked());
    m_moveNotes->setEnabled(model.IsMoveNotesEnabled());
    const std::pair<QRadioButton*, int32_t> radios[] = {{m_closest, CTransposeTypeModel::MoveClosest},
                                                        {m_up, CTransposeTypeModel::MoveUp},
                                                        {m_down, CTransposeTypeModel::MoveDown}};
    // None of the three may be checked: the group must let go of its checked button for that.
    m_closest->group()->setExclusive(false);
    // When GetMovementRadio matches none of the three, all of them end up unchecked, which an
    // exclusive group would refuse.
    for (const auto& [radio, movement] : radios) {
        radio->setChecked(model.GetMovementRadio() == movement);
        radio->setEnabled(model.AreMovementRadiosEnabled());
    }
    // From here on a user's click unchecks the other two again.
    m_closest->group()->setExclusive(true);

    SetText(m_halfSteps, model.halfSteps);
    SetText(m_octaves, model.octaves);
    for (QWidget* widget : {static_cast<QWidget*>(m_halfSteps), static_cast<QWidget*>(m_halfStepsSpin[0]),
                            static_cast<QWidget*>(m_halfStepsSpin[1])})
        widget->setEnabled(model.AreHalfStepsEnabled());
    for (QWidget* widget : {static_cast<QWidget*>(m_octaves), static_cast<QWidget*>(m_octavesSpin[0]),
                            static_cast<QWidget*>(m_octavesSpin[1])})
        widget->setEnabled(model.AreOctavesEnabled());
    m_adjustStems->setChecked(model.adjustStems);
    m_moveRests->setChecked(model.moveRests);
    m_transposeSymbols->setChecked(model.transposeSymbols);
    m_askForChord->setChecked(model.askForChord);
    m_askForChord->setEnabled(model.IsAskForChordEnabled());
    // The clamp affects the shown row alone; a remembered strategy outside the list stays
    // unchanged in the model until the user picks one.
    m_strategy->setCurrentIndex(std::clamp(model.strategy, 0, CTransposeTypeModel::kStrategyCount - 1));
    m_showing = false;
}

// ---- Limits page

CTransposeRangePage::CTransposeRangePage(CTransposeRangeModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setObjectName(QString::number(kTemplateId));
    BuildControls();
}

// Lays out the three ranges with the measure edits beside the third one, then the part and voice
// lists, and connects them all to the model.
void CTransposeRangePage::BuildControls() {
    auto* layout = new QGridLayout(this);
    auto* ranges = new QButtonGroup(this);
    for (int range = 0; range < 3; ++range) {
        m_ranges[range] = new QRadioButton(kRangeTexts[range], this);
        m_ranges[range]->setObjectName(QString::number(1056 + range));
        ranges->addButton(m_ranges[range], range);
        layout->addWidget(m_ranges[range], range, 0);
    }
    auto* measures = new QHBoxLayout;
    auto* fromLabel = new QLabel("&from", this);
    measures->addWidget(fromLabel);
    measures->addLayout(MakeSpinEdit(this, "1152", "1168", m_from, m_fromSpin));
    fromLabel->setBuddy(m_from);
    auto* throughLabel = new QLabel("&through", this);
    measures->addWidget(throughLabel);
    measures->addLayout(MakeSpinEdit(this, "1153", "1169", m_through, m_throughSpin));
    throughLabel->setBuddy(m_through);
    layout->addLayout(measures, 2, 1);

    auto* partLabel = new QLabel("&Part", this);
    m_part = new QComboBox(this);
    m_part->setObjectName("1136");
    // The part rows are read once, here, and ShowModel does not refill them. The model must
    // therefore know its parts before the sheet is created.
    for (const std::string& row : m_model.GetPartRows())
        m_part->addItem(QString::fromStdString(row));
    partLabel->setBuddy(m_part);
    auto* voiceLabel = new QLabel("Part &Voice", this);
    m_voice = new QComboBox(this);
    m_voice->setObjectName("1137");
    for (const std::string& row : CTransposeRangeModel::GetVoiceRows())
        m_voice->addItem(QString::fromStdString(row));
    voiceLabel->setBuddy(m_voice);
    layout->addWidget(partLabel, 3, 0);
    layout->addWidget(m_part, 3, 1);
    layout->addWidget(voiceLabel, 4, 0);
    layout->addWidget(m_voice, 4, 1);
    layout->setRowStretch(5, 1);

    connect(ranges, &QButtonGroup::idClicked, this, [this](int range) {
        if (m_showing)
            return;
        PullEdits();
        m_model.ChooseRange(range);
        ShowModel();
    });
    // No check of the flag is needed here, since ShowModel's setCurrentIndex does not emit
    // activated. Pulling the edits first keeps typed measure numbers through the redraw.
    connect(m_part, &QComboBox::activated, this, [this](int row) {
        PullEdits();
        m_model.ChoosePart(row);
        ShowModel();
    });
    connect(m_voice, &QComboBox::activated, this, [this](int row) {
        PullEdits();
        m_model.ChooseVoice(row);
        ShowModel();
    });
    // The first and last measure number are fixed for the spin buttons when the page is built, and
    // each lambda keeps its own copy.
    const int32_t low = m_model.GetFirstNumber(), high = m_model.GetLastNumber();
    const struct {
        QToolButton* button;
        QLineEdit* edit;
        int32_t delta;
    } spins[] = {{m_fromSpin[0], m_from, 1},
                 {m_fromSpin[1], m_from, -1},
                 {m_throughSpin[0], m_through, 1},
                 {m_throughSpin[1], m_through, -1}};
    for (const auto& spin : spins)
        connect(spin.button, &QToolButton::clicked, this,
                [spin, low, high] { StepEdit(spin.edit, spin.delta, low, high); });
}

// Shows the range, the measure numbers and the two lists from the model, and enables just those
// that the model's current choice allows.
void CTransposeRangePage::ShowModel() {
    m_showing = true;
    const CTransposeRangeModel& model = m_model;
    // The range is used directly as an index, so the model has to keep it within 0..2.
    m_ranges[model.GetRange()]->setChecked(true);
    m_ranges[CTransposeRangeModel::RangeSelectedArea]->setEnabled(model.IsSelectedAreaEnabled());
    SetText(m_from, model.GetFrom());
    SetText(m_through, model.GetThrough());
    for (QWidget* widget : {static_cast<QWidget*>(m_from), static_cast<QWidget*>(m_fromSpin[0]),
                            static_cast<QWidget*>(m_fromSpin[1]), static_cast<QWidget*>(m_through),
                            static_cast<QWidget*>(m_throughSpin[0]), static_cast<QWidget*>(m_throughSpin[1])})
        widget->setEnabled(model.AreMeasureEditsEnabled());
    m_part->setCurrentIndex(model.GetPartChoice());
    m_part->setEnabled(model.IsPartEnabled());
    m_voice->setCurrentIndex(model.GetVoiceChoice());
    m_voice->setEnabled(model.IsVoiceEnabled());
    m_showing = false;
}

// Numbers typed so far go to the model unchecked; an edit without a number keeps the model's
// earlier one. Validate does the checking.
void CTransposeRangePage::PullEdits() {
    PullNumber(m_from, [this](int32_t value) { m_model.SetTypedFrom(value); });
    PullNumber(m_through, [this](int32_t value) { m_model.SetTypedThrough(value); });
}

// The model judges the two texts and supplies the wording of the refusal. The message is closed
// before the sheet brings this page to the front.
bool CTransposeRangePage::Validate() {
    std::string message;
    if (m_model.Validate(m_from->text().toStdString(), m_through->text().toStdString(), message))
        return true;
    MessageBoxText(message, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    return false;
}

// ---- The sheet

CTransposeSheet::CTransposeSheet(CTransposeTypeModel& type, CTransposeRangeModel& limits, QWidget* parent)
    : QDialog(parent), m_type(type), m_limits(limits) {
    // A missing caption in the string table falls back to a fixed title, which also reaches
    // scripts as the question's caption.
    std::string caption = LoadString(kCaptionId);
    setWindowTitle(QString::fromStdString(caption.empty() ? "Transpose" : caption));
    setObjectName("Transpose");
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // The pages keep references to the models, so both models must outlive the sheet. The pages
    // themselves belong to their Qt parents.
    m_typePage = new CTransposeTypePage(type, m_tabs);
    m_rangePage = new CTransposeRangePage(limits, m_tabs);
    m_tabs->addTab(m_typePage, "Type");
    m_tabs->addTab(m_rangePage, "Limits");
    // Changing the kind on the first page redraws the second. Its edits are pulled first, so
    // measure numbers typed there are not lost.
    m_typePage->SetLimitsChanged([this] {
        m_rangePage->PullEdits();
        m_rangePage->ShowModel();
    });
    layout->addWidget(m_tabs);
    layout->addWidget(CreateOkCancelButtons(*this));
}

CTransposeSheet::~CTransposeSheet() = default;

// Checks the Type page first and stops at the first refusal, bringing the page at fault to the
// front. Both the dialog's OK and the scripted path go through here.
bool CTransposeSheet::Validate() {
    if (!m_typePage->ReadEdits()) {
        m_tabs->setCurrentWidget(m_typePage);
        ShowEnterIntegerMessage();
        return false;
    }
    if (!m_rangePage->Validate()) {
        m_tabs->setCurrentWidget(m_rangePage);
        return false;
    }
    return true;
}

// OK closes the dialog just when both pages are accepted; otherwise it stays open for correction.
void CTransposeSheet::accept() {
    if (Validate())
        QDialog::accept();
}

// Applies one scripted action by its label, trying the scroll bar, then the edits, the combos and
// finally the buttons. An unknown label or a disabled control is ignored without an error.
void CTransposeSheet::RunAction(const std::string& label, const std::string& value, bool clicked) {
    const QString name = QString::fromStdString(label);
    const QString text = QString::fromStdString(value);
    // The scroll bar by what it chooses.
    if ((name == "Key" && m_type.GetScrollMode() == CTransposeTypeModel::ScrollMode::Key) ||
        (name == "Clef" && m_type.GetScrollMode() == CTransposeTypeModel::ScrollMode::Clef)) {
        // "Key" and "Clef" are also the texts of two radio buttons. A click falls through to the
        // button search below, while a value sets the scroll bar.
        if (!clicked) {
            if (auto* scroll = m_typePage->findChild<QScrollBar*>("1168"); scroll && scroll->isEnabled()) {
                const int32_t chosen = ParseDialogInteger(value).value_or(0);
                // Key positions run opposite to the key number, with sharps towards the top of the
                // bar: key 3 is position -3. Clef numbers are used as they are, and a value that
                // is no number counts as 0.
                m_type.Scroll(CTransposeTypeModel::ThumbTrack, name == "Key" ? -chosen : chosen);
                m_typePage->ShowModel();
            }
            return;
        }
    }
    // Edits by their labels, combos by theirs.
    const std::pair<const char*, std::pair<QWidget*, const char*>> edits[] = {
        {"No. of 1/2 Steps", {m_typePage, "1152"}},
        {"No. of Octaves", {m_typePage, "1153"}},
        {"from", {m_rangePage, "1152"}},
        {"through", {m_rangePage, "1153"}},
    };
    for (const auto& [editLabel, place] : edits)
        if (name == editLabel) {
            auto* edit = place.first->findChild<QLineEdit*>(place.second);
            // The text is set without touching the model. A later pull or Validate reads it, just
            // as if it had been typed.
            if (edit != nullptr && edit->isEnabled())
                edit->setText(text);
            return;
        }
    const std::pair<const char*, std::pair<QWidget*, const char*>> combos[] = {
        {"Part", {m_rangePage, "1136"}},
        {"Part Voice", {m_rangePage, "1137"}},
        {"Strategy", {m_typePage, "1136"}},
    };
    for (const auto& [comboLabel, place] : combos)
        if (name == comboLabel) {
            auto* combo = place.first->findChild<QComboBox*>(place.second);
            // findText gives -1 for a text that is not in the list, and the choice then stays as
            // it was.
            const int row = combo != nullptr ? combo->findText(text) : -1;
            if (row >= 0 && combo->isEnabled()) {
                combo->setCurrentIndex(row);
                // setCurrentIndex does not emit activated, so the signal is sent by hand to make
                // the page's handler store the row.
                emit combo->activated(row);
            }
            return;
        }
    // The first enabled button with the label wins, across both pages. A disabled one is passed
    // over, so a later button with the same text can still match.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (StripAmpersand(button->text()) != name || !button->isEnabled() ||
            button->objectName() == kHiddenOption)
            continue;
        // Any value except "0" means on, and so does a plain click.
        const bool on = clicked || value != "0";
        // A checkable button is clicked just when its state has to change, so "0" on an unchecked
        // box does nothing. A button that cannot be checked is clicked whatever the value. A
        // checked radio button stays checked on "0", because its group is exclusive.
        if (button->isChecked() != on || !button->isCheckable())
            button->click();
        return;
    }
}

// Opens both models, shows them and runs the sheet, returning true on OK. The pages write to the
// models while the sheet is open and nothing here restores them on Cancel, so their values count
// as a choice only when this returns true.
bool CTransposeSheet::DoModal(int32_t currentStaffChoice) {
    m_limits.Open();
    m_type.Open(currentStaffChoice);
    m_typePage->ShowModel();
    m_rangePage->ShowModel();
    // The request's result is 1 for OK and 2 for cancel, the same numbering as the scripted
    // answer's buttons.
    const int result = RunDialogRequest([this] {
        IUiAnswerer* answerer = GetUiAnswerer();
        if (answerer == nullptr)
            return exec() == QDialog::Accepted ? 1 : 2;
        SUiQuestion question;
        question.kind = SUiQuestion::Dialog;
        question.caption = windowTitle().toStdString();
        // Buttons without text, such as the arrows beside the edits, have no label a script could
        // use and are left out.
        for (QAbstractButton* button : findChildren<QAbstractButton*>())
            if (!button->text().isEmpty() && button->objectName() != kHiddenOption)
                question.filters.push_back(StripAmpersand(button->text()).toStdString());
        // These labels belong to controls that are not buttons, and must match the tables in
        // RunAction letter for letter.
        for (const char* label :
             {"No. of 1/2 Steps", "No. of Octaves", "from", "through", "Part", "Part Voice", "Strategy"})
            question.filters.push_back(label);
        question.buttons = {"OK", "Cancel"};
        // A refused OK asks the same question again without resetting the sheet, so the next
        // answer has to correct only what was wrong.
        for (int round = 0; round < kMaxScriptedAnswers; ++round) {
            const SUiAnswer answer = answerer->Answer(question);
            // The actions are applied before the button is looked at, so they take effect even
            // when the answer then cancels.
            for (const SDialogAction& action : ParseDialogActions(answer.paths))
                RunAction(action.label, action.value, action.clicked);
            if (answer.button != 1)
                return 2;
            if (Validate())
                return 1;
        }
        return 2;
    });
    return result == 1;
}
