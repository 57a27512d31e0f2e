#include "recognition/symbols/PedalLineTracer.h"

CPedalLineTracer::CPedalLineTracer(const CRleImage* image, const CLocStaveParams& params)
    : m_image(image), m_params(params) {}

bool CPedalLineTracer::Test(const TPixelRect&) {
    return false;
}
