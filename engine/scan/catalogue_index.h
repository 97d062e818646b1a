// Lookups into the record lists by a key, built once per reader, so that each catalogue
// row costs a hash lookup instead of a walk of a list that may hold tens of thousands of
// records. The first record of a key wins, as a walk from the head would find it.
#pragma once

#include <cstdint>
#include <unordered_map>

template <class Key, class Record>
class FirstByKey {
 public:
  template <class List, class KeyOf>
  FirstByKey(List& list, KeyOf keyOf) {
    for (Record& record : list) map_.emplace(keyOf(record), &record);
  }
  Record* Find(const Key& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<Key, Record*> map_;
};

// A rowset id by its two parts as the catalogue keeps them: bits 16-47 and 48-63.
inline uint64_t RowsetKey(uint32_t objectPart, uint16_t indexPart) {
  return static_cast<uint64_t>(objectPart) | (static_cast<uint64_t>(indexPart) << 32);
}
