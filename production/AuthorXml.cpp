#include "production/AuthorXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cmath>

#include "authoring/Kvr_MovieImage.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/encoder/EncoderLibrary.h"
#include "platform/win/AppPaths.h"
#include "platform/win/MessageBox.h"

QString AuthorDestFolder(const QString& workFolder, const QString& volumeName, QString* usedName) {
  // The name becomes one folder inside the working folder, never a path of its own.
  QString name = volumeName;
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  name.replace(QChar(0), QLatin1Char('_'));
  if (name.isEmpty()) name = QStringLiteral("DVD_DISC");
  if (name == QLatin1String(".") || name == QLatin1String("..")) name.fill(QLatin1Char('_'));
  QString candidate = name;
  for (int n = 1; QFileInfo::exists(workFolder + candidate); ++n)
    candidate = name + QLatin1Char('_') + QString::number(n);
  if (usedName) *usedName = candidate;
  return workFolder + candidate;
}

QString IntroMenuFile(const TAuthorXmlInput& in) {
  return in.ProgramFolder + (in.Pal ? QStringLiteral("MainSubP.vob") : QStringLiteral("MainSubN.vob"));
}

namespace {

QString Blanks(int n) { return QString(n, QLatin1Char(' ')); }
QString Q(const QString& text) { return XmlEscape(text); }
QString Res(bool pal) { return pal ? QStringLiteral("\"720x576\"") : QStringLiteral("\"720x480\""); }
QString Fmt(bool pal) { return pal ? QStringLiteral("pal") : QStringLiteral("ntsc"); }

// The menu format block, or the titles' block with the first clip's aspect.
void AddFormatBlock(QStringList& l, const TAuthorXmlInput& in, bool titles) {
  QString aspect = QStringLiteral("\"4:3\"");
  if (titles && !in.Clips.empty() && in.Clips[0].AspectRatio == 2) aspect = QStringLiteral("\"16:9\"");
  l << Blanks(9) + "<video format=\"" + Fmt(in.Pal) + "\" aspect=" + aspect;
  l << Blanks(16) + "resolution=" + Res(in.Pal);
  l << Blanks(42) + "/>";
  l << Blanks(9) + "<audio format=\"ac3\"";
  l << Blanks(16) + "quant=\"16bps\" dolby=\"surround\"";
  l << Blanks(16) + "samplerate=\"48khz\" lang=\"" + Q(in.Lang) + "\"/>";
}

void AddSubtitleLine(QStringList& l, const TAuthorXmlInput& in) {
  for (const TAuthorClip& c : in.Clips)
    if (c.HasSubtitle) {
      l << Blanks(10) + "<subpicture lang=\"" + Q(c.SubtitleLang) + "\"/>";
      return;
    }
}

QString TitleSub(const TAuthorXmlInput& in) { return Q(in.WorkFolder + "TitleSub.vob"); }

// The opening lines of a menus block up to its first pgc line.
void AddMenusHead(QStringList& l, const TAuthorXmlInput& in, bool formatBlock, const QString& pgc) {
  l << Blanks(6) + "<menus lang=\"" + Q(in.Lang) + "\">";
  if (formatBlock) AddFormatBlock(l, in, false);
  l << Blanks(9) + "<subpicture lang=\"" + Q(in.Lang) + "\"/>";
  l << Blanks(9) + pgc;
}

void AddClosing(QStringList& l) {
  l << Blanks(6) + "</titles>";
  l << Blanks(2) + "</titleset>";
  l << "</dvdauthor>";
}

// dvdauthor takes at most 36 buttons per menu; the designer's control files stop there too,
// the navigation button counted first.
constexpr int kMaxMenuButtons = 36;
int MenuButtons(int wanted, int reserved) { return std::min(wanted, kMaxMenuButtons - reserved); }

// The title menu block of the plain disc with menus, in the VMG (entry title) or the titleset.
void AddPlainMenus(QStringList& l, const TAuthorXmlInput& in, bool vmgm) {
  const int n = static_cast<int>(in.Clips.size());
  AddMenusHead(l, in, true, vmgm ? "<pgc entry=\"title\">" : "<pgc>");
  l << Blanks(9) + "<pre> button = 1024; </pre>";
  l << Blanks(8) + "<vob file=\"" + TitleSub(in) + "\" pause=\"inf\"/>";
  for (int k = 1; k <= MenuButtons(n, 0); ++k)
    l << Blanks(8) + "<button> jump title " + QString::number(k) + " ; </button>";
  l << Blanks(9) + "</pgc>";
  l << Blanks(6) + "</menus>";
}

// One title of the plain and convert discs: one chapter at the start.
void AddPlainTitle(QStringList& l, const TAuthorXmlInput& in, int k, bool subtitles) {
  const int n = static_cast<int>(in.Clips.size());
  const TAuthorClip& c = in.Clips[k];
  l << Blanks(8) + "<pgc>";
  if (subtitles && c.HasSubtitle) l << Blanks(10) + "<pre> subtitle=64; </pre>";
  l << Blanks(10) + "<vob file=\"" + Q(c.Vob) + "\" chapters=\"00:00:00.00\" />";
  if (k < n - 1)
    l << Blanks(10) + "<post>jump title " + QString::number(k + 2) + ";</post>";
  else
    l << Blanks(10) + "<post>call vmgm menu;</post>";
  l << Blanks(8) + "</pgc>";
}

}  // namespace

QString AuthorChapterList(const TAuthorPage& page, double startPoint) {
  if (page.Times.size() <= 1) return QStringLiteral("00:00:00.00");
  QString list = QStringLiteral("0");
  for (std::size_t c = 1; c < page.Times.size(); ++c)
    list += ", " + FormatDuration(static_cast<int>(std::trunc(page.Times[c] - startPoint))) + ".00";
  return list;
}

QStringList AuthorXmlLinesPlain(const TAuthorXmlInput& in) {
  QStringList l;
  const int n = static_cast<int>(in.Clips.size());
  l << "<dvdauthor dest=\"" + Q(in.Dest) + "\">";
  l << Blanks(2) + "<vmgm>";
  if (in.WithMenus) AddPlainMenus(l, in, true);
  l << Blanks(2) + "</vmgm>";
  l << Blanks(2) + "<titleset>";
  if (in.WithMenus) AddPlainMenus(l, in, false);
  l << Blanks(6) + "<titles>";
  AddFormatBlock(l, in, true);
  AddSubtitleLine(l, in);
  for (int k = 0; k < n; ++k) AddPlainTitle(l, in, k, true);
  AddClosing(l);
  return l;
}

QStringList AuthorXmlLinesChapterMenus(const TAuthorXmlInput& in) {
  QStringList l;
  const int n = static_cast<int>(in.Clips.size());
  const int p = static_cast<int>(in.Pages.size());
  l << "<dvdauthor dest=\"" + Q(in.Dest) + "\">";
  l << Blanks(2) + "<vmgm>";
  AddMenusHead(l, in, true, "<pgc entry=\"title\">");
  l << Blanks(9) + "<pre> button = 1024; </pre>";
  l << Blanks(8) + "<vob file=\"" + Q(IntroMenuFile(in)) + "\" pause=\"10\"/>";
  l << Blanks(10) + "<post> jump titleset 1 menu ; </post>";
  l << Blanks(8) + "<button> jump title 1 ;</button>";
  l << Blanks(8) + "<button> jump titleset 1 menu ;</button>";
  l << Blanks(9) + "</pgc>";
  l << Blanks(6) + "</menus>";
  l << Blanks(2) + "</vmgm>";
  l << Blanks(2) + "<titleset>";
  AddMenusHead(l, in, false, "<pgc entry=\"root\">");
  l << Blanks(9) + "<pre> button = 2048; </pre>";
  l << Blanks(8) + "<vob file=\"" + TitleSub(in) + "\" pause=\"inf\"/>";
  l << Blanks(10) + "<button> jump vmgm menu ; </button>";
  for (int i = 0; i < MenuButtons(n, 1); ++i)
    l << Blanks(8) + "<button> jump menu " + QString::number(i + 2) + "; </button>";
  l << Blanks(9) + "</pgc>";
  for (int j = 0; j < p; ++j) {
    l << Blanks(9) + "<pgc>";
    l << Blanks(10) + "<pre> button = 2048; </pre>";
    l << Blanks(8) + "<vob file=\"" + Q(in.WorkFolder + "ChapterSub_" + QString::number(j) + ".vob") +
             "\" pause=\"inf\"/>";
    l << Blanks(10) + "<button> jump menu 1 ; </button>";
    const int chapters = static_cast<int>(in.Pages[j].Times.size());
    for (int c = 1; c <= MenuButtons(chapters, 1); ++c)
      l << Blanks(8) + "<button> jump title " + QString::number(j + 1) + " chapter " + QString::number(c) +
               " ; </button>";
    l << Blanks(9) + "</pgc>";
  }
  l << Blanks(6) + "</menus>";
  l << Blanks(6) + "<titles>";
  AddFormatBlock(l, in, true);
  AddSubtitleLine(l, in);
  for (int j = 0; j < p && j < n; ++j) {
    const TAuthorClip& c = in.Clips[j];
    l << Blanks(8) + "<pgc>";
    if (c.HasSubtitle) l << Blanks(10) + "<pre> subtitle=64; </pre>";
    l << Blanks(10) + "<vob file=\"" + Q(c.Vob) + "\" chapters=\"" + AuthorChapterList(in.Pages[j], c.StartPoint) +
             "\" />";
    if (j < n - 1)
      l << Blanks(10) + "<post>jump title " + QString::number(j + 2) + " ;</post>";
    else
      l << Blanks(10) + "<post>call vmgm menu;</post>";
    l << Blanks(8) + "</pgc>";
  }
  AddClosing(l);
  return l;
}

QStringList AuthorXmlLinesConvert(const TAuthorXmlInput& in) {
  QStringList l;
  const int n = static_cast<int>(in.Clips.size());
  l << "<dvdauthor dest=\"" + Q(in.Dest) + "\">";
  l << Blanks(2) + "<vmgm>";
  AddMenusHead(l, in, true, "<pgc entry=\"title\">");
  l << Blanks(8) + "<vob file=\"" + TitleSub(in) + "\" pause=\"inf\"/>";
  for (int k = 1; k <= MenuButtons(n, 0); ++k)
    l << Blanks(8) + "<button> jump title " + QString::number(k) + " ; </button>";
  l << Blanks(9) + "</pgc>";
  l << Blanks(6) + "</menus>";
  l << Blanks(2) + "</vmgm>";
  l << Blanks(2) + "<titleset>";
  AddMenusHead(l, in, true, "<pgc>");
  for (int k = 1; k <= MenuButtons(n, 0); ++k)
    l << Blanks(8) + "<button> jump title " + QString::number(k) + " chapter  1; </button>";
  l << Blanks(7) + "<vob file=\"" + TitleSub(in) + "\" pause=\"inf\"/>";
  l << Blanks(6) + "</pgc>";
  l << Blanks(4) + "</menus>";
  l << Blanks(6) + "<titles>";
  AddFormatBlock(l, in, true);
  for (int k = 0; k < n; ++k) AddPlainTitle(l, in, k, false);
  AddClosing(l);
  return l;
}

QString AuthorXmlFileName() { return ResFolder() + QStringLiteral("Author.xml"); }

bool SaveAuthorXml(const QStringList& lines, const QString& fileName) {
  if (QFileInfo::exists(fileName)) QFile::remove(fileName);
  QByteArray data;
  for (const QString& line : lines) data += line.toUtf8() + "\r\n";
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool ok = file.write(data) == data.size();
  file.close();
  return ok && file.error() == QFileDevice::NoError;
}

bool CheckAuthorVobs(const TAuthorXmlInput& in, int& totalMB) {
  totalMB = 0;
  for (const TAuthorClip& c : in.Clips) {
    if (!QFileInfo::exists(c.Vob)) {
      ShowMessageBox(TMsgDlgType::mtError, GetLangText(144) + "\n" + c.Vob + ". \n" + GetLangText(145));
      return false;
    }
    totalMB += static_cast<int>(GetFileSizeMB(c.Vob));
  }
  return true;
}

TAuthorXmlInput AuthorXmlInputFromProject(const std::vector<TClipRecord*>& clips, bool pal, int menuLanguage,
                                          bool withMenus, bool ownVobs) {
  TAuthorXmlInput in;
  in.Pal = pal;
  in.WithMenus = withMenus;
  in.WorkFolder = s_WorkFolderPath;
  in.ProgramFolder = ProgramFolder();
  // dvdauthor refuses an empty language: an unknown choice falls back to English.
  in.Lang = QStringLiteral("en");
  if (menuLanguage >= 0 && menuLanguage < LanguageCode.size() && !LanguageCode[menuLanguage].isEmpty())
    in.Lang = LanguageCode[menuLanguage];
  for (const TClipRecord* m : clips) {
    TAuthorClip c;
    if (m) {
      // A VOB named ".VOB" keeps its own name: the file system tells the cases apart.
      if (ownVobs)
        c.Vob = QFileInfo(m->FilePath).suffix().compare(QLatin1String("vob"), Qt::CaseInsensitive) == 0
                    ? m->FilePath
                    : RemoveFileExtension(m->FilePath) + ".vob";
      else
        c.Vob = RemoveFileExtension(s_WorkFolderPath + m->OutputName) + ".vob";
      c.AspectRatio = m->AspectRatio;
      c.HasSubtitle = !m->SubtitleFile.isEmpty();
      c.SubtitleLang = QStringLiteral("en");
      if (m->SubtitleLanguage >= 0 && m->SubtitleLanguage < LanguageCode.size() &&
          !LanguageCode[m->SubtitleLanguage].isEmpty())
        c.SubtitleLang = LanguageCode[m->SubtitleLanguage];
      c.StartPoint = m->StartPoint;
    }
    in.Clips.push_back(c);
  }
  for (const DVDChapter& page : MyDVDChapter) in.Pages.push_back(TAuthorPage{page.Times});
  return in;
}

bool EncodeMenuStill(const QImage& picture, bool pal, const QString& outputFile) {
  const int width = 720, height = pal ? 576 : 480;
  QImage still = picture.convertToFormat(QImage::Format_RGB888);
  if (still.isNull()) return false;
  if (still.width() != width || still.height() != height)
    still = still.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // Blue-green-red rows, bottom row first.
  std::vector<unsigned char> pixels(std::size_t(width) * height * 3 + 100);
  for (int row = 0; row < height; ++row) {
    const uchar* line = still.constScanLine(height - 1 - row);
    unsigned char* out = &pixels[std::size_t(row) * width * 3];
    for (int x = 0; x < width; ++x) {
      out[x * 3] = line[x * 3 + 2];
      out[x * 3 + 1] = line[x * 3 + 1];
      out[x * 3 + 2] = line[x * 3];
    }
  }
  return MPEG2StillEncode(pixels.data(), 1, pal ? 2 : 1, QFile::encodeName(outputFile).constData()) == 0;
}
