#pragma once
// The program keeps its text as ISO-8859-1 bytes; Qt takes QString. These convert where text
// meets Qt, Latin-1 both ways (a character beyond Latin-1 typed by the user becomes '?').
#include <string>
#include <string_view>
#include <QByteArray>
#include <QString>

inline QString ToQString(std::string_view S) {
  return QString::fromLatin1(S.data(), static_cast<qsizetype>(S.size()));
}

inline std::string FromQString(const QString& S) {
  const QByteArray Bytes = S.toLatin1();
  return std::string(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
}
