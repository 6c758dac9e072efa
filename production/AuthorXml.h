#pragma once
// The DVD authoring control file "Author.xml" that dvdauthor reads: three writers (the disc builder's
// plain and title-menu disc, its disc with chapter pages, and the convert window's disc) as functions
// over a small record of the calling window's values, so that every window writes the same lines.
//
// Every value that comes from the user or the file system (folders, file names, volume names,
// language codes) is XML-escaped; the file is UTF-8, lines end in CR LF.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "frame/ClipRecord.h"
#include "frame/XmlEscape.h"

class QImage;

// One title of the disc.
struct TAuthorClip {
  QString Vob;               // the title's VOB file, full path
  int AspectRatio = 1;       // the clip's aspect choice: 2 is 16:9
  bool HasSubtitle = false;  // the clip has a subtitle file
  QString SubtitleLang;      // disc language code of its subtitle
  double StartPoint = 0;     // trim start in seconds (chapter stamps count from here)
};

// The chapter page of one title: the chapter start times in seconds.
struct TAuthorPage {
  std::vector<double> Times;
};

// What the calling window knows when it writes the file.
struct TAuthorXmlInput {
  QString Dest;                    // the output folder (see AuthorDestFolder)
  bool Pal = true;                 // the window's "PAL" box
  QString Lang;                    // disc language code of the menus
  QString WorkFolder;              // ends in "/": the menu VOBs TitleSub.vob and ChapterSub_j.vob live here
  QString ProgramFolder;           // ends in "/": the shipped intro menus MainSubP.vob / MainSubN.vob
  bool WithMenus = false;          // the plain disc writer: title menu (true) or none
  std::vector<TAuthorClip> Clips;  // the titles, ClipCount of them
  std::vector<TAuthorPage> Pages;  // chapter pages, page j for title j
};

// The output folder: workFolder + volumeName, or with "_1", "_2", ... appended up to the first name
// that does not exist. usedName (when given) receives the volume name with the suffix. The volume
// name is checked: "/", NUL, "." and ".." (and the empty name) cannot name a folder inside the
// working folder, so they are replaced by "_" (or "DVD_DISC" when empty).
QString AuthorDestFolder(const QString& workFolder, const QString& volumeName, QString* usedName = nullptr);

// The intro menu of the disc with chapter pages: ProgramFolder + "MainSubP.vob" or "MainSubN.vob".
QString IntroMenuFile(const TAuthorXmlInput& in);

// The lines of each variant, without line ends.
QStringList AuthorXmlLinesPlain(const TAuthorXmlInput& in);         // disc builder, with or without title menu
QStringList AuthorXmlLinesChapterMenus(const TAuthorXmlInput& in);  // disc builder, chapter pages
QStringList AuthorXmlLinesConvert(const TAuthorXmlInput& in);       // convert window

// The chapters attribute value of a title with the given page: "00:00:00.00" for one time, else
// "0, hh:mm:ss.00, ..." counted from startPoint.
QString AuthorChapterList(const TAuthorPage& page, double startPoint);

// The control file: data folder "RES/" + "Author.xml".
QString AuthorXmlFileName();
// Deletes an older file, then saves every line ended by CR LF, UTF-8. False when it cannot be written.
bool SaveAuthorXml(const QStringList& lines, const QString& fileName = AuthorXmlFileName());

// The disc builder's check after saving: every title's VOB must exist; totalMB receives the sum of
// their whole megabytes. A missing one shows the error box (text 144, the file, text 145) and
// answers false.
bool CheckAuthorVobs(const TAuthorXmlInput& in, int& totalMB);

// The input made from the project: the given clips; each title's VOB is
// the working folder + its OutputName without extension + ".vob", or, with ownVobs (the menu
// creator), its FilePath without extension + ".vob" (a FilePath ending in ".vob" in any case is
// kept as it is). Pages from MyDVDChapter. Lang is LanguageCode[menuLanguage], and the subtitle
// languages likewise, "en" when the index names no code; Dest is left empty for the caller.
TAuthorXmlInput AuthorXmlInputFromProject(const std::vector<TClipRecord*>& clips, bool pal, int menuLanguage,
                                          bool withMenus, bool ownVobs = false);

// The menu stills that the control file's menus play (Title.vob, Chapter_n.vob): the picture,
// brought to 720 x 576 (PAL) or 720 x 480 (NTSC), through the encoder's still encoder.
bool EncodeMenuStill(const QImage& picture, bool pal, const QString& outputFile);
