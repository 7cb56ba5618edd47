#pragma once
// State a part of the host keeps per session: one object of a type per host session, made with
// the session's first use of it (constructed from the host) and ended with the session.
#include <map>
#include <memory>
#include "core/Host.h"

namespace reze {

template <class T>
std::map<Host*, std::unique_ptr<T>>& sessionObjects() {
    static std::map<Host*, std::unique_ptr<T>> all;
    return all;
}

// The session's object, or null when the session has made none (or has ended).
template <class T>
T* findSessionObject(Host* host) {
    auto& all = sessionObjects<T>();
    auto it = all.find(host);
    return it == all.end() ? nullptr : it->second.get();
}

template <class T>
T& sessionObject(Host& host) {
    if (T* made = findSessionObject<T>(&host)) return *made;
    Host* h = &host;
    host.shutdownHooks.push_back([h] { sessionObjects<T>().erase(h); });
    return *sessionObjects<T>().emplace(&host, std::make_unique<T>(host)).first->second;
}

}  // namespace reze
