#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QDialog;
class QDialogButtonBox;
class QWidget;
struct SUiQuestion;

// What the small score dialogs share: typed numbers read as their stored type, the message that refuses a
// text that is not one, and the scripted user's actions on named controls.

// A width in dialog units as pixels of the dialog's font: a dialog unit across is a quarter of the font's
// average character width, so layouts given in dialog units grow with the font.
int DialogUnitsToPixels(const QWidget& dialog, int width);

// A whole number typed into an edit (white space around it allowed); none for any other text and for a
// number outside the 32-bit range.
std::optional<int32_t> ParseDialogInteger(std::string_view text);
// The standard refusal of an edit whose text is not a whole number.
constexpr const char* kEnterIntegerMessage = "Please enter an integer.";
void ShowEnterIntegerMessage();

// One action of a scripted answer: "label=value" types value into the control labelled label (or chooses
// it in a list); a bare label clicks the control (value empty, clicked true).
struct SDialogAction {
    std::string label;
    std::string value;
    bool clicked = false;
};
std::vector<SDialogAction> ParseDialogActions(const std::vector<std::string>& paths);

// Runs a property dialog whose values live in a model. With a scripted user (tests) the question goes to it
// instead of showing the dialog: its actions are played through act, show brings the controls in line with
// the model, and OK commits the model through commit. Without one the dialog runs modally (its own OK
// commits). The question's kind and buttons are filled in here. True for OK.
bool RunModelDialog(QDialog& dialog, SUiQuestion question,
                    const std::function<void(const SDialogAction&)>& act, const std::function<void()>& show,
                    const std::function<void()>& commit);

// The OK and Cancel buttons of a dialog, named "1" and "2" for the scripted answers and wired to accept and
// reject; the caller places the box in its layout.
QDialogButtonBox* CreateOkCancelButtons(QDialog& dialog);
