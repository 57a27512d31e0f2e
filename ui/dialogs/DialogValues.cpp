/*
 * Holds the helpers that model-backed dialogs share: unit conversion, integer parsing, OK/Cancel
 * buttons and one run path for two kinds of user. A scripted run turns the answer's strings into
 * actions, plays them on the model, refreshes the controls and then commits on OK. A run with a
 * real user goes through exec() and leaves the commit to the dialog itself.
 */
#include "ui/dialogs/DialogValues.h"

#include <cerrno>
#include <cstdlib>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPushButton>

#include "platform/MessageBox.h"
#include "platform/UiRequests.h"

int DialogUnitsToPixels(const QWidget& dialog, int width) {
    // Multiplies before dividing to keep the fraction: width 50 with an average character of 7
    // pixels gives 350 / 4 = 87, while 7 / 4 first would give 50.
    return width * QFontMetrics(dialog.font()).averageCharWidth() / 4;
}

std::optional<int32_t> ParseDialogInteger(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    // strtoll needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string trimmed(text.substr(first, text.find_last_not_of(" \t") - first + 1));
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise reject
    // a good number.
    errno = 0;
    const long long value = std::strtoll(trimmed.c_str(), &end, 10);
    // "12a" fails because end stops at the a, "-" because nothing was converted, and 2147483648
    // because it fits long long but not int32_t.
    if (errno != 0 || end == trimmed.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return int32_t(value);
}

void ShowEnterIntegerMessage() {
    MessageBoxText(kEnterIntegerMessage, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
}

std::vector<SDialogAction> ParseDialogActions(const std::vector<std::string>& paths) {
    std::vector<SDialogAction> actions;
    for (const std::string& path : paths) {
        SDialogAction action;
        // Splits at the first equals sign, so "a=b=c" gives label "a" and value "b=c"; "a=" types
        // an empty value and is not a click.
        const size_t equals = path.find('=');
        if (equals == std::string::npos) {
            action.label = path;
            action.clicked = true;
        } else {
            action.label = path.substr(0, equals);
            action.value = path.substr(equals + 1);
        }
        actions.push_back(std::move(action));
    }
    return actions;
}

QDialogButtonBox* CreateOkCancelButtons(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

bool RunModelDialog(QDialog& dialog, SUiQuestion question,
                    const std::function<void(const SDialogAction&)>& act, const std::function<void()>& show,
                    const std::function<void()>& commit) {
    const int result = RunDialogRequest([&] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            question.kind = SUiQuestion::Dialog;
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            for (const SDialogAction& action : ParseDialogActions(answer.paths))
                act(action);
            // Runs on Cancel too, so the controls match the model whichever button the answer
            // names; the commit below is reached with button 1 alone.
            show();
            if (answer.button != 1)
                return 2;
            commit();
            return 1;
        }
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}
