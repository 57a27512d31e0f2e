#pragma once

// What the MIDI dialog tests share: finding a control by its object name, choosing in lists and typing as a
// user does, and a picture of a dialog written into the build tree.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "ui/midi/MidiDialogRun.h"

namespace midi_dialog_test {

template <class T> T* Control(QWidget& dialog, int id) {
    T* control = dialog.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

inline void Choose(QWidget& dialog, int id, const char* text) {
    QComboBox* combo = Control<QComboBox>(dialog, id);
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(ChooseComboText(*combo, text)) << id << " has no entry " << text;
}

inline std::string Text(QWidget& dialog, int id) {
    if (auto* combo = dialog.findChild<QComboBox*>(QString::number(id)))
        return combo->currentText().toStdString();
    QLineEdit* edit = Control<QLineEdit>(dialog, id);
    return edit ? edit->text().toStdString() : std::string();
}

// Selects the whole text and types over it, key by key.
inline void TypeOver(QWidget& dialog, int id, const char* text) {
    QLineEdit* edit = Control<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The edit loses the focus, as when the user tabs away.
inline void Leave(QWidget& dialog, int id) {
    QLineEdit* edit = Control<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

inline void SavePicture(QDialog& dialog, const char* name) {
    dialog.show();
    dialog.adjustSize();
    QApplication::processEvents();
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path)));
    std::printf("%s\n", path.c_str());
}

} // namespace midi_dialog_test
