#pragma once
// A bounded first-in first-out list of (x, y) pairs: pushing past the limit drops the oldest.
// The sculpt node keeps the recent pad points of the performance-group keys in three of them.
#include <cstddef>
#include <deque>
#include <utility>

class KFloatPairHistory {
public:
    explicit KFloatPairHistory(std::size_t limit) : m_limit(limit) {}

    // A new limit drops pairs from the front while more are held.
    void SetLimit(std::size_t limit) {
        m_limit = limit;
        Trim();
    }
    void Clear() { m_pairs.clear(); }
    void Push(float x, float y) {
        m_pairs.emplace_back(x, y);
        Trim();
    }
    // The sums of the first and of the second values (0 and 0 when empty).
    std::pair<float, float> Sum() const {
        std::pair<float, float> s(0.0f, 0.0f);
        for (const auto& p : m_pairs) {
            s.first += p.first;
            s.second += p.second;
        }
        return s;
    }
    // The oldest pair (0 and 0 when empty).
    std::pair<float, float> Front() const { return m_pairs.empty() ? std::make_pair(0.0f, 0.0f) : m_pairs.front(); }
    std::size_t Size() const { return m_pairs.size(); }
    std::size_t Limit() const { return m_limit; }

private:
    void Trim() {
        while (m_pairs.size() > m_limit) m_pairs.pop_front();
    }

    std::size_t m_limit;
    std::deque<std::pair<float, float>> m_pairs;
};
