#include <cmath>
#include <cstdlib>
#include "settings/Options.h"

namespace {
// Angles of this magnitude or more do not give a turn count that fits 64 bits.
constexpr double MagnitudeLimit = 9223372036854775808.0; // 2^63

constexpr unsigned char DegreeSign = 0xB0;

bool WithinMagnitudeLimit(double X) { return std::isfinite(X) && std::fabs(X) < MagnitudeLimit; }

// x - 360 n with the turn count n rounded from Quotient, a half to the even number; the
// subtraction is done in extended precision so that it is exact, then held as a double.
double SubtractTurns(double X, long double Quotient) {
  const long long N = std::llrint(Quotient);
  return static_cast<double>(static_cast<long double>(X) - 360.0L * static_cast<long double>(N));
}

// Beyond the limit the turn count does not fit; fmod is exact for every finite angle.
double NormalizeLarge360(double X) {
  if (!std::isfinite(X)) return 0;
  double R = std::fmod(X, 360.0);
  if (R < 0) R += 360.0;
  return R;
}

} // namespace

std::string CleanName(const std::string& S) {
  std::string Copy = S;
  for (char& C : Copy)
    if (C == '_') C = ' ';
  return Trim(Copy);
}

double NormalizeAngle360(double X) {
  if (!WithinMagnitudeLimit(X)) return NormalizeLarge360(X);
  double R = SubtractTurns(X, static_cast<long double>(X) / 360.0L);
  while (R < 0) R += 360.0;
  return R;
}

double NormalizeAngle180(double X) {
  if (!WithinMagnitudeLimit(X)) {
    const double R = NormalizeLarge360(X);
    return R > 180.0 ? R - 360.0 : R;
  }
  double R = SubtractTurns(X, static_cast<long double>(X) / 360.0L + 1.0L);
  while (R <= -180.0) R += 360.0;
  return R;
}

double ParsePosition(const std::string& S) {
  std::string T = Trim(S);
  for (char& C : T)
    if (static_cast<unsigned char>(C) == DegreeSign) C = ' ';
  // An empty text has no number to read, and a number this large names no direction.
  double Number;
  if (T.empty() ||
      !TryReadDecimal(TrimView(std::string_view(T).substr(0, T.size() - 1)), '.', TDecimalSyntax::Lenient, Number) ||
      !WithinMagnitudeLimit(Number))
    return UnreadablePosition;
  const char Letter = UpperAscii(T.back());
  if (Letter == 'S' || Letter == 'W' || Letter == 'Z') Number = -Number;
  return NormalizeAngle360(Number);
}

std::string FormatAngle(const std::string& Pattern, double X) { return FormatFloat(Pattern, X); }

std::string FormatPosition(const std::string& Pattern, const std::string& Letters, double X) {
  const double A = NormalizeAngle180(X);
  const std::string S = FormatAngle(Pattern, A);
  if (A == 0) return S;
  const char East = Letters.size() > 0 ? Letters[0] : 'E';
  const char West = Letters.size() > 1 ? Letters[1] : 'W';
  if (!S.empty() && S[0] == '-') return S.substr(1) + " " + West;
  return S + " " + East;
}
