// A fixed-size array of zero-filled entries whose untouched pages cost no
// resident memory, for tables sized from an upper bound the file gives.
#ifndef PELORIN_PLATFORM_ZEROED_ARRAY_H_
#define PELORIN_PLATFORM_ZEROED_ARRAY_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "platform/platform.h"

namespace pelorin {

template <typename T>
class ZeroedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  ZeroedArray() = default;
  ZeroedArray(const ZeroedArray&) = delete;
  ZeroedArray& operator=(const ZeroedArray&) = delete;
  ZeroedArray(ZeroedArray&& other) noexcept { Swap(other); }
  ZeroedArray& operator=(ZeroedArray&& other) noexcept {
    ZeroedArray(std::move(other)).Swap(*this);
    return *this;
  }
  ~ZeroedArray() { Release(); }

  // Replaces the array with `count` zero entries. False, leaving the array
  // empty, when the byte size overflows or the memory cannot be had.
  [[nodiscard]] bool Allocate(size_t count) {
    Release();
    if (count == 0) return true;
    if (count > std::numeric_limits<size_t>::max() / sizeof(T)) return false;
    void* memory = platform::AllocateZeroed(count * sizeof(T));
    if (memory == nullptr) return false;
    FData = static_cast<T*>(memory);
    FCount = count;
    return true;
  }

  // Frees the memory; the array is empty afterwards. Safe to call twice.
  void Release() {
    if (FData != nullptr) platform::FreeZeroed(FData, FCount * sizeof(T));
    FData = nullptr;
    FCount = 0;
  }

  size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }
  T* data() { return FData; }
  const T* data() const { return FData; }
  T& operator[](size_t i) { return FData[i]; }
  const T& operator[](size_t i) const { return FData[i]; }

 private:
  void Swap(ZeroedArray& other) noexcept {
    std::swap(FData, other.FData);
    std::swap(FCount, other.FCount);
  }

  T* FData = nullptr;
  size_t FCount = 0;
};

}  // namespace pelorin

#endif  // PELORIN_PLATFORM_ZEROED_ARRAY_H_
