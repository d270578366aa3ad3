// A text of at most 255 bytes of code page 437: a length byte and a fixed
// array, as the door's records and messages are. Appends past 255 bytes are
// cut off, never grown, so no text ever touches the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

class ShortString {
 public:
  static constexpr std::size_t kCapacity = 255;

  ShortString() = default;
  // Copies move only the bytes in use (the rest is cleared, see data_).
  ShortString(const ShortString& other) : len_(other.len_) { std::memcpy(data_, other.data_, len_); }
  ShortString& operator=(const ShortString& other) {
    len_ = other.len_;
    std::memmove(data_, other.data_, len_);
    return *this;
  }
  // From a C string literal or any bytes; longer input is cut at 255. A
  // text made from a literal at namespace scope is a constant: no code
  // writes it at start, so its page stays the program file's.
  constexpr ShortString(const char* text) { Append(std::string_view(text)); }  // NOLINT: texts convert freely
  constexpr ShortString(std::string_view bytes) { Append(bytes); }
  ShortString(const std::uint8_t* bytes, std::size_t n) { Append(bytes, n); }

  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  // 0-based access; the door's own code speaks of characters 1..n, so it
  // subtracts one at the call.
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  const std::uint8_t* data() const { return data_; }
  std::uint8_t back() const { return data_[len_ - 1]; }
  std::string_view view() const { return std::string_view(reinterpret_cast<const char*>(data_), len_); }

  void clear() { len_ = 0; }
  // Keeps the first n bytes (no effect when n is not smaller than the size).
  void Truncate(std::size_t n) {
    if (n < len_) len_ = static_cast<std::uint8_t>(n);
  }
  void PopBack() {
    if (len_ > 0) --len_;
  }

  ShortString& Append(std::uint8_t c) {
    if (len_ < kCapacity) data_[len_++] = c;
    return *this;
  }
  ShortString& Append(const std::uint8_t* bytes, std::size_t n) {
    std::size_t room = kCapacity - len_;
    if (n > room) n = room;
    if (n > 0) std::memcpy(data_ + len_, bytes, n);
    len_ = static_cast<std::uint8_t>(len_ + n);
    return *this;
  }
  constexpr ShortString& Append(std::string_view bytes) {
    if (std::is_constant_evaluated()) {
      for (char c : bytes.substr(0, kCapacity - len_)) data_[len_++] = static_cast<std::uint8_t>(c);
      return *this;
    }
    return Append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  constexpr ShortString& Append(const char* text) { return Append(std::string_view(text)); }
  ShortString& Append(const ShortString& other) { return Append(other.data_, other.len_); }
  // Decimal, no leading blanks or zeros, "-" in front of a negative value.
  ShortString& AppendDecimal(std::int32_t value);

  // Bytes [from, from + n) as a new text, clipped to the end (0-based).
  ShortString Sub(std::size_t from, std::size_t n) const {
    ShortString out;
    if (from < len_) out.Append(data_ + from, n < len_ - from ? n : len_ - from);
    return out;
  }

  friend bool operator==(const ShortString& a, const ShortString& b) {
    return a.len_ == b.len_ && std::memcmp(a.data_, b.data_, a.len_) == 0;
  }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortString& a, const char* b) { return a.view() == std::string_view(b); }

 private:
  std::uint8_t len_ = 0;
  // Cleared so that a text is a constant: a record of texts in static
  // storage is then zeroed pages that stay untouched until it is used.
  // Bytes left indeterminate would make every such record a dynamic
  // initialisation at start, text by text, and each of its pages resident
  // in every door. Clearing a local text costs a few stores.
  std::uint8_t data_[kCapacity] = {};
};

inline ShortString& ShortString::AppendDecimal(std::int32_t value) {
  char digits[12];
  int n = 0;
  // Work in the negative range so that the smallest value needs no widening.
  std::int64_t v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) Append(static_cast<std::uint8_t>('-'));
  while (n > 0) Append(static_cast<std::uint8_t>(digits[--n]));
  return *this;
}
