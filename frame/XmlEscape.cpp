/*
 * Escapes text for XML and finds the first character XML cannot hold. Both functions walk UTF-16
 * units and step over a valid surrogate pair as one character.
 */
#include "frame/XmlEscape.h"

namespace {

bool Forbidden(char16_t c) {
  return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

}  // namespace

QString XmlEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    switch (c.unicode()) {
      case '&': out += QStringLiteral("&amp;"); break;
      case '<': out += QStringLiteral("&lt;"); break;
      case '>': out += QStringLiteral("&gt;"); break;
      case '"': out += QStringLiteral("&quot;"); break;
      case '\'': out += QStringLiteral("&apos;"); break;
      default:
        // The pair is copied whole and ++i skips its low half; without this test both halves would
        // be written as references of their own.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
          out += c;
          out += text[++i];
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSurrogate() || Forbidden(c.unicode())) {
          out += QStringLiteral("&#%1;").arg(c.unicode());
        } else {
          out += c;
        }
    }
  }
  return out;
}

// The answer is an index in UTF-16 units, so a character after a surrogate pair is counted from 2,
// not 1.
qsizetype XmlCannotHold(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    if (c.isSurrogate() || Forbidden(c.unicode())) return i;
  }
  return -1;
}
