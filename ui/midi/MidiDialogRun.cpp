/*
 * Runs a dialog in its own modal loop or by replaying scripted actions on its controls, and
 * reduces both to true for OK. The scripted path ends in the dialog's own accept or reject, so its
 * overrides run as they do for a user. The caller must have filled the controls beforehand, since
 * the actions act on what is there.
 */
#include "ui/midi/MidiDialogRun.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStringList>

#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

bool ChooseComboText(QComboBox& combo, const std::string& text) {
    const int index = combo.findText(QString::fromStdString(text));
    if (index < 0)
        return false;
    // Qt emits activated only for user interaction, not for setCurrentIndex, so it is emitted by
    // hand.
    combo.setCurrentIndex(index);
    emit combo.activated(index);
    return true;
}

bool ActOnMidiDialogControl(QDialog& dialog, const SDialogAction& action) {
    QWidget* control = dialog.findChild<QWidget*>(QString::fromStdString(action.label));
    if (!control)
        return false;
    // Check boxes and radio buttons are caught here too. A click toggles a check box, so the
    // outcome depends on its state before, and a disabled button ignores it.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->click();
        return true;
    }
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return ChooseComboText(*combo, action.value);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(QString::fromStdString(action.value));
        // setText does not emit textEdited or editingFinished; listeners waiting for typed input
        // need both.
        emit edit->textEdited(edit->text());
        emit edit->editingFinished();
        return true;
    }
    if (auto* list = qobject_cast<QListWidget*>(control)) {
        const QStringList texts = QString::fromStdString(action.value).split('|', Qt::SkipEmptyParts);
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setSelected(texts.contains(list->item(row)->text()));
        // Emitted even if no row changed, so listeners run at least once after the whole selection
        // is in place.
        emit list->itemSelectionChanged();
        return true;
    }
    return false;
}

bool RunMidiDialog(QDialog& dialog) {
    const int result = RunDialogRequest([&dialog] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = dialog.windowTitle().toStdString();
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            for (const SDialogAction& action : ParseDialogActions(answer.paths))
                ActOnMidiDialogControl(dialog, action);
            if (answer.button == 1)
                dialog.accept();
            else
                dialog.reject();
            // The result is read from the dialog, not from the answer's button: an accept override
            // that returns without closing leaves it at 0, which counts as Cancel.
            return dialog.result() == QDialog::Accepted ? 1 : 2;
        }
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

QCheckBox* MakeMidiDialogBox(QWidget* parent, const char* text, int id) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::number(id));
    return box;
}

QComboBox* MakeMidiDialogList(QWidget* parent, int id) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::number(id));
    return list;
}

QRadioButton* MakeMidiDialogRadio(QWidget* parent, const char* text, int id) {
    auto* radio = new QRadioButton(QString::fromUtf8(text), parent);
    radio->setObjectName(QString::number(id));
    return radio;
}
