#pragma once

#include "ui/playback/kit/MCButton.h"

// An image check box: its checked value flips at every press of the left button (a double click therefore
// flips it twice); it shows the checked image of its variant when checked, else the normal one. The owner
// reads and writes the value directly.
class CMCCheckBox : public CMCButton {
    Q_OBJECT
public:
    explicit CMCCheckBox(QWidget* parent = nullptr);

    int GetChecked() const { return m_checked; }
    // Stores 0 or 1 and repaints.
    void SetChecked(int checked);

    int ChooseImageSlot() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_checked = 0;
};
