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

// The farthest page of each file id among those noted.
class FarthestPages {
 public:
  void Note(uint16_t fileId, int64_t pageNumber) {
    if (fileId == 0 || pageNumber < 0) return;
    auto [at, fresh] = pages_.try_emplace(fileId, pageNumber);
    if (!fresh && at->second < pageNumber) at->second = pageNumber;
  }
  void Note(const FarthestPages& other) {
    for (const auto& [fileId, page] : other.pages_) Note(fileId, page);
  }
  std::optional<int64_t> Of(uint16_t fileId) const {
    auto found = pages_.find(fileId);
    if (found == pages_.end()) return std::nullopt;
    return found->second;
  }
  const std::map<uint16_t, int64_t>& All() const { return pages_; }

 private:
  std::map<uint16_t, int64_t> pages_;
};

// What named a needed page. A page that an IAM page in use maps (a table's of the
// catalogue, or one the scan found marked used) is the database's: past the end it proves
// the cut whatever the free-space page says. A link read from a page the scan met, or a
// page a list or a catalogue read named, may come from a page freed with the one it names:
// past the end it proves the cut only where the maps do not mark it free.
enum class NeededBy : uint8_t { kMap, kLink };

class NeededPages {
 public:
  // Page `pageNumber` of the file with this id is needed.
  void Note(uint16_t fileId, int64_t pageNumber, NeededBy by) {
    std::lock_guard<std::mutex> lock(mutex_);
    Pages(by).Note(fileId, pageNumber);
  }
  void Note(const FarthestPages& pages, NeededBy by) {
    std::lock_guard<std::mutex> lock(mutex_);
    Pages(by).Note(pages);
  }
  std::optional<int64_t> Farthest(uint16_t fileId, NeededBy by) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return (by == NeededBy::kMap ? mapped_ : linked_).Of(fileId);
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    mapped_ = {};
    linked_ = {};
  }

 private:
  FarthestPages& Pages(NeededBy by) { return by == NeededBy::kMap ? mapped_ : linked_; }

  mutable std::mutex mutex_;
  FarthestPages mapped_;
  FarthestPages linked_;
};
