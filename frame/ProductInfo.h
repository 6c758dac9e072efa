#pragma once
// The product's own settings: name, version, maker and the addresses the program opens.

#include <QString>

namespace ProductInfo {

inline const QString Name = QStringLiteral("Kelvaro");
inline const QString Version = QStringLiteral("1.0");
inline const QString Company = QStringLiteral("Orvanta Software");
inline const QString HomePage = QStringLiteral("https://www.orvanta.com/kelvaro/");
inline const QString ContactAddress = QStringLiteral("support@orvanta.com");

// Beside the program: the help and the page on decoding more formats.
inline const QString HelpFile = QStringLiteral("KvrHelp.html");
inline const QString CodecPage = QStringLiteral("Codecs.html");

// The date this program was built, as eight digits: year, month, day.
QString BuildDate();

}  // namespace ProductInfo
