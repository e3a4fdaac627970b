// The page cache of a station: committed pages of the indexes and blocks of the data files, by
// file and page number, least recently used out.
#pragma once

#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/store/btree.h"

namespace tresk::store {

class PageCache {
 public:
  explicit PageCache(std::size_t capacity) : capacity_(capacity) {}

  const char* find(std::uint32_t file, std::uint32_t page) {
    auto found = entries_.find(key(file, page));
    if (found == entries_.end()) return nullptr;
    // Once a call is enough to count as use.
    if (found->second.call != call_) {
      order_.splice(order_.begin(), order_, found->second.position);
      found->second.call = call_;
    }
    return found->second.data.get();
  }

  const char* put(std::uint32_t file, std::uint32_t page, const char* data) {
    auto found = entries_.find(key(file, page));
    if (found != entries_.end()) {
      order_.splice(order_.begin(), order_, found->second.position);
      std::memcpy(found->second.data.get(), data, kPageSize);
      return found->second.data.get();
    }
    std::unique_ptr<char[]> buffer = spare();
    std::memcpy(buffer.get(), data, kPageSize);
    return adopt(file, page, std::move(buffer));
  }

  // A page-sized buffer, from those the cache let go of when it can.
  std::unique_ptr<char[]> spare() {
    if (spares_.empty()) return std::make_unique<char[]>(kPageSize);
    std::unique_ptr<char[]> buffer = std::move(spares_.back());
    spares_.pop_back();
    return buffer;
  }

  // Takes a page that is not cached yet.
  const char* adopt(std::uint32_t file, std::uint32_t page, std::unique_ptr<char[]> data) {
    const std::uint64_t k = key(file, page);
    order_.push_front(k);
    const char* kept = data.get();
    entries_.emplace(k, Entry{std::move(data), order_.begin(), call_});
    ++per_file_[file];
    return kept;
  }

  // A page just written: replaces the cached copy, or joins the cache while it has room.
  void refresh(std::uint32_t file, std::uint32_t page, const char* data) {
    auto found = entries_.find(key(file, page));
    if (found != entries_.end()) {
      std::memcpy(found->second.data.get(), data, kPageSize);
    } else if (entries_.size() < capacity_) {
      put(file, page, data);
    }
  }

  void forget(std::uint32_t file, std::uint32_t page) {
    auto found = entries_.find(key(file, page));
    if (found == entries_.end()) return;
    order_.erase(found->second.position);
    entries_.erase(found);
    auto count = per_file_.find(file);
    if (--count->second == 0) per_file_.erase(count);
  }

  void drop_file(std::uint32_t file) {
    auto count = per_file_.find(file);
    if (count == per_file_.end()) return;
    for (auto it = entries_.begin(); it != entries_.end() && count->second > 0;) {
      if (it->first >> 32U == file) {
        order_.erase(it->second.position);
        it = entries_.erase(it);
        --count->second;
      } else {
        ++it;
      }
    }
    per_file_.erase(count);
  }

  // Only between store calls, so that pages handed out during a call stay valid.
  void trim() {
    ++call_;
    while (entries_.size() > capacity_) {
      const std::uint64_t k = order_.back();
      auto count = per_file_.find(static_cast<std::uint32_t>(k >> 32U));
      if (--count->second == 0) per_file_.erase(count);
      auto found = entries_.find(k);
      if (spares_.size() < kSpares) spares_.push_back(std::move(found->second.data));
      entries_.erase(found);
      order_.pop_back();
    }
  }

 private:
  struct Entry {
    std::unique_ptr<char[]> data;
    std::list<std::uint64_t>::iterator position;
    std::uint64_t call = 0;  // the call that last used it
  };
  static std::uint64_t key(std::uint32_t file, std::uint32_t page) {
    return (std::uint64_t{file} << 32U) | page;
  }
  static constexpr std::size_t kSpares = 16;
  std::size_t capacity_;
  std::uint64_t call_ = 0;  // moves on between store calls
  std::vector<std::unique_ptr<char[]>> spares_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::list<std::uint64_t> order_;
  std::unordered_map<std::uint32_t, std::size_t> per_file_;  // pages cached, by file
};

}  // namespace tresk::store
