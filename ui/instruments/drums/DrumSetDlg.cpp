#include "ui/instruments/drums/DrumSetDlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <optional>

#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/instruments/drums/DrumSetTemplateDlgs.h"
#include "ui/instruments/drums/DrumStatic.h"

namespace {

constexpr const char* kCaption = "Percussion map";
constexpr const char* kHint =
    "Drag & drop to reconnect. Right click on the linestaff to delete link. Shift+click to sound.";
constexpr uint32_t kTextOneLine = 61608;   // "1 line"
constexpr uint32_t kTextManyLines = 61609; // "%i lines"

QString TabText(int kit) {
    if (kit == 1)
        return QString::fromStdString(LoadString(kTextOneLine));
    QString text = QString::fromStdString(LoadString(kTextManyLines));
    return text.replace(QStringLiteral("%i"), QString::number(kit));
}

// A field named by a scripted action: "note <n>" or "position <p>".
const CDrumField* FindScriptField(const CDrumStaticModel& grid, const std::string& text) {
    const QString trimmed = QString::fromStdString(text).trimmed();
    const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 2)
        return nullptr;
    bool ok = false;
    const int number = words[1].toInt(&ok);
    if (!ok)
        return nullptr;
    if (words[0] == QLatin1String("note"))
        return grid.FindNoteField(number);
    if (words[0] == QLatin1String("position"))
        return grid.FindPositionField(number);
    return nullptr;
}

QPoint Centre(const CDrumField& field) {
    return QPoint((field.left + field.right) / 2, (field.top + field.bottom) / 2);
}

} // namespace

CDrumSetDlg::CDrumSetDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(QString::fromUtf8(kCaption));
    BuildControls();
}

CDrumSetDlg::~CDrumSetDlg() = default;

void CDrumSetDlg::BuildControls() {
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QString::number(kTabsId));
    m_tabs->setExpanding(false);
    for (int kit = 1; kit <= CDrumKitTable::kKitCount; ++kit)
        m_tabs->addTab(TabText(kit));
    m_grid = new CDrumStatic(m_model.GetGrid(), this);
    m_grid->setObjectName(QString::number(kGridId));
    left->addWidget(m_tabs);
    left->addWidget(m_grid);
    auto* hint = new QLabel(QString::fromUtf8(kHint), this);
    hint->setObjectName(QString::number(kHintId));
    hint->setWordWrap(true);
    left->addWidget(hint);
    layout->addLayout(left);

    auto* right = new QVBoxLayout;
    m_default = new QPushButton(QStringLiteral("&Default"), this);
    m_default->setObjectName(QString::number(kDefaultId));
    auto* group = new QGroupBox(QStringLiteral("Template"), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_templateName = new QLabel(group);
    m_templateName->setObjectName(QString::number(kTemplateNameId));
    m_templateName->setMinimumWidth(140);
    m_loadTemplate = new QPushButton(QStringLiteral("Load template"), group);
    m_loadTemplate->setObjectName(QString::number(kLoadTemplateId));
    m_saveTemplate = new QPushButton(QStringLiteral("Save as template"), group);
    m_saveTemplate->setObjectName(QString::number(kSaveTemplateId));
    groupLayout->addWidget(m_templateName);
    groupLayout->addWidget(m_loadTemplate);
    groupLayout->addWidget(m_saveTemplate);
    right->addSpacing(m_tabs->sizeHint().height());
    right->addWidget(m_default);
    right->addWidget(group);
    right->addStretch(1);
    QDialogButtonBox* buttons = CreateOkCancelButtons(*this);
    buttons->setOrientation(Qt::Vertical);
    right->addWidget(buttons);
    layout->addLayout(right);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (m_initialised)
            OnTabChange(index);
    });
    connect(m_grid, &CDrumStatic::Changed, this, [this] { OnGridChange(); });
    connect(m_default, &QPushButton::clicked, this, [this] { OnDefault(); });
    connect(m_loadTemplate, &QPushButton::clicked, this, [this] { OnLoadTemplate(); });
    connect(m_saveTemplate, &QPushButton::clicked, this, [this] { OnSaveTemplate(); });
}

void CDrumSetDlg::OnInitDialog() {
    m_initialised = false;
    m_model.Init();
    m_tabs->setCurrentIndex(m_model.GetKit() - 1);
    ShowTemplateName();
    m_grid->update();
    m_initialised = true;
}

void CDrumSetDlg::ShowTemplateName() {
    m_templateName->setText(QString::fromStdString(m_model.GetTemplateName()));
}

void CDrumSetDlg::OnTabChange(int index) {
    m_model.ChangeKit(index + 1);
    m_grid->update();
}

void CDrumSetDlg::OnGridChange() {
    m_model.GridChanged();
    ShowTemplateName();
}

void CDrumSetDlg::OnDefault() {
    m_model.Default();
    ShowTemplateName();
    m_grid->update();
}

void CDrumSetDlg::OnLoadTemplate() {
    CDrumSetLoadTemplateDlg dialog(this);
    if (!dialog.DoModal() || dialog.GetName().empty())
        return;
    m_model.LoadTemplate(dialog.GetName());
    ShowTemplateName();
    m_grid->update();
}

void CDrumSetDlg::OnSaveTemplate() {
    CDrumSetSaveTemplateDlg dialog(this);
    if (!dialog.DoModal() || dialog.GetName().empty())
        return;
    m_model.SaveTemplate(dialog.GetName());
    ShowTemplateName();
}

void CDrumSetDlg::accept() {
    m_model.Accept();
    QDialog::accept();
}

void CDrumSetDlg::Act(const SDialogAction& action) {
    CDrumStaticModel& grid = m_model.GetGrid();
    CDrumStaticModel::SResult result;
    if (action.label == "Tab") {
        for (int i = 0; i < m_tabs->count(); ++i)
            if (m_tabs->tabText(i).toStdString() == action.value)
                m_tabs->setCurrentIndex(i);
        return;
    }
    if (action.label == "Drag") {
        const size_t comma = action.value.find(',');
        if (comma == std::string::npos)
            return;
        const CDrumField* from = FindScriptField(grid, action.value.substr(0, comma));
        const CDrumField* to = FindScriptField(grid, action.value.substr(comma + 1));
        if (from == nullptr || to == nullptr)
            return;
        const QPoint start = Centre(*from), end = Centre(*to);
        grid.LButtonDown(start.x(), start.y(), false);
        grid.MouseMove(end.x(), end.y(), true, false);
        result = grid.LButtonUp();
    } else if (action.label == "Right") {
        if (const CDrumField* field = FindScriptField(grid, action.value)) {
            const QPoint point = Centre(*field);
            result = grid.RButtonDown(point.x(), point.y());
        }
    } else if (action.label == "Sound") {
        if (const CDrumField* field = FindScriptField(grid, action.value)) {
            const QPoint point = Centre(*field);
            grid.LButtonDown(point.x(), point.y(), true);
            result = grid.LButtonUp();
        }
    } else if (action.clicked && action.label == "Default") {
        OnDefault();
    } else if (action.clicked && action.label == "Load template") {
        OnLoadTemplate();
    } else if (action.clicked && action.label == "Save as template") {
        OnSaveTemplate();
    }
    if (result.notify)
        OnGridChange();
    m_grid->update();
}

bool CDrumSetDlg::DoModal() {
    OnInitDialog();
    SUiQuestion question;
    question.caption = kCaption;
    for (int i = 0; i < m_tabs->count(); ++i)
        question.filters.push_back(m_tabs->tabText(i).toStdString());
    return RunModelDialog(
        *this, question, [this](const SDialogAction& action) { Act(action); }, [this] { ShowTemplateName(); },
        [this] { m_model.Accept(); });
}
