#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>

namespace reports::large {

// Room for the big arrays a report fills once and drops at its end (a million-record list, the entry keys): taken
// straight from the system and, where it offers them, in huge pages. Every page of fresh memory costs a fault when
// first written; in pages of 2 MiB a million-entry list takes a dozen faults instead of six thousand. The room
// goes back to the system whole when released, so a finished report leaves nothing of it in the process.
// allocate() and resize() give nullptr when the system has no room (the old block then stays as it was).
void* allocate(std::size_t bytes);
void* resize(void* block, std::size_t oldBytes, std::size_t newBytes);
void release(void* block, std::size_t bytes);
// Gives the whole pages of the block's first `bytes` back to the system while the block stays mapped: for the
// part of a list a walk has left behind, which is never read again (it would read as zeros).
void discard(void* block, std::size_t bytes);

}  // namespace reports::large

namespace reports {

// A growing array of plain values in large memory: a million entries fill a few huge pages, and growing moves
// the pages without copying them.
template <class T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T>, "the entries move by remapping");

public:
    LargeArray() = default;
    ~LargeArray() { clear(); }
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;

    void reserve(std::size_t n) {
        if (n <= m_capacity) return;
        void* more = large::resize(m_data, m_capacity * sizeof(T), n * sizeof(T));
        if (!more) throw std::bad_alloc();
        m_data = static_cast<T*>(more);
        m_capacity = n;
    }
    void push_back(const T& v) {
        if (m_size == m_capacity) reserve(m_capacity == 0 ? 1024 : m_capacity * 2);
        m_data[m_size++] = v;
    }
    void clear() {
        large::release(m_data, m_capacity * sizeof(T));
        m_data = nullptr;
        m_size = m_capacity = 0;
    }
    // Keeps the first `n` entries (fewer never grow the array).
    void truncate(std::size_t n) { m_size = std::min(n, m_size); }
    // The entries before `n` are not read again: their memory goes back to the system.
    void dropBefore(std::size_t n) { large::discard(m_data, std::min(n, m_size) * sizeof(T)); }
    std::size_t size() const { return m_size; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

private:
    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}  // namespace reports
