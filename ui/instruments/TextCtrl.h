#pragma once

#include <QFrame>
#include <string>

class CETextStyleMgr;

// The style preview: the sample text (or, without one, the style's name) drawn at the top-left corner on
// white, in the style's font and colour as the score painter makes them. Draws nothing until a collection
// is set.
class CTextCtrl : public QFrame {
    Q_OBJECT
public:
    explicit CTextCtrl(QWidget* parent = nullptr);

    void SetStyles(const CETextStyleMgr* styles) { m_styles = styles; }
    void SetStyle(int position) { m_position = position; }
    void SetSampleText(const std::string& text) { m_sample = text; }
    int GetStyle() const { return m_position; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CETextStyleMgr* m_styles = nullptr;
    int m_position = 0;
    std::string m_sample;
};
