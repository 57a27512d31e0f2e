#pragma once

#include <cstdint>

#include "ui/score/ToolBox.h"

class CDocumentContext;

// The main frame's mini console: To beginning, Stop, Play/Pause and Record, with the spring-loaded tempo
// slider under them. Its buttons send their commands to the main window like every tool-box control.
class CQLMiniConsole : public CQLToolBox {
public:
    static constexpr int32_t kTitle = 1170;
    static constexpr int32_t kToBeginning = 1171;
    static constexpr int32_t kStop = 1172;
    static constexpr int32_t kPlayPause = 1173;
    static constexpr int32_t kRecord = 1174;
    static constexpr int32_t kTempoSlider = 1175;
    static constexpr int kWidth = 124;
    static constexpr int kHeight = 44;
    // The document notification after which the transport buttons show the sequence's state.
    static constexpr int kTransportChanged = 13;

    explicit CQLMiniConsole(QWidget* parent = nullptr) : CQLToolBox(parent) {}

    // Makes the console's window and its controls.
    bool Create(QWidget* frame, uint32_t style, int32_t id);
    QSize CalcFixedLayout(bool stretch, bool horizontal) override;
    QSize CalcDynamicLayout(int length, uint32_t mode) override;
    // The four buttons as in a tool box; the slider follows the console's enabled flag.
    void OnUpdateCmdUI(const ToolCommandRoute& route, bool disableWithoutHandler) override;
    // Enables or disables every control.
    void EnableAll(bool enable);
    bool IsAllEnabled() const { return m_enabled; }
    // Play/Pause checked while the document's sequence plays unpaused, Record while it records.
    void UpdateTransportState(CDocumentContext* document, int notification);

    CQLToolBoxBtn* GetButton(int32_t id) const;
    CQLTempoToolBoxSlider* GetSlider() const { return m_slider; }

private:
    QSize Layout();

    CQLTempoToolBoxSlider* m_slider = nullptr;
    bool m_enabled = true;
};
