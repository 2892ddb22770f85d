#pragma once
// Seeded inputs for comparing the parsers with plain readings of their formats: random choices,
// byte-level mutations of a line, the plain trim, and the printable form of a failing input
// with the fields that differ.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TRandom {
public:
  explicit TRandom(uint32_t Seed) : Engine(Seed) {}
  // 0 to N - 1, N above 0. Taken from the engine's output, which the standard fixes, so that
  // every library gives the same inputs.
  std::size_t Below(std::size_t N) { return static_cast<std::size_t>(Engine()) % N; }
  bool OneIn(std::size_t N) { return Below(N) == 0; }
  char Byte() { return static_cast<char>(Below(256)); }
  template <typename T, std::size_t N>
  const T& Pick(const T (&Items)[N]) {
    return Items[Below(N)];
  }
  template <typename T>
  const T& Pick(const std::vector<T>& Items) {
    return Items[Below(Items.size())];
  }

private:
  std::mt19937 Engine;
};

// One change at a random place: a byte replaced by any byte, a token inserted, up to three bytes
// deleted, the line cut, a stretch blanked, two neighbours swapped, a digit changed, a NUL put in.
inline void MutateOnce(std::string& Line, TRandom& Random, const std::vector<std::string>& Tokens) {
  const std::size_t At = Random.Below(Line.size() + 1); // Line.size(): at the end
  const bool Inside = At < Line.size();
  switch (Random.Below(8)) {
  case 0:
    if (Inside)
      Line[At] = Random.Byte();
    break;
  case 1:
    Line.insert(At, Random.Pick(Tokens));
    break;
  case 2:
    if (Inside)
      Line.erase(At, 1 + Random.Below(3));
    break;
  case 3:
    Line.resize(At);
    break;
  case 4:
    if (Inside) {
      const std::size_t Count = std::min<std::size_t>(1 + Random.Below(8), Line.size() - At);
      Line.replace(At, Count, Count, ' ');
    }
    break;
  case 5:
    if (At + 1 < Line.size())
      std::swap(Line[At], Line[At + 1]);
    break;
  case 6: {
    std::vector<std::size_t> Digits;
    for (std::size_t K = 0; K < Line.size(); ++K)
      if (Line[K] >= '0' && Line[K] <= '9')
        Digits.push_back(K);
    if (!Digits.empty())
      Line[Random.Pick(Digits)] = static_cast<char>('0' + Random.Below(10));
    break;
  }
  default:
    if (Inside)
      Line[At] = '\0';
    break;
  }
}

// One to three changes of MutateOnce.
inline std::string Mutated(std::string Line, TRandom& Random, const std::vector<std::string>& Tokens) {
  for (std::size_t Changes = 1 + Random.Below(3); Changes > 0; --Changes)
    MutateOnce(Line, Random, Tokens);
  return Line;
}

// Every byte outside printable ASCII, and the backslash, as \xNN.
inline std::string Shown(std::string_view Text) {
  std::string Out = "\"";
  for (const char C : Text) {
    const unsigned char U = static_cast<unsigned char>(C);
    if (U >= 32 && U < 127 && C != '\\') {
      Out += C;
    } else {
      char Hex[8];
      std::snprintf(Hex, sizeof Hex, "\\x%02X", U);
      Out += Hex;
    }
  }
  return Out + "\"";
}

// Adds "Field got, reference want; " to Out where the fast parse and the reference differ.
inline void Note(std::string& Out, const char* Field, std::string_view Got, std::string_view Want) {
  if (Got != Want)
    Out += std::string(Field) + " " + Shown(Got) + ", reference " + Shown(Want) + "; ";
}
inline void Note(std::string& Out, const char* Field, int64_t Got, int64_t Want) {
  if (Got != Want)
    Out += std::string(Field) + " " + std::to_string(Got) + ", reference " + std::to_string(Want) + "; ";
}

// The plain trim of the format: every character with a code from 0 to 32 off both ends.
inline std::string Trimmed(const std::string& S) {
  std::size_t First = 0;
  std::size_t End = S.size();
  while (First < End && static_cast<unsigned char>(S[First]) <= 32)
    ++First;
  while (End > First && static_cast<unsigned char>(S[End - 1]) <= 32)
    --End;
  return S.substr(First, End - First);
}
