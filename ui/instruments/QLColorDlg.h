#pragma once

#include <QColorDialog>
#include <cstdint>

// The program's colour picker: the platform's colour dialog preset with an initial colour, offering the
// process-wide custom colours (CCustomColourTable::Shared). After OK the chosen colour is its result and is
// remembered among the custom colours.
//
// Scripted answers (tests): "Color=#RRGGBB" chooses the colour.
class CQLColorDlg : public QColorDialog {
    Q_OBJECT
public:
    // colour: 0x00BBGGRR (the top byte is ignored); flags: the dialog's options.
    CQLColorDlg(uint32_t colour, uint32_t flags = 0, QWidget* parent = nullptr);

    // Runs the picker modally (through the scripted answers when a test installed them); 1 for OK, 2 for
    // Cancel.
    int DoModal();
    // The chosen colour after OK (the initial one before), 0x00BBGGRR.
    uint32_t GetColor() const { return m_colour; }

    static QColor ToQColor(uint32_t colour);
    static uint32_t FromQColor(const QColor& colour);

private:
    uint32_t m_colour;
};
