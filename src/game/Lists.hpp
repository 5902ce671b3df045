#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

// Two sequences the level step uses so that a step without a strike or a new ball needs no heap
// allocation, both readable wherever a std::vector of the same elements is: iteration, size,
// indexing and comparison with a vector.

// A short sequence held in place: up to N elements need no heap, more go to a vector.
template <class T, std::size_t N>
class SmallList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using value_type = T;
    using iterator = T const*;
    using const_iterator = T const*;

    SmallList() = default;
    SmallList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    explicit SmallList(std::vector<T> const& items) {
        assign(items.data(), items.data() + items.size());
    }

    [[nodiscard]] T const* begin() const { return data(); }
    [[nodiscard]] T const* end() const { return data() + m_size; }
    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] bool empty() const { return m_size == 0; }
    [[nodiscard]] T const& operator[](std::size_t i) const { return data()[i]; }
    [[nodiscard]] T& operator[](std::size_t i) { return data()[i]; }
    [[nodiscard]] T const& front() const { return data()[0]; }

    void push_back(T const& item) {
        if (m_size < N) {
            m_inline[m_size] = item;
        } else {
            if (m_size == N)
                m_spilled.assign(m_inline.begin(), m_inline.end());
            m_spilled.push_back(item);
        }
        ++m_size;
    }

    void clear() {
        m_size = 0;
        m_spilled.clear();
    }

    friend bool operator==(SmallList const& a, SmallList const& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(SmallList const& a, std::vector<T> const& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    void assign(T const* first, T const* last) {
        clear();
        for (; first != last; ++first)
            push_back(*first);
    }
    [[nodiscard]] T const* data() const { return m_size <= N ? m_inline.data() : m_spilled.data(); }
    [[nodiscard]] T* data() { return m_size <= N ? m_inline.data() : m_spilled.data(); }

    std::size_t m_size = 0;
    std::array<T, N> m_inline{};
    std::vector<T> m_spilled; // every element, once there are more than N
};

// A sequence whose copies share the elements. Changing an element through a list whose
// elements are shared gives that list elements of its own first; a list that holds its elements
// alone changes them in place, so a reference into it stays valid across a write.
template <class T>
class SharedList {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::const_iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    SharedList() = default;
    SharedList(std::vector<T> items)
        : m_items(items.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(items))) {}
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}

    [[nodiscard]] std::vector<T> const& items() const { return m_items ? *m_items : none(); }
    operator std::vector<T> const&() const { return items(); }

    [[nodiscard]] const_iterator begin() const { return items().begin(); }
    [[nodiscard]] const_iterator end() const { return items().end(); }
    [[nodiscard]] std::size_t size() const { return items().size(); }
    [[nodiscard]] bool empty() const { return items().empty(); }
    [[nodiscard]] T const& operator[](std::size_t i) const { return items()[i]; }
    [[nodiscard]] T& operator[](std::size_t i) { return own()[i]; }

    const_iterator erase(const_iterator position) {
        auto const index = position - begin();
        auto& mine = own();
        mine.erase(mine.begin() + index);
        return begin() + index;
    }

    friend bool operator==(SharedList const& a, SharedList const& b) {
        return a.m_items == b.m_items || a.items() == b.items();
    }
    friend bool operator==(SharedList const& a, std::vector<T> const& b) { return a.items() == b; }

private:
    static std::vector<T> const& none() {
        static std::vector<T> const empty;
        return empty;
    }
    std::vector<T>& own() {
        if (!m_items || m_items.use_count() > 1)
            m_items = std::make_shared<std::vector<T>>(items());
        return *m_items;
    }

    std::shared_ptr<std::vector<T>> m_items; // null when empty
};
