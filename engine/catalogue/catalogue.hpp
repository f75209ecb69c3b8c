// FieldDefs: the field catalogue, indexed from 1 as the interface numbers
// fields. A new object has no catalogue at all (exists() is false); StartCreate
// and OpenDataBase make one.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "engine/catalogue/field_def.hpp"

namespace tessel {

class Catalogue {
 public:
  bool exists() const noexcept { return exists_; }
  // The highest index; 0 when there is no catalogue.
  int32_t highest() const noexcept { return static_cast<int32_t>(entries_.size()); }

  // Replaces the catalogue by one of entries 1..n, all empty.
  void Reset(int32_t n) {
    entries_.assign(static_cast<size_t>(n), FieldDef{});
    exists_ = true;
  }
  // Grows to 1..n keeping every entry. REQUIRES: exists().
  void ExtendTo(int32_t n) {
    assert(exists_);
    if (n > highest()) entries_.resize(static_cast<size_t>(n));
  }

  // REQUIRES: 1 <= i <= highest().
  FieldDef& operator[](int32_t i) {
    assert(i >= 1 && i <= highest());
    return entries_[static_cast<size_t>(i - 1)];
  }
  const FieldDef& operator[](int32_t i) const {
    assert(i >= 1 && i <= highest());
    return entries_[static_cast<size_t>(i - 1)];
  }

  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<FieldDef> entries_;
  bool exists_ = false;
};

}  // namespace tessel
