// Subtitles as spumux makes them: every SubRip file the program takes is multiplexed, whatever its
// numbering or encoding, and its pictures are those spumux draws from the same text in a UTF-8 file
// and a control file written by hand.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>

#include "authoring/SubRipFile.h"
#include "platform/dvdauthor/DvdAuthorLibrary.h"
#include "platform/forms/IniFile.h"
#include "production/SubtitleXml.h"
#include "tests/fixtures/clips/ClipMaker.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/platform/encoder/EncoderCheck.h"

namespace {

// Both the program's pictures and the reference ones must be drawn with the same font, because
// they are compared pixel by pixel. The path is fixed, so the font has to be installed there.
const QString LatinFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// The shipped disc-language region of that name: its code page and subtitle font.
std::pair<QString, QString> Region(const QString& language) {
  const TIniFile ini(qEnvironmentVariable("KELVARO_BIN_DIR") + "/Language.ini");
  // The default of 0 makes a missing ini file or count end in the empty pair below, which the
  // caller catches by asserting that the code page is not empty.
  for (int i = 0; i < ini.ReadInteger("Region", "RegionCount", 0); ++i) {
    const QString section = QString("Region%1").arg(i);
    if (ini.ReadString(section, "RegionLanguage", QString()) == language)
      return {ini.ReadString(section, "CharacterSet", QString()), ini.ReadString(section, "RegionFontFileName", QString())};
  }
  return {};
}

class SubtitleMux : public ::testing::Test {
 protected:
  // The source clip is made and encoded once for the whole suite. Each test only reads the
  // resulting VOB and writes its own muxed copy into its own Work folder.
  static void SetUpTestSuite() {
    folder = new TestFolder;
    ClipSpec spec;
    spec.width = 160;
    spec.height = 120;
    // Five seconds outlast the latest cue used here, which ends at 00:00:04,000.
    spec.seconds = 5;
    const std::string source = folder->Path().toStdString() + "clip.avi";
    ASSERT_TRUE(MakeClip(source, spec));
    const JobResult job = RunJob(ParamsFor(Disc::DvdPal), source, Vob().toStdString());
    ASSERT_EQ(job.code, ENCODER_DONE);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static QString Vob() { return folder->Path() + "clip.vob"; }

  // Multiplexes by the control file and answers the subtitle pictures spuunmux takes out again.
  std::vector<QImage> Pictures(const QString& name, const QByteArray& controlFile) {
    // File names are appended to this folder without a slash. Each name may be used only once per
    // test, since pictures left by an earlier call in the same folder would be counted again.
    const QString dir = Work.MakeFolder(name);
    const QString xml = Work.Write(name + "/subtitle.xml", controlFile);
    const QString muxed = dir + "muxed.vob";
    // Set before multiplexing, and matched by the PAL option given to spuunmux below.
    dvdauthor::SetDefaultVideoFormatPal(true);
    // A failed spumux run arrives here as an exception. It becomes a test failure with the author
    // log, and the empty result then stops the caller at its check of the picture count.
    try {
      spumux_main(QFile::encodeName(xml).constData(), QFile::encodeName(Vob()).constData(),
                  QFile::encodeName(muxed).constData());
    } catch (const std::exception& e) {
      ADD_FAILURE() << name.toStdString() << ": " << e.what() << "\n" << dvdauthor::LastAuthorLog().toStdString();
      return {};
    }
    // A run that returns normally can still have logged an error, so the log is searched as well.
    EXPECT_FALSE(dvdauthor::LastAuthorLog().contains("ERR:")) << dvdauthor::LastAuthorLog().toStdString();
    QProcess unmux;
    unmux.setWorkingDirectory(dir);
    unmux.start("spuunmux", {"-F", "PAL", "-o", dir + "sub", muxed});
    EXPECT_TRUE(unmux.waitForFinished(60000));
    EXPECT_EQ(unmux.exitCode(), 0) << unmux.readAllStandardError().toStdString();
    std::vector<QImage> pictures;
    // The pattern matches the "sub" prefix given to spuunmux; subtitle.xml shares that prefix but
    // not the extension. Sorting by name fixes the order of the pictures.
    const QStringList pngs = QDir(dir).entryList({"sub*.png"}, QDir::Files, QDir::Name);
    // One common pixel format lets pictures be compared by their pixels, whatever format each PNG
    // was loaded in.
    for (const QString& png : pngs) pictures.push_back(QImage(dir + png).convertToFormat(QImage::Format_ARGB32));
    return pictures;
  }

  // The program's way: the file read as the subtitle language's region would, its UTF-8 copy, and
  // the control file the builder writes.
  std::vector<QImage> ProgramPictures(const QString& name, const QByteArray& srt, const QString& regionCharset,
                                      const QString& font) {
    const QString original = Work.Write(name + ".srt", srt);
    // The region's code page is passed for every file, including those that are UTF-8 or UTF-16,
    // so the reader has to tell them apart itself.
    const TSubRipText text = TSubRipFile::Read(original, regionCharset);
    EXPECT_EQ(text.Fault, TSubRipFault::None) << name.toStdString() << " line " << text.FaultLine;
    const QString copy = Work(name + "-Subtitle.srt");
    EXPECT_TRUE(TSubRipFile::WriteUtf8(text, copy));
    TSubtitleXmlInput in;
    in.SubtitleCopy = copy;
    // Size, font and PAL repeat what ReferencePictures writes by hand; a difference would change
    // the pictures even with identical text.
    in.FontSize = 28;
    in.FontFile = font;
    in.Pal = true;
    const QString xml = Work(name + ".xml");
    EXPECT_TRUE(SaveSubtitleXml(SubtitleXmlLines(in), xml));
    // The saved file is read back so that spumux gets the very bytes SaveSubtitleXml wrote.
    QFile f(xml);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return Pictures(name, f.readAll());
  }

  // A UTF-8 file and a control file of our own, not the program's.
  std::vector<QImage> ReferencePictures(const QString& name, const QString& srt, const QString& font) {
    const QString file = Work.Write(name + ".srt", srt.toUtf8());
    // The path and font go in without XML escaping, so neither may contain a quote or an
    // ampersand.
    const QByteArray xml = "<subpictures><stream><textsub filename=\"" + file.toUtf8() +
                           "\" characterset=\"UTF-8\" fontsize=\"28\" font=\"" + font.toUtf8() +
                           "\" horizontal-alignment=\"center\" vertical-alignment=\"bottom\" left-margin=\"60\" "
                           "right-margin=\"60\" top-margin=\"20\" bottom-margin=\"30\" subtitle-fps=\"25\" "
                           "movie-fps=\"25\" movie-width=\"720\" movie-height=\"576\"/></stream></subpictures>\n";
    return Pictures(name, xml);
  }

  static TestFolder* folder;
  TestFolder Work;
};
TestFolder* SubtitleMux::folder = nullptr;

// True at the first pixel that is not fully transparent. An image that failed to load has no rows
// and counts as not drawn.
bool Drawn(const QImage& picture) {
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (qAlpha(picture.pixel(x, y)) > 0) return true;
  return false;
}

TEST_F(SubtitleMux, OddlyNumberedFilesAreTakenAndMultiplexed) {
  // All three cues carry the number 1, and none overlap in time, so three separate pictures are
  // expected.
  const QByteArray repeated =
      "1\n00:00:00,500 --> 00:00:01,500\nfirst\n\n1\n00:00:02,000 --> 00:00:03,000\nsecond\n\n1\n"
      "00:00:03,200 --> 00:00:04,000\nthird\n";
  const QByteArray unnumbered =
      "00:00:00,500 --> 00:00:01,500\nfirst\n\n00:00:02,000 --> 00:00:03,000\nsecond\n\n"
      "00:00:03,200 --> 00:00:04,000\nthird\n";
  for (const auto& [name, data] : {std::pair{"repeated", repeated}, std::pair{"unnumbered", unnumbered}}) {
    SCOPED_TRACE(name);
    const std::vector<QImage> pictures = ProgramPictures(name, data, "CP1252", LatinFont);
    ASSERT_EQ(pictures.size(), 3u);
    for (const QImage& p : pictures) EXPECT_TRUE(Drawn(p));
  }
}

TEST_F(SubtitleMux, EveryEncodingGivesThePicturesOfTheSameTextInUtf8) {
  // The letter e is written as \x65 because a plain e after \x9F would be read as another digit of
  // that escape.
  const QString cue = QString::fromUtf8("1\n00:00:01,000 --> 00:00:03,000\nGr\xC3\xBC\xC3\x9F\x65 \xC3\xBC\n");
  const std::vector<QImage> reference = ReferencePictures("reference", cue, LatinFont);
  ASSERT_EQ(reference.size(), 1u);
  ASSERT_TRUE(Drawn(reference[0]));
  QByteArray utf16("\xFF\xFE", 2);
  for (QChar c : cue) {
    // Low byte first, as the FF FE mark announces: U+00FC becomes FC 00.
    utf16.append(char(c.unicode() & 0xFF));
    utf16.append(char(c.unicode() >> 8));
  }
  // The CP1252 source also has CRLF line ends, which must not change the picture either.
  const std::pair<const char*, QByteArray> sources[] = {
      {"utf8", cue.toUtf8()},
      {"cp1252", "1\r\n00:00:01,000 --> 00:00:03,000\r\nGr\xFC\xDF\x65 \xFC\r\n"},
      {"utf16", utf16},
  };
  for (const auto& [name, data] : sources) {
    SCOPED_TRACE(name);
    const std::vector<QImage> pictures = ProgramPictures(name, data, "CP1252", LatinFont);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0], reference[0]);
  }
  // The bytes of the mojibake the old control file produced draw something else.
  const std::vector<QImage> wrong =
      ReferencePictures("mojibake", QString::fromUtf8("1\n00:00:01,000 --> 00:00:03,000\nGr\xC3\x83\xC2\xBC\xC3\x83\xC2\x9F\x65 \xC3\x83\xC2\xBC\n"), LatinFont);
  ASSERT_EQ(wrong.size(), 1u);
  // Shows that the comparison can fail: if pictures did not depend on the text, the equalities
  // above would prove nothing.
  EXPECT_NE(wrong[0], reference[0]);
}

TEST_F(SubtitleMux, Utf8TextUnderTheEastAsianRegionsIsMultiplexed) {
  const std::pair<const char*, QByteArray> cases[] = {
      {"Chinese", "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C"},
      {"Japanese", "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"},
      {"Korean", "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94"},
  };
  for (const auto& [language, text] : cases) {
    SCOPED_TRACE(language);
    const auto [charset, font] = Region(language);
    ASSERT_FALSE(charset.isEmpty());
    ASSERT_TRUE(QFile::exists(font)) << font.toStdString();
    const QString cue = "1\n00:00:01,000 --> 00:00:03,000\n" + QString::fromUtf8(text) + "\n";
    const std::vector<QImage> pictures = ProgramPictures(language, cue.toUtf8(), charset, font);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(Drawn(pictures[0]));
    const std::vector<QImage> reference = ReferencePictures(QString(language) + "-reference", cue, font);
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_EQ(pictures[0], reference[0]);
    // The same text in the region's own code page gives the same pictures.
    QByteArray legacy;
    {
      QProcess iconv;
      // The code page name from Language.ini goes to iconv unchanged, so it has to be one that
      // iconv knows too.
      iconv.start("iconv", {"-f", "UTF-8", "-t", charset});
      iconv.write(cue.toUtf8());
      // iconv reads until its input ends; without this it would keep waiting and waitForFinished
      // would time out.
      iconv.closeWriteChannel();
      ASSERT_TRUE(iconv.waitForFinished());
      legacy = iconv.readAllStandardOutput();
    }
    const std::vector<QImage> fromLegacy = ProgramPictures(QString(language) + "-legacy", legacy, charset, font);
    ASSERT_EQ(fromLegacy.size(), 1u);
    EXPECT_EQ(fromLegacy[0], reference[0]);
  }
}

}  // namespace
