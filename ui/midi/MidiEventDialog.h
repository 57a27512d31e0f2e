#pragma once

#include <QDialog>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CMidiParam;
class CMidiTrackEvent;
class QLabel;
class QPushButton;

// The event dialog (template 20600): every editable value of one MIDI event at once. Each column 1-9 has a
// row of a name label, a placeholder that gives the rectangle of the column's control, and the control
// (named by its id, 3 + column) made from the event's parameter of that column. The dialog is as tall as the
// rows down to the event's last column, one placeholder height below it, and never shorter than down to the
// row of column 4. OK applies every changed value as one undo step "Change midi event"; Cancel applies
// nothing; Delete (2016, shown on request) ends the dialog with its own result for the opener to act on.
class CMidiEventDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 20600;
    static constexpr int kDeleteButton = 2016;
    static constexpr uint32_t kChangeEventLabel = 44149;
    // Label static, placeholder static of columns 1-9.
    static constexpr int kLabelIds[9] = {20883, 20962, 20881, 20886, 20965, 20967, 20969, 20971, 20973};
    static constexpr int kPlaceholderIds[9] = {20960, 20961, 20963, 20964, 20966, 20968, 20970, 20972, 20974};

    CMidiEventDialog(CMidiTrackEvent* event, QWidget* parent, bool showDelete);
    ~CMidiEventDialog() override;

    // Makes the parameters and their controls and cuts the height (DoModal does it; tests call it to drive
    // the controls).
    void InitDialog();
    // Runs the dialog; 1 OK, 2 Cancel, 2016 Delete. A scripted user plays its actions on the controls by
    // their names; its button 1 is OK, 2016 Delete, any other Cancel.
    int DoModal();

    // The parameter and control of column i (null when it has none or after OK and Cancel).
    CMidiParam* GetParam(int column) const;
    QWidget* GetControl(int column) const;
    // The placeholder rectangle of column 1-9 in client co-ordinates.
    QRect GetPlaceholderRect(int column) const;

    // Applies the parameters in one group "Change midi event" and ends with 1; stays open when the event
    // belongs to no sequence.
    void accept() override;
    // Discards the parameters and ends with 2.
    void reject() override;

private:
    void OnDelete();
    // Destroys control and parameter of every slot, control first.
    void ReleaseColumns();

    CMidiTrackEvent* m_event;
    int32_t m_valuesMode = 1;
    std::vector<QWidget*> m_editors;
    std::vector<std::unique_ptr<CMidiParam>> m_params;
    QPushButton* m_delete = nullptr;
    std::array<QLabel*, 9> m_labels{};
    std::array<QLabel*, 9> m_placeholders{};
    bool m_showDelete;
};
