// The farthest page of each data file that the reading needed: the pages the catalogue
// names (a table's IAM chain and the pages it maps, the links between catalogue pages, the
// page lists) and any page a reader asked for past a file's end. Set against the file's
// end, a needed page that lies past it proves the file lost its end, whatever its damaged
// header and maps say. Noted from any thread: the row walks run on several.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

class NeededPages {
 public:
  // Page `pageNumber` of the file with this id is needed.
  void Note(uint16_t fileId, int64_t pageNumber) {
    if (fileId == 0 || pageNumber < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t& farthest = farthest_.try_emplace(fileId, pageNumber).first->second;
    if (pageNumber > farthest) farthest = pageNumber;
  }
  std::optional<int64_t> Farthest(uint16_t fileId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = farthest_.find(fileId);
    if (found == farthest_.end()) return std::nullopt;
    return found->second;
  }
  std::map<uint16_t, int64_t> All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return farthest_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    farthest_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::map<uint16_t, int64_t> farthest_;
};
