#include "platform/SysUtils.h"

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

std::string Trim(std::string_view S) { return std::string(TrimView(S)); }

char UpperAscii(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

static bool IsDigit(char C) { return C >= '0' && C <= '9'; }

static int HexDigitValue(char C) {
  if (IsDigit(C)) return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

static int DecimalDigitValue(char C) { return IsDigit(C) ? C - '0' : -1; }

// Up to nine plain digits, the numbers of the data files, cannot leave the range: read them
// without the tests of the general form.
static bool TryPlainDigits(std::string_view S, int32_t& Value) {
  if (S.empty() || S.size() > 9) return false;
  uint32_t Number = 0;
  for (const char C : S) {
    const unsigned Digit = static_cast<unsigned char>(C) - unsigned('0');
    if (Digit > 9) return false;
    Number = Number * 10 + Digit;
  }
  Value = static_cast<int32_t>(Number);
  return true;
}

bool TryStrToInt(std::string_view S, int32_t& Value) {
  if (TryPlainDigits(S, Value)) return true;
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
    const int Digit = Base == 16 ? HexDigitValue(S[I]) : DecimalDigitValue(S[I]);
    if (Digit < 0) return false;
    Magnitude = Magnitude * Base + Digit;
    if (Magnitude > Limit) return false;
  }
  Value = static_cast<int32_t>(Negative ? -Magnitude : Magnitude);
  return true;
}

// A C-locale parse of a text already checked to be a plain decimal number.
static bool ParseCheckedDecimal(const std::string& Text, double& Value) {
  static locale_t CLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  char* End = nullptr;
  const double Result = strtod_l(Text.c_str(), &End, CLocale);
  if (End == Text.c_str() || *End != '\0' || !std::isfinite(Result)) return false;
  Value = Result;
  return true;
}

// Copies the digits at S[I] onwards to Out; returns how many there were.
static size_t CopyDigits(std::string_view S, size_t& I, std::string& Out) {
  const size_t First = I;
  while (I < S.size() && IsDigit(S[I])) Out += S[I++];
  return I - First;
}

bool TryReadDecimal(std::string_view S, char Separator, TDecimalSyntax Syntax, double& Value) {
  const bool Lenient = Syntax == TDecimalSyntax::Lenient;
  std::string Plain; // the number as the C library reads it, with a full stop
  size_t I = 0;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) Plain += S[I++];
  size_t Digits = CopyDigits(S, I, Plain);
  bool Point = false;
  if (I < S.size() && S[I] == Separator) {
    Point = true;
    Plain += '.';
    ++I;
    Digits += CopyDigits(S, I, Plain);
  }
  if (Digits == 0) {
    if (!Lenient || !Point) return false;
    Plain += '0'; // a lone point reads as 0
  }
  if (I < S.size() && (S[I] == 'e' || S[I] == 'E')) {
    std::string Exponent = "e";
    ++I;
    if (I < S.size() && (S[I] == '+' || S[I] == '-')) Exponent += S[I++];
    if (CopyDigits(S, I, Exponent) > 0)
      Plain += Exponent;
    else if (!Lenient)
      return false;
  }
  if (I != S.size()) return false;
  return ParseCheckedDecimal(Plain, Value);
}

bool TryStrToFloat(std::string_view S, double& Value) {
  return TryReadDecimal(TrimView(S), FormatSettings.DecimalSeparator, TDecimalSyntax::Strict, Value);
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
