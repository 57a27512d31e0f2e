/*
 * Runs the dialog that collects a name, a style, a source track and a measure range and has its
 * model generate a drum pattern from them. DoModal initialises the model and lists, then either
 * shows the window or lets a scripted answerer work the same controls. ReadControls pushes the
 * controls into the model and ShowModel writes back what the model kept, so the model decides
 * which values stand. The m_showing flag marks updates made by the program, which must not be read
 * back as user input.
 */
#include "ui/instruments/drums/DrumTrackCreateDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr const char* kCaption = "Generate Automatic Drumtrack Pattern";
constexpr uint32_t kMessageEnterName = 61467;   // "Please enter name for new style."
constexpr uint32_t kMessageOverwrite = 61468;   // "Style exist!\nOverwrite previous style definition?"
constexpr uint32_t kMessageNoDrumNotes = 61469; // "There aren't drum events in selected region. ..."
constexpr const char* kMessageInvalidName =
    "A style name cannot hold \"/\", \"\\\", \"..\" or control characters.\nPlease choose another name.";
// The labels as the scripted answers name them.
constexpr const char* kNameLabel = "Name";
constexpr const char* kGenreLabel = "Style";
constexpr const char* kSourceLabel = "Track";
constexpr const char* kFirstLabel = "Begining measure";
constexpr const char* kLengthLabel = "Length";
// The scripted user gets this many rounds before the dialog is cancelled.
constexpr int kMaxScriptRounds = 16;
// Largest value an up-down button takes.
constexpr int kSpinLimit = 0x7FFF;

// Text that gives no number yields an empty result, and the caller then leaves the spin box alone.
std::optional<int32_t> ScriptNumber(const std::string& text) {
    return ParseDialogInteger(text);
}

} // namespace

CDrumTrackCreateDialog::CDrumTrackCreateDialog(CMidi* midi, QWidget* parent)
    : QDialog(parent), m_model(midi) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(kCaption);
    BuildControls();
}

CDrumTrackCreateDialog::~CDrumTrackCreateDialog() = default;

// Creates the controls only; the lists stay empty until OnInitDialog has loaded the model.
void CDrumTrackCreateDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName("1172");
    m_name->setMinimumWidth(DialogUnitsToPixels(*this, 120));
    top->addRow("&Name:", m_name);
    m_genre = new QComboBox(this);
    m_genre->setObjectName("1171");
    top->addRow("&Style:", m_genre);
    layout->addLayout(top);

    auto* group = new QGroupBox("Definition source:", this);
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_source = new QComboBox(group);
    m_source->setObjectName("20996");
    // Track names can be long ("Part  2, Track  3: Drums"): the list takes the group's width.
    m_source->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_source->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    form->addRow("&Track:", m_source);
    m_first = new QSpinBox(group);
    m_first->setObjectName("1167");
    form->addRow("&Begining measure:", m_first);
    m_length = new QSpinBox(group);
    m_length->setObjectName("1169");
    form->addRow("&Length (in measures):", m_length);
    layout->addWidget(group);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* generate = buttons->addButton("Generate >>>", QDialogButtonBox::AcceptRole);
    generate->setObjectName("1");
    generate->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("2");
    // accept is virtual, so the button reaches the override below, where OnOK can keep the dialog
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The range follows every change of the first measure, the length and the source.
    auto changed = [this] {
        // ShowModel sets these same controls and so raises their signals. Without the flag it
        // would re-enter ReadControls with controls only half updated. The name and style have no
        // such connection; they reach the model at the next ReadControls.
        if (!m_showing && m_model.IsInitialised())
            ReadControls();
    };
    connect(m_first, &QSpinBox::valueChanged, this, changed);
    connect(m_length, &QSpinBox::valueChanged, this, changed);
    connect(m_source, &QComboBox::currentIndexChanged, this, changed);
}

// Loads the model before the lists that are built from it.
void CDrumTrackCreateDialog::OnInitDialog() {
    m_model.Init();
    // Adding the first item to an empty combo box selects it and raises its signal. The flag keeps
    // the spin boxes' not yet filled values from overwriting the model's initial range.
    m_showing = true;
    m_source->clear();
    for (const auto& line : m_model.GetSourceLines())
        m_source->addItem(QString::fromStdString(line.text));
    m_genre->clear();
    for (const auto& line : m_model.GetGenreLines())
        m_genre->addItem(QString::fromStdString(line.text), line.genre);
    m_name->setText(QString::fromStdString(m_model.GetName()));
    m_showing = false;
    ShowModel();
}

// Ends with ShowModel, so the controls show the values the model holds afterwards, which may
// differ from those entered.
void CDrumTrackCreateDialog::ReadControls() {
    m_model.SetName(m_name->text().toStdString());
    const int genreLine = m_genre->currentIndex();
    // With no line selected the model keeps its genre, and ShowModel selects that line again.
    if (genreLine >= 0)
        m_model.SetGenre(m_genre->itemData(genreLine).toInt());
    m_model.SetSourceIndex(m_source->currentIndex());
    m_model.SetFirstMeasure(m_first->value());
    m_model.SetRangeLength(m_length->value());
    ShowModel();
}

void CDrumTrackCreateDialog::ShowModel() {
    m_showing = true;
    m_source->setCurrentIndex(m_model.GetSourceIndex());
    m_genre->setCurrentIndex(m_model.FindGenreLine(m_model.GetGenre()));
    const QString name = QString::fromStdString(m_model.GetName());
    // Setting the text moves the cursor to the end, so an unchanged name is left alone while the
    // user edits it.
    if (m_name->text() != name)
        m_name->setText(name);
    // The range comes before the value, because a spin box clamps setValue to its current range:
    // with an old range of 1 to 8, a first measure of 12 would show as 8.
    m_first->setRange(1, std::min(m_model.GetFirstMeasureMax(), kSpinLimit));
    m_first->setValue(m_model.GetFirstMeasure());
    m_length->setRange(1, std::min(m_model.GetLengthMax(), kSpinLimit));
    m_length->setValue(m_model.GetLength());
    m_showing = false;
}

// Returns true when the dialog may close. Each refusal leaves it open with the entries intact, and
// the name errors also put the focus on the name field.
bool CDrumTrackCreateDialog::OnOK() {
    // Needed even after every range change has been read, since edits to the name and style raise
    // no read of their own.
    ReadControls();
    // The model calls this back when it needs a decision on overwriting; only Yes lets it go on.
    const CDrumTrackCreateModel::EAcceptResult result = m_model.Accept([] {
        return MessageBoxId(kMessageOverwrite, 0, MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion) ==
               MessageBoxResult::Yes;
    });
    switch (result) {
    case CDrumTrackCreateModel::EmptyName:
        MessageBoxId(kMessageEnterName, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconHand);
        m_name->setFocus();
        return false;
    case CDrumTrackCreateModel::InvalidName:
        MessageBoxText(kMessageInvalidName, "", MessageBoxStyle::Ok | MessageBoxStyle::IconHand);
        m_name->setFocus();
        m_name->selectAll();
        return false;
    // No message here: the dialog simply stays open so that another name can be entered.
    case CDrumTrackCreateModel::KeptExisting:
        return false;
    case CDrumTrackCreateModel::NoEvents:
        MessageBoxId(kMessageNoDrumNotes, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconHand);
        return false;
    case CDrumTrackCreateModel::Saved:
    case CDrumTrackCreateModel::SaveFailed:
        // A failed save closes the dialog all the same; the style folder reports its own trouble.
        return true;
    }
    return false;
}

// Closes the dialog only after OnOK agrees; otherwise the window stays up with its modal loop
// running.
void CDrumTrackCreateDialog::accept() {
    if (OnOK())
        QDialog::accept();
}

// Plays the dialog through the answerer, which must not be null; DoModal checks that. Each round
// puts one question, applies the returned actions in order and then acts on the chosen button. A
// refused Generate leads to another round, and when the rounds run out the result is 2, as for
// Cancel.
int CDrumTrackCreateDialog::RunScripted() {
    IUiAnswerer* answerer = GetUiAnswerer();
    for (int round = 0; round < kMaxScriptRounds; ++round) {
        SUiQuestion question;
        question.kind = SUiQuestion::Dialog;
        question.caption = kCaption;
        question.text = m_model.GetName();
        for (const auto& line : m_model.GetSourceLines())
            question.filters.push_back(line.text);
        question.buttons = {"Generate >>>", "Cancel"};
        const SUiAnswer answer = answerer->Answer(question);
        // Order matters: changing the track or first measure updates the spin box ranges at once,
        // and a later number is clamped to them. A length of 8 given while the maximum is 4
        // becomes 4. Unknown labels are skipped.
        for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
            const QString value = QString::fromStdString(action.value);
            if (action.label == kNameLabel) {
                m_name->setText(value);
            } else if (action.label == kGenreLabel) {
                // findText returns -1 for an unknown style, which deselects the line; ReadControls
                // then restores the model's genre.
                m_genre->setCurrentIndex(m_genre->findText(value));
            } else if (action.label == kSourceLabel) {
                m_source->setCurrentIndex(m_source->findText(value));
            } else if (action.label == kFirstLabel) {
                if (const auto number = ScriptNumber(action.value))
                    m_first->setValue(*number);
            } else if (action.label == kLengthLabel) {
                if (const auto number = ScriptNumber(action.value))
                    m_length->setValue(*number);
            }
        }
        // Runs before the button is looked at, so the model takes the entries even when the answer
        // is Cancel.
        ReadControls();
        if (answer.button != 1)
            return 2;
        if (OnOK())
            return 1;
    }
    return 2;
}

// Both ways of running give the same codes: 1 once the dialog is accepted, 2 for anything else.
// The controls are filled anew on every call, before the choice between script and window.
int CDrumTrackCreateDialog::DoModal() {
    return RunDialogRequest([this] {
        OnInitDialog();
        if (GetUiAnswerer() != nullptr)
            return RunScripted();
        return exec() == QDialog::Accepted ? 1 : 2;
    });
}
