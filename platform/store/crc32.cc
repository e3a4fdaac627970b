#include "platform/store/crc32.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tresk::store {
namespace {

// Slicing by eight: table k gives the effect of a byte followed by k zero bytes, so that eight
// bytes are folded in with eight independent look-ups.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables make_tables() {
  Tables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
    tables[0][n] = c;
  }
  for (std::uint32_t n = 0; n < 256; ++n) {
    for (std::size_t k = 1; k < 8; ++k) {
      const std::uint32_t previous = tables[k - 1][n];
      tables[k][n] = tables[0][previous & 0xFFU] ^ (previous >> 8U);
    }
  }
  return tables;
}

constexpr Tables kTables = make_tables();

std::uint32_t little_endian_word(const char* at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(at);
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8U | std::uint32_t{bytes[2]} << 16U |
         std::uint32_t{bytes[3]} << 24U;
}

#if defined(__x86_64__)

// 128 bits carried forward over a distance given by `k`, onto the next 128.
__attribute__((target("pclmul"))) inline __m128i fold_in(__m128i x, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// Folding with carry-less multiplication, 64 bytes a step, for processors that have it. Takes and
// gives the running (inverted) sum; `length` is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t fold(const char* at, std::size_t length,
                                                            std::uint32_t c) {
  // x^(4*128+32), x^(4*128-32); x^(128+32), x^(128-32); x^64; the polynomial and its Barrett
  // constant: all modulo the polynomial, bit-reflected.
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };

  __m128i x1 = _mm_xor_si128(load(at), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = load(at + 16);
  __m128i x3 = load(at + 32);
  __m128i x4 = load(at + 48);
  at += 64;
  length -= 64;
  for (; length >= 64; length -= 64, at += 64) {
    x1 = fold_in(x1, k1k2, load(at));
    x2 = fold_in(x2, k1k2, load(at + 16));
    x3 = fold_in(x3, k1k2, load(at + 32));
    x4 = fold_in(x4, k1k2, load(at + 48));
  }
  x1 = fold_in(x1, k3k4, x2);
  x1 = fold_in(x1, k3k4, x3);
  x1 = fold_in(x1, k3k4, x4);
  for (; length >= 16; length -= 16, at += 16) x1 = fold_in(x1, k3k4, load(at));

  // 128 bits to 64, then Barrett reduction to 32.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  x = _mm_xor_si128(x, t);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x, 1));
}

const bool kHasFolding = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");

#endif

}  // namespace

std::uint32_t crc32(std::span<const char> data, std::uint32_t seed) {
  std::uint32_t c = seed ^ 0xFFFFFFFFU;
  const char* at = data.data();
  std::size_t left = data.size();
#if defined(__x86_64__)
  if (kHasFolding && left >= 64) {
    const std::size_t folded = left & ~std::size_t{15};
    c = fold(at, folded, c);
    at += folded;
    left -= folded;
  }
#endif
  for (; left >= 8; left -= 8, at += 8) {
    const std::uint32_t low = little_endian_word(at) ^ c;
    const std::uint32_t high = little_endian_word(at + 4);
    c = kTables[7][low & 0xFFU] ^ kTables[6][(low >> 8U) & 0xFFU] ^
        kTables[5][(low >> 16U) & 0xFFU] ^ kTables[4][low >> 24U] ^ kTables[3][high & 0xFFU] ^
        kTables[2][(high >> 8U) & 0xFFU] ^ kTables[1][(high >> 16U) & 0xFFU] ^
        kTables[0][high >> 24U];
  }
  for (; left > 0; --left, ++at) {
    c = kTables[0][(c ^ static_cast<std::uint8_t>(*at)) & 0xFFU] ^ (c >> 8U);
  }
  return c ^ 0xFFFFFFFFU;
}

}  // namespace tresk::store
