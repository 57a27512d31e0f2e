#pragma once

#include <QDialog>
#include <cstdint>

class CBtnBmpStatic;
class QCheckBox;
class QPushButton;

// A modeless tool window (template 20782) showing a picture, a check box under it and a Close button, which
// fits itself to the size of its picture. Close and Esc take the check box's state and hide the window.
// Clicks on the picture's buttons arrive at OnNotify.
class CCheckedWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 20782;
    static constexpr int kCloseId = 2, kPictureId = 1088, kCheckId = 1040;

    explicit CCheckedWindow(QWidget* parent = nullptr);
    // Loads both strings and the picture; when all three load, captions the window, gives the picture to
    // its control and fits the window to it, and shows the window when asked. False when one is missing.
    bool Create(uint32_t captionId, uint32_t checkTextId, int bitmapId, bool show);
    // Close and Esc: the check box's state is taken, the window hides.
    void reject() override;

    int GetCheck() const { return m_check; }
    CBtnBmpStatic* GetPicture() const { return m_picture; }
    QCheckBox* GetCheckBox() const { return m_checkBox; }
    QPushButton* GetCloseButton() const { return m_close; }

protected:
    // A notification from a control: its id and code.
    virtual void OnNotify(int controlId, uint32_t code);

private:
    CBtnBmpStatic* m_picture = nullptr;
    QCheckBox* m_checkBox = nullptr;
    QPushButton* m_close = nullptr;
    int m_check = 0;
};
