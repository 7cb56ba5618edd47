#pragma once
// The requests a surface shape's UI queues for one refresh, drawn in queue order.
#include <deque>
#include <reze/MDrawRequest.h>

class MDrawRequestQueue {
public:
    bool isEmpty() const { return q_.empty(); }
    void add(const MDrawRequest& r) { q_.push_back(r); }
    // Takes the first request off the queue.
    MDrawRequest remove() {
        MDrawRequest r = q_.front();
        q_.pop_front();
        return r;
    }
    unsigned int length() const { return (unsigned int)q_.size(); }

private:
    std::deque<MDrawRequest> q_;
};
