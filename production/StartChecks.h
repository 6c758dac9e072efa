#pragma once
// What a production run checks when Start is pressed, before any long work: the programs it will
// start, and the names (paths, volume name) it will hand them.

#include <QString>
#include <QStringList>
#include <vector>

#include "authoring/SubRipFile.h"

struct TClipRecord;

// The programs a run starts: dvdauthor to author a DVD, spumux for menus and subtitles,
// genisoimage for a DVD's file system when it is burned, vcdxbuild for a VideoCD image.
QStringList ToolsForRun(bool author, bool spumux, bool dvdFileSystem, bool cdImage);

// The Debian package that brings a program.
QString ToolPackage(const QString& program);

// The first program of the list that cannot be found, or empty.
QString FirstMissingTool(const QStringList& programs);

// Where a name goes: into the DVD tools' control files and arguments, or also into vcdxbuild's and
// the cue sheet it writes.
enum class TNameUse { Dvd, Cd };

// The first character of a path or volume name that the tools cannot take, or -1: characters no
// XML document can hold; for CD runs also control characters and characters beyond ASCII
// (vcdxbuild mis-reads them) and the double quote (it would end the name in the cue sheet's FILE line early).
qsizetype UnusableNameCharacter(const QString& name, TNameUse use);

// The character at that place as a user can read it: itself in quotes when visible, else its code.
QString DescribeCharacter(const QString& name, qsizetype at);

// The first of the names that the tools cannot take, or an empty name.
struct TUnusableName {
  QString Name;
  qsizetype At = -1;
};
TUnusableName FirstUnusableName(const QStringList& names, TNameUse use);

// The boxes' texts: the name and its character (text 406); the program and its package (text 407).
QString UnusableNameText(const TUnusableName& name);
QString MissingToolText(const QString& program);

// The subtitle file of a clip, read as its subtitle language's region would have it.
TSubRipText ReadClipSubtitle(const TClipRecord& clip);

// The first clip whose subtitle file the multiplexer could not read (what was read in *text), or
// -1. A file that is gone is left to the subtitle step, which warns and goes on without it.
int FirstUnusableSubtitle(const std::vector<TClipRecord*>& clips, TSubRipText* text);
