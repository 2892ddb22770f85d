#pragma once
// A text of fixed capacity held inside a record: a length and N 8-bit characters.
// Storing a longer text keeps its first N characters.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
struct TShortString {
  static_assert(N > 0 && N < 256, "a short string holds at most 255 characters");
  uint8_t Len = 0; // also empty in a record declared without braces
  char Data[N];

  TShortString& operator=(std::string_view S) {
    const std::size_t n = S.size() < N ? S.size() : N;
    if (n > 0) // an empty view may carry a null pointer, which memcpy must not see
      std::memcpy(Data, S.data(), n);
    Len = static_cast<uint8_t>(n);
    return *this;
  }
  std::string_view view() const { return std::string_view(Data, Len); }
  std::string str() const { return std::string(Data, Len); }
  operator std::string() const { return str(); }
  std::size_t length() const { return Len; }
  bool empty() const { return Len == 0; }
  static constexpr std::size_t capacity() { return N; }
  bool operator==(std::string_view S) const { return view() == S; }
};
