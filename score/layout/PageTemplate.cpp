#include "score/layout/PageTemplate.h"

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

void CPageTemplate::Write(CZudWriter& writer) const {
    writer.WriteI32(width);
    writer.WriteI32(height);
    writer.WriteI32(topMargin);
    writer.WriteI32(bottomMargin);
    writer.WriteI32(leftMargin);
    writer.WriteI32(rightMargin);
    writer.WriteU8(uint8_t(paperKind));
    writer.WriteU8(uint8_t(orientation));
    writer.WriteString(name);
    writer.WriteU8(uint8_t(sideValue));
    writer.WriteI32(topAdjustment);
    writer.WriteI32(bottomAdjustment);
    writer.WriteI32(leftAdjustment);
    writer.WriteI32(rightAdjustment);
}

bool CPageTemplate::Read(CZudReader& reader, bool zudFlag) {
    const uint16_t version = reader.GetVersion();
    const bool wide = !zudFlag || version >= kFirstVersionWithWideMargins;
    width = reader.ReadI32();
    height = reader.ReadI32();
    int32_t* margins[] = {&topMargin, &bottomMargin, &leftMargin, &rightMargin};
    for (int32_t* margin : margins)
        *margin = wide ? reader.ReadI32() : int32_t(reader.ReadU16());
    paperKind = reader.ReadU8();
    orientation = reader.ReadU8();
    name = reader.ReadString();
    sideValue = reader.ReadU8();
    if (wide) {
        topAdjustment = reader.ReadI32();
        bottomAdjustment = reader.ReadI32();
    }
    if (version >= kFirstVersionWithSideAdjustments) {
        leftAdjustment = reader.ReadI32();
        rightAdjustment = reader.ReadI32();
    }
    return !reader.Overrun();
}
