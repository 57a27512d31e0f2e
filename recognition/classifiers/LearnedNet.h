#pragma once

#include <cstdint>
#include <span>
#include <string>

struct TBox;

namespace sagacor {

class Image;
struct SymbolData;

// One trained classifier net: a 29 x 29 grey picture goes in, one score per class comes out. Every net of
// the library is a subclass with its own class list and weight table. The net starts unloaded; Load makes
// it usable, and callers never classify with a net that is not loaded.
class LearnedNet {
public:
    virtual ~LearnedNet() = default;

    // Builds the net from the table SetTable gave it and answers the loaded flag. Without a table the net
    // stays unloaded; a table of the wrong length throws sagacor::FileReadException and leaves it unloaded.
    virtual bool Load();
    // The weight table the next Load reads (GetWeightCount floats from GetWeights); the caller keeps it alive
    // while the net is loaded. An empty span is no table.
    void SetTable(std::span<const float> table) { m_table = table; }
    // Best class and margin of the box of image into result. Today it leaves result as it is: a net can
    // classify only once it has been loaded, and no net loads yet.
    virtual void ClassifyBest(const Image& image, const TBox& box, SymbolData& result);

    virtual int GetOutputCount() const = 0;
    // Class id of output i, 0 outside 0 .. GetOutputCount() - 1.
    virtual int GetClassId(int i) const = 0;
    // Floats in the net's weight table and its start; 0 and null while the net has no table.
    virtual int GetWeightCount() const = 0;
    virtual const float* GetWeights() const = 0;
    // The library's data folder followed by the net's name.
    virtual std::string GetFileName() const = 0;

    bool IsLoaded() const { return m_loaded; }

protected:
    LearnedNet() = default;
    LearnedNet(const LearnedNet&) = default;
    LearnedNet& operator=(const LearnedNet&) = default;

    std::span<const float> GetTable() const { return m_table; }

private:
    std::span<const float> m_table;
    bool m_loaded = false;
};

} // namespace sagacor
