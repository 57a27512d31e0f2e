#pragma once

#include <QDialog>
#include <vector>

class CDialogPropertiesManager;
class QListWidget;
class QWidget;

// The window of the generated preferences dialog: the page list (2039), the navy title bar (2040), the
// controls of every page made from the dialog's windows, and the buttons "Restore default" (4), OK (1),
// Apply (3) and Cancel (2). Every control's object name is its control id. The model
// (CDialogPropertiesManager) holds the state; this window writes the user's input into it, passes each event
// on and then shows the model's state again.
class CPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog must have run OnInitDialog.
    CPropertiesDialog(CDialogPropertiesManager& dialog, QWidget* parent = nullptr);

    // Shows the model's state: the selected page's windows, texts, checks, selections, positions, enabling.
    void Refresh();
    // Closing the window by its frame or Escape is Cancel.
    void reject() override;

private:
    void MakeWidgets();
    QWidget* MakeWidget(size_t index);
    // Runs an event on the model, shows the result and closes the dialog when the model asks to.
    template <class TEvent> void Handle(TEvent event);

    CDialogPropertiesManager& m_dialog;
    QListWidget* m_pageList = nullptr;
    QWidget* m_title = nullptr;
    // One widget per window of the model, in the same order.
    std::vector<QWidget*> m_widgets;
};
