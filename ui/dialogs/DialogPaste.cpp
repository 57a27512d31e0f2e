/*
 * Asks how a paste should treat the existing bars, and writes each choice straight into the paste
 * manager's options. The model keeps a checked and an enabled state by control id; a click updates
 * that state first, then the options or the show-dialog setting. The widgets only mirror the model
 * and are refreshed after every click. SetManager has to come before DoModal, whose result says
 * just whether OK closed the dialog, since the options were already written click by click.
 */
#include "ui/dialogs/DialogPaste.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "platform/UiRequests.h"
#include "score/model/PasteOptions.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/score/PasteManager.h"

namespace {

constexpr const char* kCaption = "Paste options dialog";

struct SControlText {
    int32_t id;
    const char* text;
};
// The texts are both the labels on screen and the keys by which a scripted answer names a control,
// so they must stay distinct: a lookup takes the first match.
constexpr SControlText kControls[] = {
    {CPasteOptionsModel::IdInsert, "Insert new bars"},
    {CPasteOptionsModel::IdMerge, "Merge with existing bars"},
    {CPasteOptionsModel::IdReplace, "Replace existing bars"},
    {CPasteOptionsModel::IdBefore, "Paste before the barline"},
    {CPasteOptionsModel::IdAfter, "Paste after the barline"},
    {CPasteOptionsModel::IdShowDialog, "Show this dialog before each paste"},
};

const char* TextOf(int32_t id) {
    for (const SControlText& control : kControls) {
        if (control.id == id)
            return control.text;
    }
    return "";
}

// The match is exact, case included; 0 stands for a text that is not in the table.
int32_t IdOfText(const std::string& text) {
    for (const SControlText& control : kControls) {
        if (text == control.text)
            return control.id;
    }
    return 0;
}

bool IsBarMode(int32_t id) {
    return id == CPasteOptionsModel::IdInsert || id == CPasteOptionsModel::IdMerge ||
           id == CPasteOptionsModel::IdReplace;
}

bool IsSide(int32_t id) {
    return id == CPasteOptionsModel::IdBefore || id == CPasteOptionsModel::IdAfter;
}

} // namespace

// ---- The model

void CPasteOptionsModel::Init() {
    // Reads the options without changing them. Insert wins over Replace: with both set, only
    // Insert is checked. Merge has no flag of its own and is what remains when neither is set.
    tagPasteOptions& options = m_manager.GetOptions();
    const bool insert = options.bytes[tagPasteOptions::InsertNewBars] == 1;
    const bool replace = options.Has(tagPasteOptions::Replace);
    m_checked[IdInsert] = insert;
    m_checked[IdMerge] = !insert && !replace;
    m_checked[IdReplace] = !insert && replace;
    // The side of the barline can be chosen only while inserting.
    m_enabled[IdBefore] = insert;
    m_enabled[IdAfter] = insert;
    // Any value other than 1 counts as after the barline.
    const bool before = options.bytes[tagPasteOptions::BeforeBarline] == 1;
    m_checked[IdBefore] = before;
    m_checked[IdAfter] = !before;
    // Starts checked whatever the manager holds; nothing is stored for it unless it is clicked.
    m_checked[IdShowDialog] = true;
}

// The checked states must be set before the On... handlers run, because these read them to decide
// what to store. An id outside the three kinds is ignored.
void CPasteOptionsModel::Click(int32_t id) {
    if (IsBarMode(id)) {
        for (const int32_t other : {IdInsert, IdMerge, IdReplace})
            m_checked[other] = other == id;
        OnBarMode();
    } else if (IsSide(id)) {
        // A disabled button takes no click.
        if (!IsEnabled(id))
            return;
        m_checked[IdBefore] = id == IdBefore;
        m_checked[IdAfter] = id == IdAfter;
        OnSide();
    } else if (id == IdShowDialog) {
        m_checked[IdShowDialog] = !IsChecked(IdShowDialog);
        OnShowDialog();
    }
}

bool CPasteOptionsModel::IsChecked(int32_t id) const {
    const auto found = m_checked.find(id);
    return found != m_checked.end() && found->second;
}

// An id without an entry counts as enabled, so only the two side buttons need one.
bool CPasteOptionsModel::IsEnabled(int32_t id) const {
    const auto found = m_enabled.find(id);
    return found == m_enabled.end() || found->second;
}

void CPasteOptionsModel::OnBarMode() {
    tagPasteOptions& options = m_manager.GetOptions();
    // Both flags are written each time so that the earlier mode does not linger: going from Insert
    // to Replace turns 1, 0 into 0, 1.
    auto set = [&options](bool insert, bool replace) {
        options.bytes[tagPasteOptions::InsertNewBars] = insert ? 1 : 0;
        options.bytes[tagPasteOptions::Replace] = replace ? 1 : 0;
    };
    if (IsChecked(IdInsert)) {
        m_enabled[IdBefore] = m_enabled[IdAfter] = true;
        set(true, false);
    }
    if (IsChecked(IdMerge)) {
        // Only the buttons are disabled; the BeforeBarline byte stays, so a return to Insert shows
        // the earlier side again.
        m_enabled[IdBefore] = m_enabled[IdAfter] = false;
        set(false, false);
    }
    if (IsChecked(IdReplace)) {
        m_enabled[IdBefore] = m_enabled[IdAfter] = false;
        set(false, true);
    }
}

void CPasteOptionsModel::OnSide() {
    tagPasteOptions& options = m_manager.GetOptions();
    if (IsChecked(IdBefore))
        options.bytes[tagPasteOptions::BeforeBarline] = 1;
    if (IsChecked(IdAfter))
        options.bytes[tagPasteOptions::BeforeBarline] = 0;
}

void CPasteOptionsModel::OnShowDialog() {
    m_manager.SetShowDialog(IsChecked(IdShowDialog));
}

// ---- The dialog

CDialogPaste::CDialogPaste(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    BuildControls();
}

CDialogPaste::~CDialogPaste() = default;

void CDialogPaste::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto addGroup = [this, layout](std::initializer_list<int32_t> ids) {
        auto* box = new QGroupBox(this);
        auto* column = new QVBoxLayout(box);
        // One button group per box keeps the bar mode and the side exclusive independently of each
        // other. Buttons are registered under their control ids, so idClicked can hand its id
        // straight to the model.
        auto* group = new QButtonGroup(box);
        for (const int32_t id : ids) {
            auto* radio = new QRadioButton(QString::fromUtf8(TextOf(id)), box);
            radio->setObjectName(QString::number(id));
            group->addButton(radio, id);
            column->addWidget(radio);
            m_controls[id] = radio;
        }
        // idClicked comes from clicks and not from setChecked, so ShowModel can set the buttons
        // here without calling this handler again.
        connect(group, &QButtonGroup::idClicked, this, [this](int id) {
            if (m_model)
                m_model->Click(id);
            ShowModel();
        });
        layout->addWidget(box);
    };
    addGroup({CPasteOptionsModel::IdInsert, CPasteOptionsModel::IdMerge, CPasteOptionsModel::IdReplace});
    addGroup({CPasteOptionsModel::IdBefore, CPasteOptionsModel::IdAfter});
    auto* check = new QCheckBox(QString::fromUtf8(TextOf(CPasteOptionsModel::IdShowDialog)), this);
    check->setObjectName(QString::number(CPasteOptionsModel::IdShowDialog));
    m_controls[CPasteOptionsModel::IdShowDialog] = check;
    connect(check, &QCheckBox::clicked, this, [this] {
        if (m_model)
            m_model->Click(CPasteOptionsModel::IdShowDialog);
        ShowModel();
    });
    layout->addWidget(check);
    layout->addWidget(CreateOkCancelButtons(*this));
}

void CDialogPaste::SetManager(CPasteManager* manager) {
    m_manager = manager;
    // A null manager drops the model; the controls then keep their last state and DoModal returns
    // false.
    m_model = manager ? std::make_unique<CPasteOptionsModel>(*manager) : nullptr;
    if (m_model)
        m_model->Init();
    ShowModel();
}

QAbstractButton* CDialogPaste::GetControl(int32_t id) const {
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

void CDialogPaste::ShowModel() {
    if (!m_model)
        return;
    for (const auto& [id, control] : m_controls) {
        // Qt ignores unchecking the checked button of an exclusive group and clears it when
        // another is checked, so the order of this loop does not matter.
        control->setChecked(m_model->IsChecked(id));
        control->setEnabled(m_model->IsEnabled(id));
    }
}

bool CDialogPaste::DoModal() {
    if (!m_model)
        return false;
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            for (const int32_t id :
                 {CPasteOptionsModel::IdInsert, CPasteOptionsModel::IdMerge, CPasteOptionsModel::IdReplace}) {
                if (m_model->IsChecked(id))
                    question.text = TextOf(id);
            }
            for (const SControlText& control : kControls)
                question.filters.emplace_back(control.text);
            question.checkText = TextOf(CPasteOptionsModel::IdShowDialog);
            question.checkState = 1;
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            // Clicks are replayed in the order given, and it matters: from Merge, "Paste before
            // the barline" takes effect only after "Insert new bars" has enabled it. They reach
            // the options whichever button the answer then names.
            for (const std::string& clicked : answer.paths)
                m_model->Click(IdOfText(clicked));
            ShowModel();
            return answer.button;
        }
        // Mapped to the numbering of the scripted answer, where 1 is OK.
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

// Does not look at the show-dialog setting itself; that decision belongs before the call.
bool RunPasteOptionsDialog(CPasteManager& manager) {
    CDialogPaste dialog;
    dialog.SetManager(&manager);
    return dialog.DoModal();
}
