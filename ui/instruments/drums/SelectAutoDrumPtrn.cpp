/*
 * Lets the user build a drum track out of style files: choose a style, insert it or silence from a
 * given measure, then reorder, resize or remove the entries. The model holds the state and the
 * widgets mirror it; an edit goes from the widget's signal into the model, and ShowModel writes
 * the result back into the controls. The m_showing flag keeps that write-back from being taken for
 * user edits. The model must be initialised before the controls are built, and the style rows
 * filled before ShowModel selects one of them by index. Scripted actions go through Act into the
 * same model calls and the same refresh.
 */
#include "ui/instruments/drums/SelectAutoDrumPtrn.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/UiRequests.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "ui/dialogs/DialogValues.h"

namespace {

// Serves both as the window title and as the caption of the question that DoModal builds.
constexpr const char* kCaption = "Automatic Drum Track";
// The style list's columns: header text, width in pixels, alignment.
struct SColumn {
    const char* header;
    int width;
    Qt::Alignment alignment;
};
// The position in this array is the column number used for widths, alignments and the model's
// style texts. The array therefore needs at least as many entries as the model's own
// kStyleColumns, which bounds the loop that reads the widths.
constexpr SColumn kStyleColumns[] = {{"Drum pattern", 130, Qt::AlignLeft | Qt::AlignVCenter},
                                     {"Style", 100, Qt::AlignCenter},
                                     {"Beats", 50, Qt::AlignCenter},
                                     {"Measures", 58, Qt::AlignCenter}};
// The pattern list's tab stop, in dialog units.
constexpr int kPatternTabStop = 40;

// Auto-default is switched off because a push button in a QDialog has it on by default, and Enter
// pressed in a spin box could then trigger an edit button.
QPushButton* NewButton(const char* text, int id, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    return button;
}

QSpinBox* NewSpin(int id, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::number(id));
    // The value counts once typing ends (Enter, leaving the edit) or an arrow is pressed, not at every key.
    spin->setKeyboardTracking(false);
    return spin;
}

// The names of the score's parts, in part order.
std::vector<std::string> PartNames(const CScore* score) {
    std::vector<std::string> names;
    // A missing part yields an empty name instead of being skipped, so a position in this list is
    // still the part's index in the score. A null score gives an empty list.
    for (int i = 0; score != nullptr && i < score->GetPartCount(); ++i)
        names.push_back(score->GetPart(i) != nullptr ? score->GetPart(i)->GetName() : std::string());
    return names;
}

} // namespace

// The score is borrowed, not owned, and may be null; the dialog then starts from default settings
// with no parts.
CSelectAutoDrumPtrn::CSelectAutoDrumPtrn(CScore* score, QWidget* parent) : QDialog(parent), m_score(score) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(QString::fromUtf8(kCaption));
    // The style files are listed once, here; sorting later only reorders the records already held.
    m_model.SetStyleRecords(CSelectAutoDrumPtrnModel::ListStyleFiles());
    int drumPart = -1;
    // Finds the index of the score's drum part, leaving -1 when there is none. The null check
    // keeps an empty part slot from matching a score whose drum part is null.
    for (int i = 0; m_score != nullptr && i < m_score->GetPartCount(); ++i)
        if (m_score->GetPart(i) != nullptr && m_score->GetPart(i) == m_score->GetDrumPart())
            drumPart = i;
    m_model.Init(m_score != nullptr ? m_score->GetDrumTrackSettings() : CDrumTrackSettings(),
                 PartNames(m_score), drumPart);
    BuildControls();
    FillStyleList();
    ShowModel();
}

CSelectAutoDrumPtrn::~CSelectAutoDrumPtrn() = default;

// Starts the model again from other settings but passes the current part index back in, so a part
// already chosen is kept. The style rows and the part combo are not refilled here.
void CSelectAutoDrumPtrn::SetSettings(const CDrumTrackSettings& settings) {
    m_model.Init(settings, PartNames(m_score), m_model.GetDrumPart());
    ShowModel();
}

// The model knows the part just by its index, so the score's parts must keep their order while the
// dialog is in use. Null means no score or no part chosen.
CPart* CSelectAutoDrumPtrn::GetDrumPart() const {
    if (m_score == nullptr || m_model.GetDrumPart() < 0)
        return nullptr;
    return m_score->GetPart(m_model.GetDrumPart());
}

void CSelectAutoDrumPtrn::BuildControls() {
    // Left: the style files and the insertion.
    auto* stylesBox = new QGroupBox("Drum patterns", this);
    m_styles = new QTreeWidget(stylesBox);
    m_styles->setObjectName(QString::number(kStyleListId));
    m_styles->setRootIsDecorated(false);
    m_styles->setSelectionMode(QAbstractItemView::SingleSelection);
    m_styles->setColumnCount(CSelectAutoDrumPtrnModel::kStyleColumns);
    QStringList headers;
    int listWidth = 0;
    for (const SColumn& column : kStyleColumns) {
        headers << QString::fromUtf8(column.header);
        listWidth += column.width;
    }
    m_styles->setHeaderLabels(headers);
    listWidth = 0;
    // The size hint depends on the header text, so the labels have to be set before this loop. A
    // "Measures" header that needs 72 pixels, for example, gets 72 instead of 58.
    for (int c = 0; c < CSelectAutoDrumPtrnModel::kStyleColumns; ++c) {
        // A header never cut off: a font wider than the widths were made for widens its column.
        const int width = std::max(kStyleColumns[c].width, m_styles->header()->sectionSizeHint(c));
        m_styles->setColumnWidth(c, width);
        m_styles->headerItem()->setTextAlignment(c, kStyleColumns[c].alignment);
        listWidth += width;
    }
    // The header reports clicks only when its sections are clickable. Sorting is left to the model
    // rather than to the tree widget, because a row's index must remain the index of the style in
    // the model.
    m_styles->header()->setSectionsClickable(true);
    m_styles->header()->setStretchLastSection(false);
    // With no header widened, the columns add up to 130 + 100 + 50 + 58 = 338 pixels, so the
    // minimum is 358 plus the frame on both sides.
    m_styles->setMinimumWidth(listWidth + 2 * m_styles->frameWidth() + 20);
    m_styles->setMinimumHeight(220);
    connect(m_styles->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortStyles(column); });
    connect(m_styles, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_showing)
            m_model.SelectStyle(m_styles->indexOfTopLevelItem(m_styles->currentItem()));
    });

    auto* fromLabel = new QLabel("from measure no.", stylesBox);
    m_from = NewSpin(kFromMeasureId, stylesBox);
    // The range is set before the signal is connected, so a value moved by the new limits does not
    // reach the model.
    m_from->setRange(CSelectAutoDrumPtrnModel::kMinFromMeasure, CSelectAutoDrumPtrnModel::kMaxFromMeasure);
    fromLabel->setBuddy(m_from);
    connect(m_from, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_showing)
            m_model.SetFromMeasure(value);
    });
    auto* insert = NewButton("Insert", kInsertId, stylesBox);
    auto* insertSilence = NewButton("Insert Silents", kInsertSilenceId, stylesBox);
    // Insert takes no measure as an argument, so the box's value is handed to the model first.
    // ShowModel then displays the new entries and whatever start measure the model holds
    // afterwards.
    connect(insert, &QPushButton::clicked, this, [this] {
        m_model.SetFromMeasure(m_from->value());
        m_model.Insert();
        ShowModel();
    });
    connect(insertSilence, &QPushButton::clicked, this, [this] {
        m_model.SetFromMeasure(m_from->value());
        m_model.InsertSilence();
        ShowModel();
    });
    auto* insertRow = new QHBoxLayout;
    insertRow->addWidget(fromLabel);
    insertRow->addWidget(m_from);
    insertRow->addStretch(1);
    insertRow->addWidget(insert);
    insertRow->addWidget(insertSilence);
    auto* stylesLayout = new QVBoxLayout(stylesBox);
    stylesLayout->addWidget(m_styles, 1);
    stylesLayout->addLayout(insertRow);

    // Right: the pattern list and the edits of its selected entry.
    auto* patternBox = new QGroupBox("Drum track", this);
    m_patterns = new QTreeWidget(patternBox);
    m_patterns->setObjectName(QString::number(kPatternListId));
    m_patterns->setRootIsDecorated(false);
    m_patterns->setHeaderHidden(true);
    m_patterns->setColumnCount(2);
    m_patterns->setColumnWidth(0, DialogUnitsToPixels(*this, kPatternTabStop) + 12);
    m_patterns->setSelectionMode(QAbstractItemView::SingleSelection);
    m_patterns->setMinimumWidth(220);
    // The limits and states of the Begin, End and swap controls depend on the selected entry, so a
    // new selection needs a full refresh. The early return stops that refresh, which itself moves
    // the current item, from calling back in here.
    connect(m_patterns, &QTreeWidget::currentItemChanged, this, [this] {
        if (m_showing)
            return;
        m_model.SelectLine(m_patterns->indexOfTopLevelItem(m_patterns->currentItem()));
        ShowModel();
    });
    m_remove = NewButton("X", kRemoveId, patternBox);
    m_remove->setToolTip("Remove the selected entry");
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_model.RemoveSelected();
        ShowModel();
    });
    m_beginLabel = new QLabel("Begin:", patternBox);
    m_begin = NewSpin(kBeginId, patternBox);
    m_beginLabel->setBuddy(m_begin);
    // The model has the last word on the value: ShowModel writes back what it kept, along with the
    // lines and limits that the change affected.
    connect(m_begin, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_showing)
            return;
        m_model.SetBegin(value);
        ShowModel();
    });
    m_endLabel = new QLabel("End:", patternBox);
    m_end = NewSpin(kEndId, patternBox);
    m_endLabel->setBuddy(m_end);
    connect(m_end, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_showing)
            return;
        m_model.SetEnd(value);
        ShowModel();
    });
    m_swapPrevious = NewButton("Swap with prev.", kSwapPreviousId, patternBox);
    m_swapNext = NewButton("Swap with next", kSwapNextId, patternBox);
    auto* deleteAll = NewButton("Delete all", kDeleteAllId, patternBox);
    connect(m_swapPrevious, &QPushButton::clicked, this, [this] {
        m_model.SwapWithPrevious();
        ShowModel();
    });
    connect(m_swapNext, &QPushButton::clicked, this, [this] {
        m_model.SwapWithNext();
        ShowModel();
    });
    connect(deleteAll, &QPushButton::clicked, this, [this] {
        m_model.DeleteAll();
        ShowModel();
    });
    auto* edits = new QGridLayout;
    edits->addWidget(m_remove, 0, 0);
    edits->addWidget(m_beginLabel, 1, 0);
    edits->addWidget(m_begin, 1, 1);
    edits->addWidget(m_endLabel, 2, 0);
    edits->addWidget(m_end, 2, 1);
    edits->addWidget(m_swapPrevious, 3, 0, 1, 2);
    edits->addWidget(m_swapNext, 4, 0, 1, 2);
    edits->addWidget(deleteAll, 5, 0, 1, 2);
    edits->setRowStretch(6, 1);
    // Hidden edits keep their room, so the buttons below them do not jump.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_begin, m_end}) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }
    auto* patternLayout = new QHBoxLayout(patternBox);
    patternLayout->addWidget(m_patterns, 1);
    patternLayout->addLayout(edits);

    // Below: the part that gets the drum track.
    m_partLabel = new QLabel("Add automatic drum track to part", this);
    m_partLabel->setObjectName(QString::number(kPartLabelId));
    m_parts = new QComboBox(this);
    m_parts->setObjectName(QString::number(kPartListId));
    m_partLabel->setBuddy(m_parts);
    // The lines are added before the signal is connected. Adding the first item to an empty combo
    // box makes it current, and with the handler in place that would replace a drum part of, say,
    // 3 with part 0.
    for (const std::string& line : m_model.GetPartLines())
        m_parts->addItem(QString::fromStdString(line));
    connect(m_parts, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_showing)
            m_model.SelectPart(index);
    });
    auto* partRow = new QHBoxLayout;
    partRow->addWidget(m_partLabel);
    partRow->addWidget(m_parts, 1);

    auto* columns = new QHBoxLayout;
    columns->addWidget(stylesBox, 3);
    columns->addWidget(patternBox, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(partRow);
    layout->addWidget(CreateOkCancelButtons(*this));
}

// Clearing the tree changes its current item, which would tell the model that no style is
// selected; the blocker holds that signal back. Afterwards the tree no longer shows the model's
// selection, so callers follow with ShowModel.
void CSelectAutoDrumPtrn::FillStyleList() {
    const QSignalBlocker blocker(m_styles);
    m_styles->clear();
    for (int row = 0; row < m_model.GetStyleCount(); ++row) {
        auto* item = new QTreeWidgetItem(m_styles);
        const std::vector<std::string> texts = m_model.GetStyleTexts(row);
        for (int c = 0; c < int(texts.size()); ++c) {
            item->setText(c, QString::fromStdString(texts[size_t(c)]));
            // The alignment is looked up by text position, so the model must not return more texts
            // than kStyleColumns has entries.
            item->setTextAlignment(c, kStyleColumns[c].alignment);
        }
    }
}

// The model is sorted first, since the rows are rebuilt in its order; ShowModel then selects the
// row at the index the model now reports.
void CSelectAutoDrumPtrn::SortStyles(int column) {
    m_model.SortStyles(column);
    FillStyleList();
    ShowModel();
}

// Copies the model into the widgets, never the other way. While m_showing is set, the handlers for
// selections and values return without touching the model; otherwise clearing the pattern list
// would overwrite the selected line that is read further down.
void CSelectAutoDrumPtrn::ShowModel() {
    m_showing = true;
    const int style = m_model.GetSelectedStyle();
    m_styles->setCurrentItem(style >= 0 ? m_styles->topLevelItem(style) : nullptr);
    m_from->setValue(m_model.GetFromMeasure());

    // The lines are made again only when they changed (a selection alone changes none).
    std::vector<std::string> lines = m_model.GetPatternLines();
    if (lines != m_shownLines) {
        m_patterns->clear();
        QList<QTreeWidgetItem*> items;
        for (const std::string& line : lines) {
            // The list text's tab separates the range from the style's name.
            const size_t tab = line.find('\t');
            auto* item = new QTreeWidgetItem;
            // A line "12\tRock" puts "12" in the first column and "Rock" in the second. Without a
            // tab, the whole line goes in the first column.
            item->setText(0, QString::fromStdString(line.substr(0, tab)));
            if (tab != std::string::npos)
                item->setText(1, QString::fromStdString(line.substr(tab + 1)));
            items.append(item);
        }
        m_patterns->addTopLevelItems(items);
        m_shownLines = std::move(lines);
    }
    // The selection is set after any rebuild, because clearing the list deletes the old items.
    // Items stand in line order, so the model's line index is also the row.
    const int line = m_model.GetSelectedLine();
    m_patterns->setCurrentItem(line >= 0 ? m_patterns->topLevelItem(line) : nullptr);

    const CSelectAutoDrumPtrnModel::SControls& controls = m_model.GetControls();
    // The range has to come before the value, since a spin box clamps to its current limits: going
    // from 1..4 to 5..9 with a value of 6, setting the value first would end at 5. A maximum below
    // the minimum is raised to it, leaving a single allowed value.
    m_begin->setRange(controls.beginMin, std::max(controls.beginMin, controls.beginMax));
    m_begin->setValue(controls.begin);
    m_begin->setVisible(controls.beginShown);
    m_begin->setEnabled(controls.beginShown);
    m_end->setRange(controls.endMin, std::max(controls.endMin, controls.endMax));
    m_end->setValue(controls.end);
    m_end->setVisible(controls.endShown);
    m_end->setEnabled(controls.endShown);
    m_swapPrevious->setEnabled(controls.swapPreviousEnabled);
    m_swapNext->setEnabled(controls.swapNextEnabled);

    // The combo's rows follow the score's part order, so the part index is used directly; -1
    // leaves no row chosen.
    m_parts->setCurrentIndex(m_model.GetDrumPart());
    m_parts->setVisible(m_model.IsPartListShown());
    m_partLabel->setVisible(m_model.IsPartListShown());
    m_showing = false;
}

// Applies one action by its label, as the matching control would. Labels that carry a value are
// tested first and need no click. A value that is not an integer changes nothing for the numeric
// labels, though the controls are still refreshed.
void CSelectAutoDrumPtrn::Act(const SDialogAction& action) {
    const std::optional<int32_t> number = ParseDialogInteger(action.value);
    if (action.label == "Style") {
        m_model.SelectStyle(m_model.FindStyle(action.value));
    } else if (action.label == "from measure no.") {
        if (number)
            m_model.SetFromMeasure(*number);
    } else if (action.label == "Line") {
        // Counts from 0 like the rows of the pattern list, so "0" picks the first entry.
        if (number)
            m_model.SelectLine(*number);
    } else if (action.label == "Begin") {
        if (number)
            m_model.SetBegin(*number);
    } else if (action.label == "End") {
        if (number)
            m_model.SetEnd(*number);
    } else if (action.label == "Part") {
        // The part can be changed only while its list is shown, the same limit a user meets.
        if (number && m_model.IsPartListShown())
            m_model.SelectPart(*number);
    } else if (action.label == "Sort") {
        if (number) {
            m_model.SortStyles(*number);
            // ShowModel selects a style by row but does not rebuild the rows, so they must be
            // refilled in the new order first.
            FillStyleList();
        }
    } else if (!action.clicked) {
        // What follows are buttons, which act only when clicked; an action that is neither a known
        // value nor a click leaves everything as it is.
        return;
    } else if (action.label == "Insert") {
        // Uses the start measure already in the model, so a "from measure no." action has to come
        // before this one.
        m_model.Insert();
    } else if (action.label == "Insert Silents") {
        m_model.InsertSilence();
    } else if (action.label == "X") {
        m_model.RemoveSelected();
    } else if (action.label == "Swap with prev.") {
        m_model.SwapWithPrevious();
    } else if (action.label == "Swap with next") {
        m_model.SwapWithNext();
    } else if (action.label == "Delete all") {
        m_model.DeleteAll();
    }
    ShowModel();
}

// The question is a snapshot taken at the call: the style names in their current order and the
// pattern lines, one per row of text. Settings meant to appear in it must be applied beforehand.
bool CSelectAutoDrumPtrn::DoModal() {
    SUiQuestion question;
    question.caption = kCaption;
    for (int row = 0; row < m_model.GetStyleCount(); ++row)
        question.filters.push_back(m_model.GetStyle(row).name);
    for (const std::string& line : m_model.GetPatternLines())
        question.text += line + "\n";
    // OK takes the list as it stands: it is not normalised again.
    return RunModelDialog(
        *this, question, [this](const SDialogAction& action) { Act(action); }, [this] { ShowModel(); },
        [] {});
}
