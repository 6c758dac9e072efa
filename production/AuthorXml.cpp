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

bool Wide(const TAuthorClip& c) { return c.AspectRatio == 2; }

// One title set holds one aspect: the titles go into title sets of consecutive clips of the same
// shape, so every title plays in its own. Title numbers on the disc stay the clips' order.
struct TitleSet {
  int First = 0, Count = 0;
  bool Wide = false;
  bool Holds(int k) const { return k >= First && k < First + Count; }
};

std::vector<TitleSet> TitleSetsOf(const TAuthorXmlInput& in) {
  std::vector<TitleSet> sets;
  for (int k = 0; k < static_cast<int>(in.Clips.size()); ++k) {
    if (sets.empty() || sets.back().Wide != Wide(in.Clips[k])) sets.push_back({k, 0, Wide(in.Clips[k])});
    ++sets.back().Count;
  }
  if (sets.empty()) sets.push_back({});
  return sets;
}

// Title sets do not jump to one another: a title or menu of one set puts its goal into g1 and goes
// to the VMG, whose title menu goes on from there. Goals: a title number, or 200 + a clip whose
// chapter page is wanted.
constexpr int kPageGoal = 200;

QString ViaVmgm(int goal, bool call) {
  return "g1 = " + QString::number(goal) + "; " + (call ? "call" : "jump") + " vmgm menu;";
}

// The VMG title menu's first commands with several title sets: the goal left in g1, if any.
QString VmgmDispatch(const TAuthorXmlInput& in, const std::vector<TitleSet>& sets, bool pages) {
  QString pre;
  const int n = static_cast<int>(in.Clips.size());
  for (int k = 0; k < n; ++k) {
    const bool firstOfSet = std::any_of(sets.begin() + 1, sets.end(), [k](const TitleSet& t) { return t.First == k; });
    if (firstOfSet || (!pages && k < 36))
      pre += "if (g1 eq " + QString::number(k + 1) + ") { g1 = 0; jump title " + QString::number(k + 1) + "; } ";
  }
  // A chapter page: to its title set's root menu, which takes it from there (the VMG can only reach
  // a title set's root).
  if (pages)
    for (std::size_t t = 1; t < sets.size(); ++t)
      for (int k = sets[t].First; k < sets[t].First + sets[t].Count && k < static_cast<int>(in.Pages.size()); ++k)
        pre += "if (g1 eq " + QString::number(kPageGoal + k) + ") jump titleset " + QString::number(t + 1) + " menu; ";
  return pre;
}

// A title set's root menu first opens the chapter page the VMG passed on, if any.
QString PageDispatch(const TAuthorXmlInput& in, const TitleSet& set) {
  QString pre;
  for (int k = set.First; k < set.First + set.Count && k < static_cast<int>(in.Pages.size()); ++k)
    pre += "if (g1 eq " + QString::number(kPageGoal + k) + ") { g1 = 0; jump menu " + QString::number(k - set.First + 2) +
           "; } ";
  return pre;
}

// The menu format block, or a title set's titles block with its aspect.
void AddFormatBlock(QStringList& l, const TAuthorXmlInput& in, bool titles, bool wide = false) {
  const QString aspect = titles && wide ? QStringLiteral("\"16:9\"") : QStringLiteral("\"4:3\"");
  l << Blanks(9) + "<video format=\"" + Fmt(in.Pal) + "\" aspect=" + aspect;
  l << Blanks(16) + "resolution=" + Res(in.Pal);
  l << Blanks(42) + "/>";
  l << Blanks(9) + "<audio format=\"ac3\"";
  l << Blanks(16) + "quant=\"16bps\" dolby=\"surround\"";
  l << Blanks(16) + "samplerate=\"48khz\" lang=\"" + Q(in.Lang) + "\"/>";
}

void AddSubtitleLine(QStringList& l, const TAuthorXmlInput& in, const TitleSet& set) {
  for (int k = set.First; k < set.First + set.Count; ++k)
    if (in.Clips[k].HasSubtitle) {
      l << Blanks(10) + "<subpicture lang=\"" + Q(in.Clips[k].SubtitleLang) + "\"/>";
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

void AddSetClosing(QStringList& l) {
  l << Blanks(6) + "</titles>";
  l << Blanks(2) + "</titleset>";
}

// dvdauthor takes at most 36 buttons per menu; the designer's control files stop there too,
// the navigation button counted first.
constexpr int kMaxMenuButtons = 36;
int MenuButtons(int wanted, int reserved) { return std::min(wanted, kMaxMenuButtons - reserved); }

// A title menu button for clip k (0-based): in the VMG any title; in a title set its own titles
// by their number in the set, the others through the VMG.
// tail ends the jump ("; " forms differ by variant); a jump through the VMG ends itself.
QString TitleButton(int k, const std::vector<TitleSet>& sets, const TitleSet* set, const QString& tail) {
  if (!set || sets.size() == 1) return " jump title " + QString::number(k + 1) + tail;
  if (set->Holds(k)) return " jump title " + QString::number(k - set->First + 1) + tail;
  return " " + ViaVmgm(k + 1, false);
}

// The title menu block of the plain disc with menus, in the VMG (entry title) or a title set.
void AddPlainMenus(QStringList& l, const TAuthorXmlInput& in, const std::vector<TitleSet>& sets, const TitleSet* set) {
  const int n = static_cast<int>(in.Clips.size());
  AddMenusHead(l, in, true, set ? "<pgc>" : "<pgc entry=\"title\">");
  const QString dispatch = set || sets.size() == 1 ? QString() : VmgmDispatch(in, sets, false);
  l << Blanks(9) + "<pre> " + dispatch + "button = 1024; </pre>";
  l << Blanks(8) + "<vob file=\"" + TitleSub(in) + "\" pause=\"inf\"/>";
  for (int k = 0; k < MenuButtons(n, 0); ++k)
    l << Blanks(8) + "<button>" + TitleButton(k, sets, set, " ;") + " </button>";
  l << Blanks(9) + "</pgc>";
  l << Blanks(6) + "</menus>";
}

// The command after title k: the next title (in its set, else through the VMG), after the last
// the VMG menu.
QString NextTitle(int k, int n, const TitleSet& set, const QString& blank) {
  if (k >= n - 1) return "<post>call vmgm menu;</post>";
  if (set.Holds(k + 1)) return "<post>jump title " + QString::number(k - set.First + 2) + blank + ";</post>";
  return "<post>" + ViaVmgm(k + 2, true) + "</post>";
}

// One title of the plain and convert discs: one chapter at the start.
void AddPlainTitle(QStringList& l, const TAuthorXmlInput& in, int k, bool subtitles, const TitleSet& set) {
  const int n = static_cast<int>(in.Clips.size());
  const TAuthorClip& c = in.Clips[k];
  l << Blanks(8) + "<pgc>";
  if (subtitles && c.HasSubtitle) l << Blanks(10) + "<pre> subtitle=64; </pre>";
  l << Blanks(10) + "<vob file=\"" + Q(c.Vob) + "\" chapters=\"00:00:00.00\" />";
  l << Blanks(10) + NextTitle(k, n, set, QString());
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
  const std::vector<TitleSet> sets = TitleSetsOf(in);
  l << "<dvdauthor dest=\"" + Q(in.Dest) + "\">";
  l << Blanks(2) + "<vmgm>";
  if (in.WithMenus) {
    AddPlainMenus(l, in, sets, nullptr);
  } else if (sets.size() > 1) {
    // No menu to show, only the VMG's part in going from one title set to the next.
    l << Blanks(6) + "<menus lang=\"" + Q(in.Lang) + "\">";
    l << Blanks(9) + "<pgc entry=\"title\">";
    l << Blanks(9) + "<pre> " + VmgmDispatch(in, sets, false) + "</pre>";
    l << Blanks(9) + "</pgc>";
    l << Blanks(6) + "</menus>";
  }
  l << Blanks(2) + "</vmgm>";
  for (const TitleSet& set : sets) {
    l << Blanks(2) + "<titleset>";
    if (in.WithMenus) AddPlainMenus(l, in, sets, &set);
    l << Blanks(6) + "<titles>";
    AddFormatBlock(l, in, true, set.Wide);
    AddSubtitleLine(l, in, set);
    for (int k = set.First; k < set.First + set.Count; ++k) AddPlainTitle(l, in, k, true, set);
    AddSetClosing(l);
  }
  l << "</dvdauthor>";
  return l;
}

QStringList AuthorXmlLinesChapterMenus(const TAuthorXmlInput& in) {
  QStringList l;
  const int n = static_cast<int>(in.Clips.size());
  const int p = static_cast<int>(in.Pages.size());
  const std::vector<TitleSet> sets = TitleSetsOf(in);
  l << "<dvdauthor dest=\"" + Q(in.Dest) + "\">";
  l << Blanks(2) + "<vmgm>";
  AddMenusHead(l, in, true, "<pgc entry=\"title\">");
  const QString dispatch = sets.size() == 1 ? QString() : VmgmDispatch(in, sets, true);
  l << Blanks(9) + "<pre> " + dispatch + "button = 1024; </pre>";
  l << Blanks(8) + "<vob file=\"" + Q(IntroMenuFile(in)) + "\" pause=\"10\"/>";
  l << Blanks(10) + "<post> jump titleset 1 menu ; </post>";
  l << Blanks(8) + "<button> jump title 1 ;</button>";
  l << Blanks(8) + "<button> jump titleset 1 menu ;</button>";
  l << Blanks(9) + "</pgc>";
  l << Blanks(6) + "</menus>";
  l << Blanks(2) + "</vmgm>";
  // Every title set has the title menu as its root and the chapter pages of its own titles.
  for (const TitleSet& set : sets) {
    l << Blanks(2) + "<titleset>";
    AddMenusHead(l, in, false, "<pgc entry=\"root\">");
    l << Blanks(9) + "<pre> " + (sets.size() > 1 && set.First > 0 ? PageDispatch(in, set) : QString()) + "button = 2048; </pre>";
    l << Blanks(8) + "<vob file=\"" + TitleSub(in) + "\" pause=\"inf\"/>";
    l << Blanks(10) + "<button> jump vmgm menu ; </button>";
    for (int i = 0; i < MenuButtons(n, 1); ++i) {
      if (sets.size() == 1 || set.Holds(i))
        l << Blanks(8) + "<button> jump menu " + QString::number(i - set.First + 2) + "; </button>";
      else
        l << Blanks(8) + "<button> " + ViaVmgm(kPageGoal + i, false) + " </button>";
    }
    l << Blanks(9) + "</pgc>";
    for (int j = set.First; j < set.First + set.Count && j < p; ++j) {
      l << Blanks(9) + "<pgc>";
      l << Blanks(10) + "<pre> button = 2048; </pre>";
      l << Blanks(8) + "<vob file=\"" + Q(in.WorkFolder + "ChapterSub_" + QString::number(j) + ".vob") +
               "\" pause=\"inf\"/>";
      l << Blanks(10) + "<button> jump menu 1 ; </button>";
      const int chapters = static_cast<int>(in.Pages[j].Times.size());
      for (int c = 1; c <= MenuButtons(chapters, 1); ++c)
        l << Blanks(8) + "<button> jump title " + QString::number(j - set.First + 1) + " chapter " +
                 QString::number(c) + " ; </button>";
      l << Blanks(9) + "</pgc>";
    }
    l << Blanks(6) + "</menus>";
    l << Blanks(6) + "<titles>";
    AddFormatBlock(l, in, true, set.Wide);
    AddSubtitleLine(l, in, set);
    for (int j = set.First; j < set.First + set.Count && j < p; ++j) {
      const TAuthorClip& c = in.Clips[j];
      l << Blanks(8) + "<pgc>";
      if (c.HasSubtitle) l << Blanks(10) + "<pre> subtitle=64; </pre>";
      l << Blanks(10) + "<vob file=\"" + Q(c.Vob) + "\" chapters=\"" + AuthorChapterList(in.Pages[j], c.StartPoint) +
               "\" />";
      l << Blanks(10) + NextTitle(j, n, set, QStringLiteral(" "));
      l << Blanks(8) + "</pgc>";
    }
    AddSetClosing(l);
  }
  l << "</dvdauthor>";
  return l;
}

QStringList AuthorXmlLinesConvert(const TAuthorXmlInput& in) {
  QStringList l;
  const int n = static_cast<int>(in.Clips.size());
  const std::vector<TitleSet> sets = TitleSetsOf(in);
  l << "<dvdauthor dest=\"" + Q(in.Dest) + "\">";
  l << Blanks(2) + "<vmgm>";
  AddMenusHead(l, in, true, "<pgc entry=\"title\">");
  if (sets.size() > 1) l << Blanks(9) + "<pre> " + VmgmDispatch(in, sets, false) + "</pre>";
  l << Blanks(8) + "<vob file=\"" + TitleSub(in) + "\" pause=\"inf\"/>";
  for (int k = 0; k < MenuButtons(n, 0); ++k)
    l << Blanks(8) + "<button>" + TitleButton(k, sets, nullptr, " ;") + " </button>";
  l << Blanks(9) + "</pgc>";
  l << Blanks(6) + "</menus>";
  l << Blanks(2) + "</vmgm>";
  for (const TitleSet& set : sets) {
    l << Blanks(2) + "<titleset>";
    AddMenusHead(l, in, true, "<pgc>");
    for (int k = 0; k < MenuButtons(n, 0); ++k)
      l << Blanks(8) + "<button>" + TitleButton(k, sets, &set, " chapter  1;") + " </button>";
    l << Blanks(7) + "<vob file=\"" + TitleSub(in) + "\" pause=\"inf\"/>";
    l << Blanks(6) + "</pgc>";
    l << Blanks(4) + "</menus>";
    l << Blanks(6) + "<titles>";
    AddFormatBlock(l, in, true, set.Wide);
    for (int k = set.First; k < set.First + set.Count; ++k) AddPlainTitle(l, in, k, false, set);
    AddSetClosing(l);
  }
  l << "</dvdauthor>";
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
