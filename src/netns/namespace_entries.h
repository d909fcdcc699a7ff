// SPDX-License-Identifier: Apache-2.0
// The names of a listing of the namespace directory, held in one pool of
// bytes and ordered as offsets into it: no string per entry, and a sort
// that moves an offset and a length a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vethdiag {

class NamespaceEntries {
 public:
  // Adds a name at the end, copied into the pool with a zero byte after it.
  void add(std::string_view name) { add(name.data(), name.size()); }
  void add(std::span<const std::uint8_t> name) { add(name.data(), name.size()); }
  // The zero-terminated form of the name added last.
  const char* lastName() const { return pool_.data() + slots_.back().offset; }
  void removeLast();
  // Orders the names by byte value, a prefix first.
  void sortByName();

  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  std::string_view operator[](std::size_t index) const;

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator(const NamespaceEntries& entries, std::size_t index)
        : entries_(&entries), index_(index) {}
    std::string_view operator*() const { return (*entries_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const NamespaceEntries* entries_;
    std::size_t index_;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, size()}; }

 private:
  // Where a name lies in the pool, and its first eight bytes as one
  // number in byte order (zeros after a shorter name): most comparisons of
  // the sort are decided by it alone.
  struct Slot {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::uint64_t leadingBytes = 0;
  };
  std::string_view nameOf(Slot slot) const { return {pool_.data() + slot.offset, slot.length}; }
  void add(const void* bytes, std::size_t size);

  std::string pool_;
  std::vector<Slot> slots_;
};

}  // namespace vethdiag
