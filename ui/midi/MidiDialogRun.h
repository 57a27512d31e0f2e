#pragma once

#include <string>

class QCheckBox;
class QComboBox;
class QDialog;
class QRadioButton;
class QWidget;
struct SDialogAction;

// How the MIDI dialogs run. Modally for a user; with a scripted answerer installed (tests, quiet runs) the
// answerer is asked instead: the question (kind Dialog) carries the dialog's title as caption, and each of
// the answer's paths is an action on a control named by its object name, played in order:
// "<name>=<text>" types the text into an edit, chooses the entry with that text in a drop-down list, or
// selects exactly the entries with those texts (separated by '|') in a list box; "<name>" clicks a button.
// Answer button 1 then runs the dialog's OK, any other its Cancel. True for OK.
bool RunMidiDialog(QDialog& dialog);

// Plays one action on the dialog's control (as above); false when the dialog has no such control.
bool ActOnMidiDialogControl(QDialog& dialog, const SDialogAction& action);

// Chooses the entry of a drop-down list as a user does (the list's activated signal follows); false when no
// entry has the text.
bool ChooseComboText(QComboBox& combo, const std::string& text);

// Controls of the MIDI dialogs, each named by its control id (the object name the actions above and the
// dialogs' callers find it by).
QCheckBox* MakeMidiDialogBox(QWidget* parent, const char* text, int id);
QComboBox* MakeMidiDialogList(QWidget* parent, int id);
QRadioButton* MakeMidiDialogRadio(QWidget* parent, const char* text, int id);
