/*
 * Serializes the chunk tree and keeps its lengths current. Adding a tag or child raises the length
 * of the receiver and its ancestors at once, so the recursive Write calls emit stored headers
 * ahead of the bodies they describe.
 */
#include "exchange/niff/format/NiffChunk.h"

void NiffAppendLong(std::vector<uint8_t>& out, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                              uint8_t(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

void chunk::Write(std::vector<uint8_t>& out) const {
    NiffAppendLong(out, m_id);
    NiffAppendLong(out, m_length);
}

void chunk::AddLength(uint32_t n) {
    for (chunk* c = this; c != nullptr; c = c->m_parent)
        c->m_length += n;
}

void chunk::SubtractLength(uint32_t n) {
    for (chunk* c = this; c != nullptr; c = c->m_parent)
        c->m_length -= n;
}

void tag::Write(std::vector<uint8_t>& out) const {
    out.push_back(m_id);
    out.push_back(m_size);
}

void finchunkbase::Write(std::vector<uint8_t>& out) const {
    chunk::Write(out);
    const std::span<const uint8_t> fixed = GetFixedPart();
    out.insert(out.end(), fixed.begin(), fixed.end());
    for (const auto& t : m_tags)
        t->Write(out);
    if (GetPad() != 0)
        out.push_back(0);
}

tag* finchunkbase::AddTag(std::unique_ptr<tag> added) {
    tag* raw = added.get();
    const uint32_t size = raw->GetWireSize();
    m_tags.push_back(std::move(added)); // strong guarantee: on failure nothing has changed
    // A tag's wire size is even, so parity and ancestors' pad counts hold: a 1-byte fixed part
    // plus a 2-byte tag goes from length 1 to 5, still odd.
    AddLength(size);
    return raw;
}

void finlist::Write(std::vector<uint8_t>& out) const {
    chunk::Write(out);
    NiffAppendLong(out, m_type);
    for (const auto& child : m_children)
        child->Write(out);
    // Length starts at 4 and grows by even wire sizes.
    if (GetPad() != 0)
        out.push_back(0);
}

chunk* finlist::AddChunk(std::unique_ptr<chunk> child) {
    chunk* raw = child.get();
    const uint64_t size = raw->GetWireSize();
    m_children.push_back(std::move(child)); // strong guarantee: on failure nothing has changed
    // Linked only after the append succeeds; later additions inside the child then reach this list
    // through m_parent.
    raw->m_parent = this;
    AddLength(uint32_t(size));
    return raw;
}
