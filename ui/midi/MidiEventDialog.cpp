#include "ui/midi/MidiEventDialog.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiParams.h"
#include "midi/model/MidiTrackEvent.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/undo/OperationTransaction.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/midi/MidiDialogRun.h"
#include "ui/midi/MidiEventEditing.h"
#include "ui/midi/MidiParamControls.h"

namespace {

// The row layout, in pixels of the dialog's font: a margin, the rows' pitch and height, and the columns of
// labels, placeholders and buttons.
struct SRowLayout {
    int margin;
    int rowHeight;
    int pitch;
    int labelWidth;
    int fieldLeft;
    int fieldWidth;
    int buttonLeft;
    int buttonWidth;
};

SRowLayout MakeLayout(const QWidget& dialog) {
    SRowLayout layout{};
    layout.margin = DialogUnitsToPixels(dialog, 7);
    layout.rowHeight = std::max(dialog.fontMetrics().height() + 10, 24);
    layout.pitch = layout.rowHeight + DialogUnitsToPixels(dialog, 3);
    layout.labelWidth = DialogUnitsToPixels(dialog, 60);
    layout.fieldLeft = layout.margin + layout.labelWidth + DialogUnitsToPixels(dialog, 4);
    layout.fieldWidth = DialogUnitsToPixels(dialog, 130);
    layout.buttonLeft = layout.fieldLeft + layout.fieldWidth + DialogUnitsToPixels(dialog, 10);
    layout.buttonWidth = DialogUnitsToPixels(dialog, 50);
    return layout;
}

} // namespace

CMidiEventDialog::CMidiEventDialog(CMidiTrackEvent* event, QWidget* parent, bool showDelete)
    : QDialog(parent), m_event(event), m_showDelete(showDelete) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle("MIDI Event");
    const SRowLayout layout = MakeLayout(*this);
    // Rows top to bottom in column order: the height is cut below the row of the event's last column.
    for (int row = 0; row < 9; ++row) {
        const int top = layout.margin + row * layout.pitch;
        m_labels[size_t(row)] = new QLabel(this);
        m_labels[size_t(row)]->setObjectName(QString::number(kLabelIds[row]));
        m_labels[size_t(row)]->setGeometry(layout.margin, top, layout.labelWidth, layout.rowHeight);
        m_labels[size_t(row)]->hide();
        // The placeholder only marks where the column's control goes.
        m_placeholders[size_t(row)] = new QLabel(this);
        m_placeholders[size_t(row)]->setObjectName(QString::number(kPlaceholderIds[row]));
        m_placeholders[size_t(row)]->setGeometry(layout.fieldLeft, top, layout.fieldWidth, layout.rowHeight);
        m_placeholders[size_t(row)]->hide();
    }
    // OK, Cancel and Delete stand beside the first three rows, which every event's dialog keeps.
    const char* texts[3] = {"OK", "Cancel", "&Delete"};
    const int ids[3] = {1, 2, kDeleteButton};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(texts[i], this);
        button->setObjectName(QString::number(ids[i]));
        button->setGeometry(layout.buttonLeft, layout.margin + i * layout.pitch, layout.buttonWidth,
                            layout.rowHeight);
        button->setAutoDefault(false);
        if (ids[i] == 1) {
            button->setDefault(true);
            connect(button, &QPushButton::clicked, this, [this] { accept(); });
        } else if (ids[i] == 2) {
            connect(button, &QPushButton::clicked, this, [this] { reject(); });
        } else {
            m_delete = button;
            connect(button, &QPushButton::clicked, this, [this] { OnDelete(); });
        }
    }
    resize(layout.buttonLeft + layout.buttonWidth + layout.margin, layout.margin + 9 * layout.pitch);
}

CMidiEventDialog::~CMidiEventDialog() {
    ReleaseColumns();
}

CMidiParam* CMidiEventDialog::GetParam(int column) const {
    return column >= 0 && size_t(column) < m_params.size() ? m_params[size_t(column)].get() : nullptr;
}

QWidget* CMidiEventDialog::GetControl(int column) const {
    return column >= 0 && size_t(column) < m_editors.size() ? m_editors[size_t(column)] : nullptr;
}

QRect CMidiEventDialog::GetPlaceholderRect(int column) const {
    return column >= 1 && column <= 9 ? m_placeholders[size_t(column - 1)]->geometry() : QRect();
}

void CMidiEventDialog::InitDialog() {
    // 1. Ten empty slots.
    ReleaseColumns();
    m_editors.assign(kMaxEventColumns, nullptr);
    m_params.clear();
    m_params.resize(kMaxEventColumns);
    // 2. The title is the event's status name.
    if (m_event)
        setWindowTitle(QString::fromStdString(m_event->GetParamText(0, m_valuesMode == 1)));
    // 3. The height is measured in client co-ordinates, from the row of column 4 down at least.
    const QRect fourth = GetPlaceholderRect(4);
    int bottom = fourth.top() + fourth.height();
    // 4. A parameter and its control per column; column 0 has no row.
    const int count = m_event ? std::min(m_event->GetParamCount(), kMaxEventColumns) : 0;
    for (int i = 0; i < count; ++i) {
        QRect rect;
        if (i >= 1) {
            rect = GetPlaceholderRect(i);
            bottom = std::max(bottom, rect.top() + rect.height());
        }
        std::unique_ptr<CMidiParam> param = m_event->CreateParam(i);
        if (!param)
            continue;
        param->SetValuesMode(m_valuesMode);
        param->Reload();
        m_params[size_t(i)] = std::move(param);
        // Column 0 has no place to put a control.
        QWidget* control = i >= 1 ? CreateMidiParamControl(*m_params[size_t(i)], rect, this, i + 3) : nullptr;
        m_editors[size_t(i)] = control;
        if (control) {
            QLabel* label = m_labels[size_t(i - 1)];
            label->setText(QString::fromStdString(LoadString(m_event->GetParamName(i))));
            label->show();
            control->show();
        }
    }
    // 5. One placeholder height below the last column's row.
    resize(width(), bottom + fourth.height());
    // 6. Delete on request.
    m_delete->setVisible(m_showDelete);
}

int CMidiEventDialog::DoModal() {
    InitDialog();
    return RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = windowTitle().toStdString();
            question.buttons = {"OK", "Cancel", "Delete"};
            const SUiAnswer answer = answerer->Answer(question);
            for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
                ActOnMidiDialogControl(*this, action);
                if (isHidden() && result() != 0)
                    return result();
            }
            if (answer.button == 1)
                accept();
            else if (answer.button == kDeleteButton)
                OnDelete();
            else
                reject();
            // An OK that cannot apply keeps the dialog: the scripted user has nothing more to say.
            return result() == 0 ? 2 : result();
        }
        show();
        const int code = exec();
        return code == QDialog::Rejected ? 2 : code;
    });
}

void CMidiEventDialog::accept() {
    // 1. Only for an event of a sequence.
    CMidi* midi = m_event ? m_event->GetMidi() : nullptr;
    if (!midi)
        return;
    // 2-3. Every changed value in one group.
    COperationTransaction* transaction = midi->GetTransaction();
    if (transaction)
        transaction->Begin(kChangeEventLabel);
    const bool changed = ApplyEventParams(m_event, m_params, m_editors);
    // 4. Controls go before the parameters they point to.
    ReleaseColumns();
    // 5. The outermost close hands the group to the history.
    if (transaction)
        transaction->End();
    // 6. Views only when something changed.
    if (changed)
        UpdateEventViews(midi);
    // 7. Done.
    done(1);
}

void CMidiEventDialog::reject() {
    ReleaseColumns();
    done(2);
}

void CMidiEventDialog::OnDelete() {
    ReleaseColumns();
    done(kDeleteButton);
}

void CMidiEventDialog::ReleaseColumns() {
    for (size_t i = 0; i < m_editors.size(); ++i) {
        delete m_editors[i];
        m_editors[i] = nullptr;
        if (i < m_params.size())
            m_params[i].reset();
    }
    m_editors.clear();
    m_params.clear();
}
