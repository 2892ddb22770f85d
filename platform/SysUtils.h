#pragma once
// Conversions and locale formats shared by every folder: the one whole-number
// conversion, float text by the locale, pattern formatting, trimming, dates.
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

// Base of the errors this program raises on purpose; the message is for the user.
class Exception : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A file that exists but cannot be read or written.
class EInOutError : public Exception {
public:
  using Exception::Exception;
};

// The user's locale formats. Assignable, so a comma locale can be used without installing it.
struct TFormatSettings {
  char DecimalSeparator = '.';
  std::string ShortDateFormat = "%d/%m/%Y"; // strftime conversions, as nl_langinfo(D_FMT)
  std::string LongTimeFormat = "%H:%M:%S";  // strftime conversions, as nl_langinfo(T_FMT)
};
extern TFormatSettings FormatSettings;

// Reads FormatSettings from the C library's locale (setlocale(LC_ALL, "")), then puts
// LC_NUMERIC back to "C" so that no other code is affected by the user's locale.
void LoadFormatSettingsFromLocale();

// Removes every character with a code from 0 to 32 at both ends. Inline: the data-line parser
// trims a dozen columns of every line.
inline bool IsTrimmed(char C) { return static_cast<unsigned char>(C) <= 32; }
inline std::string_view TrimView(std::string_view S) {
  while (!S.empty() && IsTrimmed(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsTrimmed(S.back())) S.remove_suffix(1);
  return S;
}
std::string Trim(std::string_view S);

// The letters a to z as A to Z; every other byte unchanged, whatever the locale.
char UpperAscii(char C);

// Blanks before, optional sign, decimal digits, or hexadecimal after '$', 'x', '0x' (either case);
// nothing after; signed 32-bit range. False when the text is no such number.
bool TryStrToInt(std::string_view S, int32_t& Value);
inline int32_t StrToIntDef(std::string_view S, int32_t Default) {
  int32_t Value;
  return TryStrToInt(S, Value) ? Value : Default;
}

// A decimal number and nothing else: optional sign, digits, optional Separator and digits, optional
// exponent ("E" or "e", optional sign, digits). Strict: at least one digit, and digits after the
// exponent letter. Lenient: either group of digits may be empty ("." reads as 0) and an exponent
// without digits counts as 0. False for any other text or a value out of double range.
enum class TDecimalSyntax { Strict, Lenient };
bool TryReadDecimal(std::string_view S, char Separator, TDecimalSyntax Syntax, double& Value);

// Optional sign, digits, optional FormatSettings.DecimalSeparator and digits, optional exponent;
// blanks around are allowed. False for any other text or a value out of double range.
bool TryStrToFloat(std::string_view S, double& Value);
double StrToFloatDef(std::string_view S, double Default);

// General format: at most 15 significant digits, the locale's decimal separator,
// an exponent after "E" for very large or small values (2 -> "2", 1/24 -> "0.0416666666666667");
// 17 digits where 15 would round past the largest double.
std::string FloatToStr(double Value);

// Pattern formatting for the patterns "#.0" and "0": 18 significant digits, rounded at the
// last place shown, a half away from zero, no minus sign when the result is zero.
std::string FormatFloat(std::string_view Pattern, double Value);

// Short date, a blank and the long time of FormatSettings; the time is left out at 00:00:00.
std::string DateTimeToStr(const std::tm& LocalTime);
std::tm NowLocal();

std::string IntToStr(int64_t Value);
