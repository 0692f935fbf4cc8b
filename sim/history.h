// The virtual printer's memory of what it received, for its queries: the most recent part of a
// stream that may never end, within a bound, the oldest dropped first. The files the printer
// writes (its record and its log) keep everything; these keep a window.
//
// CHistory keeps entries within a number of them and an estimate of their bytes that the
// caller gives with each; CByteHistory keeps the last bytes of a byte stream. Both count all
// that ever came. Not thread-safe: the owner locks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

namespace qlpos::sim {

template <typename T>
class CHistory {
  public:
    CHistory(std::size_t maxEntries, std::size_t maxBytes)
        : m_maxEntries(std::max<std::size_t>(maxEntries, 1)), m_maxBytes(maxBytes) {}

    // Keeps value as the newest entry, then drops the oldest while over either bound; the
    // newest stays even when it alone is over the byte bound.
    void Push(T value, std::size_t bytes) {
        m_entries.push_back({std::move(value), bytes});
        m_bytes += bytes;
        ++m_pushed;
        while (m_entries.size() > 1 && (m_entries.size() > m_maxEntries || m_bytes > m_maxBytes)) {
            m_bytes -= m_entries.front().second;
            m_entries.pop_front();
        }
    }

    // The kept entries, oldest first.
    std::vector<T> Entries() const {
        std::vector<T> entries;
        entries.reserve(m_entries.size());
        for (const auto& [value, bytes] : m_entries)
            entries.push_back(value);
        return entries;
    }
    std::size_t Size() const { return m_entries.size(); }
    std::size_t Bytes() const { return m_bytes; }  // the estimates of the kept entries
    std::uint64_t Pushed() const { return m_pushed; }

  private:
    std::size_t m_maxEntries;
    std::size_t m_maxBytes;
    std::deque<std::pair<T, std::size_t>> m_entries;  // each with its estimated bytes
    std::size_t m_bytes = 0;
    std::uint64_t m_pushed = 0;
};

class CByteHistory {
  public:
    explicit CByteHistory(std::size_t maxBytes) : m_maxBytes(maxBytes) {}

    void Append(std::span<const std::uint8_t> bytes) {
        m_appended += bytes.size();
        if (bytes.size() >= m_maxBytes) {
            m_bytes.assign(bytes.end() - static_cast<std::ptrdiff_t>(m_maxBytes), bytes.end());
            return;
        }
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        if (m_bytes.size() > m_maxBytes)
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(
                                                                 m_bytes.size() - m_maxBytes));
    }

    const std::deque<std::uint8_t>& Bytes() const { return m_bytes; }  // oldest first
    std::uint64_t Appended() const { return m_appended; }

  private:
    std::size_t m_maxBytes;
    std::deque<std::uint8_t> m_bytes;
    std::uint64_t m_appended = 0;
};

}  // namespace qlpos::sim
