/*
 * Connects a multi-selection list and a Remove button to a model that makes the decisions.
 * Selection changes in the list are written to the model, and FillList copies the model's items
 * and selection back to the list. DoModal runs the dialog and finishes with the model's Ok or
 * Cancel, which copies the chosen styles or puts the removed ones back.
 */
#include "ui/instruments/TextStylesLibDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

CTextStylesLibDialog::CTextStylesLibDialog(CETextStyleMgr& library, QWidget* parent)
    : QDialog(parent), m_model(library) {
    setWindowTitle(kCaption);
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    auto* text =
        new QLabel("Select text styles, that you want to add to active ZUD document and click 'OK'.", this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QString::number(kListId));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setMinimumSize(DialogUnitsToPixels(*this, 150), DialogUnitsToPixels(*this, 90));
    row->addWidget(m_list, 1);
    auto* side = new QVBoxLayout;
    m_remove = new QPushButton("&Remove", this);
    m_remove->setObjectName(QString::number(kRemoveId));
    side->addWidget(m_remove);
    side->addStretch(1);
    row->addLayout(side);
    layout->addLayout(row);
    layout->addWidget(CreateOkCancelButtons(*this));
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        // The signal also fires while FillList selects items; those changes come from the model
        // and need not be written back.
        if (m_filling)
            return;
        // The signal does not say which items changed, so all are copied. Row and model item share
        // one number because FillList adds the rows in model order.
        for (int item = 0; item < m_list->count(); ++item)
            m_model.SetSelected(item, m_list->item(item)->isSelected());
    });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    FillList();
}

CTextStylesLibDialog::~CTextStylesLibDialog() = default;

void CTextStylesLibDialog::FillList() {
    m_filling = true;
    m_list->clear();
    for (int item = 0; item < m_model.GetItemCount(); ++item) {
        // An item can be selected only once it belongs to the list, so it is added first.
        m_list->addItem(QString::fromStdString(m_model.GetItemText(item)));
        m_list->item(item)->setSelected(m_model.IsSelected(item));
    }
    m_filling = false;
}

void CTextStylesLibDialog::OnRemove() {
    // Removing renumbers the model's items, so the list must be refilled before its rows are used
    // again.
    m_model.Remove();
    FillList();
}

bool CTextStylesLibDialog::DoModal() {
    SUiQuestion question;
    question.caption = kCaption;
    for (int item = 0; item < m_model.GetItemCount(); ++item)
        question.filters.push_back(m_model.GetItemText(item));
    const bool ok = RunModelDialog(
        *this, question,
        [this](const SDialogAction& action) {
            // A name that is not listed gives -1, which SetSelected ignores. Only the model is
            // changed here; FillList brings the selection into the list.
            if (action.label == "Select")
                m_model.SetSelected(m_model.FindItem(action.value), true);
            else if (action.label == "Remove")
                OnRemove();
        },
        [this] { FillList(); }, [] {});
    if (ok)
        m_model.Ok();
    else
        m_model.Cancel();
    return ok;
}
