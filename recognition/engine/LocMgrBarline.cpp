#include "recognition/engine/LocMgrBarline.h"

void CLocMgrBarline::AddBarline(int /*stave*/, const TShortRect& /*box*/, int /*flag1*/, int /*flag2*/) {}
