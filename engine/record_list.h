// The record lists of the catalogue: singly ordered, append at the tail in constant
// time, element addresses stable for the life of the element (readers keep pointers to
// the tail they just appended and to table and column records).
#pragma once

#include <cstddef>
#include <iterator>
#include <list>

template <class T>
class RecordList {
 public:
  using iterator = typename std::list<T>::iterator;
  using const_iterator = typename std::list<T>::const_iterator;

  // Appends one default-constructed record and returns it: the new tail.
  T& Append() { return items_.emplace_back(); }
  T& Append(T&& value) { return items_.emplace_back(std::move(value)); }

  T* Head() { return items_.empty() ? nullptr : &items_.front(); }
  T* Tail() { return items_.empty() ? nullptr : &items_.back(); }
  const T* Head() const { return items_.empty() ? nullptr : &items_.front(); }
  const T* Tail() const { return items_.empty() ? nullptr : &items_.back(); }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  void clear() { items_.clear(); }

  iterator erase(iterator it) { return items_.erase(it); }
  T& InsertBefore(iterator it) { return *items_.emplace(it); }

 private:
  std::list<T> items_;
};
