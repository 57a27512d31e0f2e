// The MusicXML reader over arbitrary bytes: the bytes are parsed into a document tree as a member of an
// archive would be, and every element, attribute and text of what parsed is walked with the checked number
// parsers the importer uses; then the same bytes, as a file, are imported into an empty score as opening a
// document does. Bytes that start like a ZIP archive are written as ".mxl", so that the archive reader runs
// too; anything else as ".xml".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "exchange/musicxml/MusicXmlImport.h"
#include "exchange/musicxml/XmlDocument.h"
#include "fuzz/FuzzDocument.h"
#include "score/structure/Score.h"
#include "score/undo/OperationTransaction.h"

namespace {

uint32_t WalkTree(const CQLXmlElement* root) {
    uint32_t sum = 0;
    // Iterative, so that a deeply nested input cannot exhaust the stack here.
    const CQLXmlElement* element = root;
    while (element) {
        int64_t integer = 0;
        double decimal = 0;
        sum += uint32_t(element->GetName().size() + GetText(element).size());
        if (ParseXmlInteger(GetText(element), integer))
            sum += uint32_t(integer);
        if (ParseXmlDecimal(GetText(element), decimal))
            sum += 1;
        for (const CQLXmlAttribute* a = element->GetFirstAttribute(); a; a = a->GetNext()) {
            std::string value;
            if (GetAttribute(element, a->GetName(), value))
                sum += uint32_t(value.size());
            if (ParseXmlInteger(a->GetValue(), integer))
                sum += uint32_t(integer);
        }
        if (element->FindChild("voice"))
            sum += 1;
        // Depth first: the first child, else the next sibling of the nearest ancestor that has one.
        if (element->GetFirstChild()) {
            element = element->GetFirstChild();
            continue;
        }
        while (element && element != root && !element->GetNextSibling())
            element = element->GetParent();
        element = element && element != root ? element->GetNextSibling() : nullptr;
    }
    return sum;
}

// The scratch file of this process for the given extension, in the temporary folder; removed at exit.
const std::filesystem::path& ScratchPath(bool archive) {
    static const std::filesystem::path folder = [] {
        std::error_code error;
        std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        return error ? std::filesystem::path("/tmp") : temp;
    }();
    static const std::string stem = "quillora-fuzz-musicxml-" + std::to_string(::getpid());
    static const std::filesystem::path plain = folder / (stem + ".xml");
    static const std::filesystem::path compressed = folder / (stem + ".mxl");
    static const struct SRemover {
        ~SRemover() {
            std::error_code error;
            std::filesystem::remove(plain, error);
            std::filesystem::remove(compressed, error);
        }
    } remover;
    return archive ? compressed : plain;
}

bool WriteScratch(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        CQLXmlDocument tree;
        std::string message;
        ParseXmlBuffer(tree, bytes, "fuzz.xml", &message);
        // Kept, so that the walk is not optimised away.
        static volatile uint32_t sink;
        sink = WalkTree(tree.GetRoot()) + uint32_t(message.size());
        (void)sink;
    }

    const bool archive = bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
    const std::filesystem::path& path = ScratchPath(archive);
    if (!WriteScratch(path, data, size))
        return 0;
    // Declared in this order so that the importer finishes the score before the transaction and the score go.
    CFuzzDocument document;
    CScore score;
    score.SetDocument(&document);
    COperationTransaction transaction(&document, nullptr, &document.counter);
    CMusicXmlImport importer(&score, nullptr);
    importer.Import(&transaction, path);
    return 0;
}
