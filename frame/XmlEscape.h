#pragma once
// One escaping rule for every control file the program writes (authoring, subtitles,
// subpictures, VideoCD): a name the user typed or a path on disk never changes the XML around it.

#include <QString>

// &, <, >, " and ' become their entities, and every control character a character reference: a
// parser turns a literal tab, CR or LF inside an attribute into a space, which would change the
// name. Characters that no XML document can hold (control characters other than tab, CR and LF,
// U+FFFE, U+FFFF, a lone surrogate) are written as references too, so that nothing is dropped
// silently; names that hold them are refused before a control file is written (XmlCannotHold).
QString XmlEscape(const QString& text);

// The first character of text that an XML 1.0 document cannot hold in any form, or -1.
qsizetype XmlCannotHold(const QString& text);
