/*
 * Shows a window onto the parameter list with just as many row widgets as fit, and points them at
 * other parameters when the first row changes. Resizing and scrolling both end in LayOut, which
 * adjusts the number of rows, refreshes each and finally reports the result through ScrollChanged.
 */
#include "ui/playback/NativeEffectParamsPanel.h"

#include <algorithm>

#include "midi/playback/sampler/VstHost.h"
#include "ui/playback/NativeEffectParamControls.h"

CNativeEffectParamsPanel::CNativeEffectParamsPanel(CVstEffect* effect, QWidget* parent)
    : QFrame(parent), m_effect(effect) {
    setObjectName("2108");
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void CNativeEffectParamsPanel::SetFirstRow(int32_t index) {
    if (index == m_first)
        return;
    m_first = index;
    LayOut();
}

void CNativeEffectParamsPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    LayOut();
}

void CNativeEffectParamsPanel::LayOut() {
    const QRect client = contentsRect();
    const int32_t count = m_effect ? std::max(0, m_effect->GetNumParams()) : 0;
    const int32_t remaining = std::max(0, count - m_first);
    const int32_t fitting = std::max(0, client.height() / kRowHeight);
    // With 25 parameters, the first row at 20 and room for 10, 5 rows are shown.
    const size_t shown = static_cast<size_t>(std::min(remaining, fitting));

    // Rows that no longer fit go; missing ones are made hidden and shown once placed.
    while (m_rows.size() > shown) {
        // Deleting the widget also takes it out of its parent's children, so no second deletion
        // follows.
        delete m_rows.back();
        m_rows.pop_back();
    }
    while (m_rows.size() < shown) {
        const int id = kFirstRowId + kRowIdStep * static_cast<int>(m_rows.size());
        m_rows.push_back(new CNativeEffectParamControls(m_effect, id, this));
    }
    for (size_t k = 0; k < m_rows.size(); ++k) {
        CNativeEffectParamControls* row = m_rows[k];
        if (row->width() != client.width() || row->height() != kRowHeight)
            row->setGeometry(client.left(), client.top() + static_cast<int>(k) * kRowHeight, client.width(),
                             kRowHeight);
        row->show();
        // The index must be set before Refresh, which reads the parameter it names.
        row->SetParamIndex(m_first + static_cast<int32_t>(k));
        row->Refresh();
    }
    emit ScrollChanged(static_cast<int>(shown), count, m_first);
}

void CNativeEffectParamsPanel::ParamChanged(int32_t index, float value) {
    if (index < m_first)
        return;
    // With the first row at 10, parameter 12 goes to row 2. A change outside the rows is dropped;
    // Refresh reads the value when the parameter scrolls into view.
    const auto position = static_cast<size_t>(index - m_first);
    if (position < m_rows.size())
        m_rows[position]->SetValue(value);
}
