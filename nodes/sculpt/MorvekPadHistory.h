#pragma once
// The recent pad points of a performance-group drag, oldest first, at most a maximum count of
// them. The sculpt node keeps three: the points as sent (blurred for the geometry), the same points
// for the joints' delay, and the delayed points (blurred for the joints). The blur is the plain sum
// of the points held (not their mean); the delay is the oldest point held.
#include <deque>
#include <utility>

class MorvekPadHistory {
public:
    explicit MorvekPadHistory(int maxCount) : m_maxCount(maxCount) {}

    // A new maximum drops points from the front while more are held. A count below 1 keeps none
    // (a group's counts come from saved data, so a negative one must not loop or underflow).
    void setMaxCount(int n) {
        m_maxCount = n;
        trim();
    }
    void clear() { m_points.clear(); }
    void push(float x, float y) {
        m_points.emplace_back(x, y);
        trim();
    }
    // The sums of the x and of the y values, oldest first; (0, 0) when empty.
    void sum(float& x, float& y) const {
        x = 0.0f;
        y = 0.0f;
        for (const auto& p : m_points) {
            x += p.first;
            y += p.second;
        }
    }
    // The oldest point; (0, 0) when empty.
    void front(float& x, float& y) const {
        x = 0.0f;
        y = 0.0f;
        if (m_points.empty()) return;
        x = m_points.front().first;
        y = m_points.front().second;
    }
    int maxCount() const { return m_maxCount; }
    int size() const { return static_cast<int>(m_points.size()); }

private:
    void trim() {
        while (!m_points.empty() && static_cast<long long>(m_points.size()) > m_maxCount) m_points.pop_front();
    }

    int m_maxCount;
    std::deque<std::pair<float, float>> m_points;
};
