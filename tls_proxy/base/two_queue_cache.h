#pragma once
// A fixed-size 2Q cache: entries seen once live in a "recent" list, entries seen again move to
// a "frequent" list, and keys evicted from "recent" are remembered in a "ghost" list so that a
// quick return promotes them straight to "frequent". Safe for concurrent use.

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace tunnix {

template <typename K, typename V>
class TwoQueueCache {
public:
    TwoQueueCache(size_t size, double recentRatio, double ghostRatio)
        : size_(size),
          recentSize_(static_cast<size_t>(static_cast<double>(size) * recentRatio)),
          ghostSize_(static_cast<size_t>(static_cast<double>(size) * ghostRatio)) {}

    std::optional<V> Get(const K& key) {
        std::lock_guard lock(mu_);
        if (auto it = frequent_.index.find(key); it != frequent_.index.end()) {
            frequent_.touch(it->second);
            return it->second->second;
        }
        if (auto it = recent_.index.find(key); it != recent_.index.end()) {
            V value = it->second->second;
            recent_.erase(key);
            frequent_.push_front(key, value);
            return value;
        }
        return std::nullopt;
    }

    void Add(const K& key, V value) {
        std::lock_guard lock(mu_);
        if (auto it = frequent_.index.find(key); it != frequent_.index.end()) {
            it->second->second = std::move(value);
            frequent_.touch(it->second);
            return;
        }
        if (recent_.index.count(key)) {
            recent_.erase(key);
            frequent_.push_front(key, std::move(value));
            return;
        }
        if (auto it = ghost_.index.find(key); it != ghost_.index.end()) {
            ensureSpace(true);
            ghost_.erase(key);
            frequent_.push_front(key, std::move(value));
            return;
        }
        ensureSpace(false);
        recent_.push_front(key, std::move(value));
    }

    size_t Len() const {
        std::lock_guard lock(mu_);
        return recent_.items.size() + frequent_.items.size();
    }

private:
    struct Lru {
        using Items = std::list<std::pair<K, V>>;
        Items items;  // most recently used first
        std::unordered_map<K, typename Items::iterator> index;
        void push_front(const K& k, V v) {
            items.emplace_front(k, std::move(v));
            index[k] = items.begin();
        }
        void touch(typename Items::iterator it) { items.splice(items.begin(), items, it); }
        void erase(const K& k) {
            auto it = index.find(k);
            if (it == index.end()) return;
            items.erase(it->second);
            index.erase(it);
        }
        K pop_back() {
            K k = items.back().first;
            index.erase(k);
            items.pop_back();
            return k;
        }
    };

    void ensureSpace(bool recentEvict) {
        if (recent_.items.size() + frequent_.items.size() < size_) return;
        size_t recentLen = recent_.items.size();
        if (recentLen > 0 && (recentLen > recentSize_ || (recentLen == recentSize_ && !recentEvict))) {
            K k = recent_.pop_back();
            if (ghostSize_ > 0) {
                ghost_.push_front(k, V{});
                if (ghost_.items.size() > ghostSize_) ghost_.pop_back();
            }
            return;
        }
        if (!frequent_.items.empty()) frequent_.pop_back();
    }

    mutable std::mutex mu_;
    size_t size_;
    size_t recentSize_;
    size_t ghostSize_;
    Lru recent_;
    Lru frequent_;
    Lru ghost_;
};

}  // namespace tunnix
