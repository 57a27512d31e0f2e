#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>

#include "midi/playback/sampler/NativeSoundsPlayer.h"

class CNativeEffectParamsPanel;
class CVstEffect;
class QLabel;
class QPushButton;
class QScrollBar;

// Where the parameter window's controls go in a client area of the given size: the two labels share the
// width in halves, the panel and its scroll bar take the rest down to the buttons, OK and Cancel sit side by
// side, centred at the bottom.
struct SParamsWindowLayout {
    QRect plugin;
    QRect manufacturer;
    QRect panel;
    QRect scrollBar;
    QRect ok;
    QRect cancel;
};
SParamsWindowLayout ParamsWindowLayout(QSize client, int scrollBarWidth);
// The smallest client size that keeps the panel 26 pixels high and both buttons side by side.
QSize ParamsWindowMinimumSize(int scrollBarWidth);

// "Effect parameters": the generic editor of one plug-in's parameters, a modeless window on the main window
// (template 357). It shows the plug-in's product and vendor, a panel of rows with sliders and a scroll bar
// over the parameters. The close box, OK and Cancel only hide it and tell the listener.
class CNativeEffectParamsDialog final : public QDialog, public IVstParamsWindow {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 357;
    static constexpr int kMinimumPanelHeight = 26;

    // Without a plug-in the window shows no names and no rows.
    CNativeEffectParamsDialog(CVstEffect* effect, QWidget* parent);
    ~CNativeEffectParamsDialog() override;

    void Show() override;
    void Hide() override;
    bool IsVisible() const override { return isVisible(); }
    void SetListener(CVstWndListener* listener) override { m_listener = listener; }
    // Applied on the user-interface thread (queued there from another thread).
    void ParamChanged(int32_t index, float value) override;

    CNativeEffectParamsPanel* GetPanel() const { return m_panel; }
    // The bar's range follows the rows shown; without parameters it is shown disabled.
    void SetScroll(int visibleRows, int count, int first);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;
    void accept() override;

private:
    void CloseByUser();

    CVstEffect* m_effect = nullptr;
    CVstWndListener* m_listener = nullptr;
    QLabel* m_plugin = nullptr;
    QLabel* m_manufacturer = nullptr;
    CNativeEffectParamsPanel* m_panel = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
