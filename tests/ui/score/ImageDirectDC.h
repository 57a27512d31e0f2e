#pragma once

#include <memory>

#include <QImage>
#include <QPainter>

#include "platform/qt/QtDrawContext.h"

// The direct drawing context of a test view: a painter on an image through the Qt backend, its viewport
// origin at the canvas point the image's corner shows, open from Open until Close (a view's GetDirectDC and
// ReleaseDirectDC).
class CImageDirectDC {
public:
    IDrawContext* Open(QImage& image, DcPoint origin) {
        m_painter = std::make_unique<QPainter>(&image);
        m_dc = std::make_unique<CQtDrawContext>(*m_painter, false);
        m_dc->SetViewportOrigin(origin);
        return m_dc.get();
    }
    void Close() {
        m_dc.reset();
        m_painter.reset();
    }

private:
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<CQtDrawContext> m_dc;
};
