#include "platform/SysUtils.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <limits>
#include <locale.h>

TFormatSettings FormatSettings;

void LoadFormatSettingsFromLocale() {
  setlocale(LC_ALL, "");
  const lconv* Conv = localeconv();
  if (Conv && Conv->decimal_point && Conv->decimal_point[0] != '\0' && Conv->decimal_point[1] == '\0')
    FormatSettings.DecimalSeparator = Conv->decimal_point[0];
  const char* DateFmt = nl_langinfo(D_FMT);
  if (DateFmt && *DateFmt)
    FormatSettings.ShortDateFormat = DateFmt;
  const char* TimeFmt = nl_langinfo(T_FMT);
  if (TimeFmt && *TimeFmt)
    FormatSettings.LongTimeFormat = TimeFmt;
  // Every conversion of ours takes the separator from FormatSettings; the C library's own
  // number conversions must keep the full stop.
  setlocale(LC_NUMERIC, "C");
}

static bool IsTrimmed(char C) { return static_cast<unsigned char>(C) <= 32; }

std::string Trim(std::string_view S) {
  size_t First = 0;
  size_t Last = S.size();
  while (First < Last && IsTrimmed(S[First])) ++First;
  while (Last > First && IsTrimmed(S[Last - 1])) --Last;
  return std::string(S.substr(First, Last - First));
}

static int HexDigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

bool TryStrToInt(std::string_view S, int32_t& Value) {
  size_t I = 0;
  while (I < S.size() && S[I] == ' ') ++I;
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) {
    Negative = S[I] == '-';
    ++I;
  }
  int Base = 10;
  if (I < S.size() && (S[I] == '$' || S[I] == 'x' || S[I] == 'X')) {
    Base = 16;
    ++I;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  if (I >= S.size()) return false;
  // Accumulated as a magnitude; the limit allows -2147483648 but not +2147483648.
  const int64_t Limit = Negative ? int64_t(1) << 31 : (int64_t(1) << 31) - 1;
  int64_t Magnitude = 0;
  for (; I < S.size(); ++I) {
    const int Digit = Base == 16 ? HexDigitValue(S[I]) : (S[I] >= '0' && S[I] <= '9' ? S[I] - '0' : -1);
    if (Digit < 0) return false;
    Magnitude = Magnitude * Base + Digit;
    if (Magnitude > Limit) return false;
  }
  Value = static_cast<int32_t>(Negative ? -Magnitude : Magnitude);
  return true;
}

int32_t StrToIntDef(std::string_view S, int32_t Default) {
  int32_t Value;
  return TryStrToInt(S, Value) ? Value : Default;
}

// A C-locale parse of a text already checked to be a plain decimal number.
static bool ParseCheckedDecimal(const std::string& Text, double& Value) {
  static locale_t CLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  errno = 0;
  char* End = nullptr;
  const double Result = strtod_l(Text.c_str(), &End, CLocale);
  if (End == Text.c_str() || *End != '\0' || !std::isfinite(Result)) return false;
  Value = Result;
  return true;
}

bool TryStrToFloat(std::string_view S, double& Value) {
  const std::string T = Trim(S);
  std::string Plain; // the number with a full stop, for the C library
  size_t I = 0;
  if (I < T.size() && (T[I] == '+' || T[I] == '-')) Plain += T[I++];
  size_t Digits = 0;
  while (I < T.size() && T[I] >= '0' && T[I] <= '9') { Plain += T[I++]; ++Digits; }
  if (I < T.size() && T[I] == FormatSettings.DecimalSeparator) {
    Plain += '.';
    ++I;
    while (I < T.size() && T[I] >= '0' && T[I] <= '9') { Plain += T[I++]; ++Digits; }
  }
  if (Digits == 0) return false;
  if (I < T.size() && (T[I] == 'e' || T[I] == 'E')) {
    Plain += 'e';
    ++I;
    if (I < T.size() && (T[I] == '+' || T[I] == '-')) Plain += T[I++];
    size_t ExpDigits = 0;
    while (I < T.size() && T[I] >= '0' && T[I] <= '9') { Plain += T[I++]; ++ExpDigits; }
    if (ExpDigits == 0) return false;
  }
  if (I != T.size()) return false;
  return ParseCheckedDecimal(Plain, Value);
}

double StrToFloatDef(std::string_view S, double Default) {
  double Value;
  return TryStrToFloat(S, Value) ? Value : Default;
}

namespace {
// A finite value as decimal digits d1 d2 ... with value 0.d1d2... x 10^Exponent.
struct TDecimal {
  bool Negative = false;
  std::string Digits; // no leading zero unless the value is zero
  int Exponent = 0;
};

TDecimal ToDecimal(double Value, int Significant) {
  TDecimal D;
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%.*e", Significant - 1, Value);
  const char* P = Buf;
  if (*P == '-') { D.Negative = true; ++P; }
  for (; *P && *P != 'e'; ++P)
    if (*P >= '0' && *P <= '9') D.Digits += *P;
  const int E = *P == 'e' ? std::atoi(P + 1) : 0;
  D.Exponent = E + 1;
  return D;
}

std::string SpecialText(double Value) {
  if (std::isnan(Value)) return "NAN";
  return Value < 0 ? "-INF" : "INF";
}
} // namespace

std::string FloatToStr(double Value) {
  if (!std::isfinite(Value)) return SpecialText(Value);
  if (Value == 0) return "0";
  constexpr int Precision = 15;
  TDecimal D = ToDecimal(Value, Precision);
  // Near the largest double, 15 digits round past it and would read back as no number at all;
  // 17 digits always read back as the value itself.
  double Back;
  if (!ParseCheckedDecimal("0." + D.Digits + "e" + std::to_string(D.Exponent), Back)) D = ToDecimal(Value, 17);
  while (D.Digits.size() > 1 && D.Digits.back() == '0') D.Digits.pop_back();
  std::string Out = D.Negative ? "-" : "";
  if (D.Exponent > Precision || D.Exponent < -3) {
    // Scientific: d[.ddd]E[-]x
    Out += D.Digits[0];
    if (D.Digits.size() > 1) {
      Out += FormatSettings.DecimalSeparator;
      Out += D.Digits.substr(1);
    }
    Out += 'E';
    Out += std::to_string(D.Exponent - 1);
    return Out;
  }
  if (D.Exponent <= 0) {
    Out += '0';
    Out += FormatSettings.DecimalSeparator;
    Out += std::string(static_cast<size_t>(-D.Exponent), '0');
    Out += D.Digits;
    return Out;
  }
  const size_t Whole = static_cast<size_t>(D.Exponent);
  if (D.Digits.size() <= Whole) {
    Out += D.Digits + std::string(Whole - D.Digits.size(), '0');
  } else {
    Out += D.Digits.substr(0, Whole);
    Out += FormatSettings.DecimalSeparator;
    Out += D.Digits.substr(Whole);
  }
  return Out;
}

namespace {
// The parts of a pattern made of '#' and '0' with an optional '.'.
struct TPattern {
  int MinWhole = 0;   // '0' before the point
  int Decimals = 0;   // places after the point
  int MinDecimals = 0; // '0' after the point
};

TPattern ParsePattern(std::string_view Pattern) {
  TPattern P;
  const size_t Dot = Pattern.find('.');
  const std::string_view Whole = Pattern.substr(0, Dot);
  for (char C : Whole)
    if (C == '0') ++P.MinWhole;
  if (Dot != std::string_view::npos) {
    const std::string_view Fraction = Pattern.substr(Dot + 1);
    for (char C : Fraction) {
      if (C == '0' || C == '#') ++P.Decimals;
      if (C == '0') P.MinDecimals = P.Decimals;
    }
  }
  return P;
}

// Rounds the digit string (value 0.d1d2... x 10^Exponent) at Decimals places after the point,
// a half away from zero. Returns the whole digits and the decimal digits separately.
void RoundDigits(const TDecimal& D, int Decimals, std::string& Whole, std::string& Fraction) {
  // Digits laid out with enough leading zeros that the point sits after position WholeLen.
  std::string Digits = D.Digits;
  int Exponent = D.Exponent;
  if (Exponent < 0) {
    Digits.insert(0, static_cast<size_t>(-Exponent), '0');
    Exponent = 0;
  }
  const size_t Keep = static_cast<size_t>(Exponent + Decimals);
  if (Digits.size() < Keep) Digits.append(Keep - Digits.size(), '0');
  const bool RoundUp = Digits.size() > Keep && Digits[Keep] >= '5';
  Digits.resize(Keep);
  if (RoundUp) {
    size_t I = Keep;
    while (I > 0) {
      --I;
      if (Digits[I] == '9') {
        Digits[I] = '0';
      } else {
        ++Digits[I];
        break;
      }
      if (I == 0) {
        Digits.insert(0, 1, '1');
        ++Exponent;
      }
    }
    if (Keep == 0) {
      Digits = "1";
      ++Exponent;
    }
  }
  Whole = Digits.substr(0, static_cast<size_t>(Exponent));
  Fraction = Digits.substr(static_cast<size_t>(Exponent));
  const size_t FirstNonZero = Whole.find_first_not_of('0');
  Whole = FirstNonZero == std::string::npos ? std::string() : Whole.substr(FirstNonZero);
}
} // namespace

std::string FormatFloat(std::string_view Pattern, double Value) {
  if (!std::isfinite(Value)) return SpecialText(Value);
  const TPattern P = ParsePattern(Pattern);
  constexpr int Significant = 18;
  const TDecimal D = ToDecimal(Value, Significant);
  std::string Whole, Fraction;
  RoundDigits(D, P.Decimals, Whole, Fraction);
  while (static_cast<int>(Fraction.size()) > P.MinDecimals && Fraction.back() == '0') Fraction.pop_back();
  if (static_cast<int>(Whole.size()) < P.MinWhole) Whole.insert(0, P.MinWhole - Whole.size(), '0');
  const bool IsZero = Whole.find_first_not_of('0') == std::string::npos &&
                      Fraction.find_first_not_of('0') == std::string::npos;
  std::string Out = D.Negative && !IsZero ? "-" : "";
  Out += Whole;
  if (!Fraction.empty()) {
    Out += FormatSettings.DecimalSeparator;
    Out += Fraction;
  }
  return Out;
}

static std::string FormatTime(const std::string& Format, const std::tm& LocalTime) {
  if (Format.empty()) return std::string();
  char Buf[256];
  const size_t N = std::strftime(Buf, sizeof Buf, Format.c_str(), &LocalTime);
  return std::string(Buf, N);
}

std::string DateTimeToStr(const std::tm& LocalTime) {
  std::string Out = FormatTime(FormatSettings.ShortDateFormat, LocalTime);
  if (LocalTime.tm_hour != 0 || LocalTime.tm_min != 0 || LocalTime.tm_sec != 0) {
    Out += ' ';
    Out += FormatTime(FormatSettings.LongTimeFormat, LocalTime);
  }
  return Out;
}

std::tm NowLocal() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  return Local;
}

std::string IntToStr(int64_t Value) { return std::to_string(Value); }
