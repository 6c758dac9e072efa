#pragma once
// One escaping rule for every control file the program writes (authoring, subtitles,
// subpictures, VideoCD): a name the user typed or a path on disk never changes the XML around it.

#include <QString>

// &, <, >, " and ' become their entities; characters an XML document cannot hold are dropped.
QString XmlEscape(const QString& text);
