#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

class CScoreObject;

// Loaded objects by their stored id, as the loaders build it before references are resolved. A long score
// holds hundreds of thousands of objects and is only filled and looked up, never walked, so the map keeps no
// node per entry. Ids a save wrote lie close together: those are kept in a table indexed by id from the
// lowest (`ReserveRange`). Any other id moves the map to one open-addressed table (linear probing, at most
// half full).
class CObjectIdMap {
public:
    CObjectIdMap() = default;
    CObjectIdMap(std::initializer_list<std::pair<int32_t, CScoreObject*>> entries) {
        reserve(entries.size());
        for (const auto& [id, object] : entries)
            (*this)[id] = object;
    }

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

    void clear() {
        m_slots.clear();
        m_direct.clear();
        m_directBase = 0;
        m_count = 0;
    }

    // Keeps ids from `lowest` to `highest` in a table indexed by id. Only on an empty map, and only when the
    // range is at most a few times `count`, the number of entries expected: else a no-op.
    void ReserveRange(int32_t lowest, int32_t highest, size_t count) {
        if (m_count != 0 || highest < lowest)
            return;
        const uint64_t span = uint64_t(int64_t(highest) - int64_t(lowest)) + 1;
        if (span > uint64_t(count) * 4 + 64)
            return;
        clear();
        m_directBase = lowest;
        m_direct.assign(size_t(span), DirectSlot{});
    }

    // Makes room for `count` entries without growing again (the table indexed by id has its room already).
    void reserve(size_t count) {
        if (!m_direct.empty())
            return;
        size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        if (capacity > m_slots.size())
            Rehash(capacity);
    }

    // The object stored under `id`, added as null when the id is new.
    CScoreObject*& operator[](int32_t id) {
        if (!m_direct.empty()) {
            if (DirectSlot* slot = DirectSlotOf(id)) {
                if (!slot->used) {
                    slot->used = true;
                    ++m_count;
                }
                return slot->object;
            }
            MoveDirectToSlots();
        }
        if ((m_count + 1) * 2 > m_slots.size())
            Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        Slot& slot = m_slots[Probe(id)];
        if (!slot.used) {
            slot = Slot{id, true, nullptr};
            ++m_count;
        }
        return slot.object;
    }

    // Where the object stored under `id` is kept, or null when the id has no entry. One probe answers both
    // whether the id is there and what it holds.
    CScoreObject* const* Lookup(int32_t id) const {
        if (!m_direct.empty()) {
            const DirectSlot* slot = DirectSlotOf(id);
            return slot && slot->used ? &slot->object : nullptr;
        }
        if (m_slots.empty())
            return nullptr;
        const Slot& slot = m_slots[Probe(id)];
        return slot.used ? &slot.object : nullptr;
    }

    // The object stored under `id`, or null when there is none.
    CScoreObject* Find(int32_t id) const {
        CScoreObject* const* entry = Lookup(id);
        return entry ? *entry : nullptr;
    }

    bool Contains(int32_t id) const { return Lookup(id) != nullptr; }

private:
    struct Slot {
        int32_t id = 0;
        bool used = false;
        CScoreObject* object = nullptr;
    };

    // The slot holding `id`, or the empty slot where it would go. The table is never full.
    size_t Probe(int32_t id) const {
        const size_t mask = m_slots.size() - 1;
        // Fibonacci hashing spreads the consecutive ids a file holds over the whole table.
        size_t index = size_t((uint64_t(uint32_t(id)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (m_slots[index].used && m_slots[index].id != id)
            index = (index + 1) & mask;
        return index;
    }

    struct DirectSlot {
        CScoreObject* object = nullptr;
        bool used = false;
    };

    DirectSlot* DirectSlotOf(int32_t id) {
        return const_cast<DirectSlot*>(std::as_const(*this).DirectSlotOf(id));
    }
    const DirectSlot* DirectSlotOf(int32_t id) const {
        const int64_t index = int64_t(id) - int64_t(m_directBase);
        return index >= 0 && uint64_t(index) < m_direct.size() ? &m_direct[size_t(index)] : nullptr;
    }

    // An id outside the reserved range: every entry moves to the hashed table.
    void MoveDirectToSlots() {
        std::vector<DirectSlot> direct = std::move(m_direct);
        m_direct.clear();
        const int32_t base = m_directBase;
        m_count = 0;
        reserve(direct.size());
        for (size_t i = 0; i < direct.size(); ++i) {
            if (direct[i].used)
                (*this)[int32_t(int64_t(base) + int64_t(i))] = direct[i].object;
        }
    }

    void Rehash(size_t capacity) {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{});
        for (const Slot& slot : old) {
            if (slot.used)
                m_slots[Probe(slot.id)] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::vector<DirectSlot> m_direct;
    int32_t m_directBase = 0;
    size_t m_count = 0;
};
