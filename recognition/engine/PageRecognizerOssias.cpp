#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"

int CPageRecognizer::FindOssias(CRecogPageResult& result) {
    result.ResetCursor(0);
    if (m_staveTable)
        result.BuildOssias(*m_staveTable);
    return 0;
}
