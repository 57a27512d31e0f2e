// The readers of the instrument files over arbitrary bytes: every input goes through the drum-style reader
// (header only, then with events, then the event walk), the drum-set and tablature template readers and the
// text-style library reader, and what was read is written out again.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "score/instruments/DrumSetTemplate.h"
#include "score/instruments/DrumStyle.h"
#include "score/instruments/TabTemplate.h"
#include "score/instruments/TextStyleLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* problem = nullptr;
    CDrumStyle header;
    header.ParseFile(data, size, false, problem);
    CDrumStyle style;
    if (style.ParseFile(data, size, true, problem) || style.HasEvents()) {
        // A style that loaded is walked as the drum track walks it, over a few score measures.
        style.SetRange(3, CDrumStyle::kOpenEnd);
        for (int32_t measure = 0; measure < 8; ++measure) {
            style.BeginMeasure(measure);
            int guard = 0;
            while (style.NextEvent() && ++guard < 1 << 20) {
            }
        }
        style.ToFileBytes();
        style.GetListText();
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CDrumSetTemplateMap drumSets;
    drumSets.ParseText(text);
    drumSets.ToText();
    CTabTemplateMap tablatures;
    tablatures.ParseText(text, true);
    tablatures.ParseText(text, false);
    tablatures.ToText();

    std::vector<tagETextStyle> styles;
    ParseTextStyleLibrary(data, size, styles, problem);
    return 0;
}
