// What the emulated AVX-512 stores have written (immintrin.h): how many
// stores, and how many of them wrote bytes on both sides of a 64-byte
// boundary, the cache line stores that cost the most.
#ifndef VORN_TESTS_EMULATION_AVX512_STORE_LOG_H_
#define VORN_TESTS_EMULATION_AVX512_STORE_LOG_H_

#include <atomic>
#include <cstdint>

namespace avx512_emulation {

class StoreLog {
 public:
  void Record(const void* at, unsigned long long mask) noexcept {
    if (mask == 0) return;
    const std::uintptr_t first =
        reinterpret_cast<std::uintptr_t>(at) + static_cast<unsigned>(__builtin_ctzll(mask));
    const std::uintptr_t last =
        reinterpret_cast<std::uintptr_t>(at) + 63 - static_cast<unsigned>(__builtin_clzll(mask));
    stores_.fetch_add(1, std::memory_order_relaxed);
    if (first / 64 != last / 64) crossing_.fetch_add(1, std::memory_order_relaxed);
  }
  void Clear() noexcept {
    stores_.store(0, std::memory_order_relaxed);
    crossing_.store(0, std::memory_order_relaxed);
  }
  uint64_t stores() const noexcept { return stores_.load(std::memory_order_relaxed); }
  uint64_t crossing() const noexcept { return crossing_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> stores_{0};
  std::atomic<uint64_t> crossing_{0};
};

inline StoreLog g_stores;

}  // namespace avx512_emulation

#endif  // VORN_TESTS_EMULATION_AVX512_STORE_LOG_H_
