// Settings reads from a large profile file: 8 reads of a key near the end of a 50 MB file, then a
// write and 8 reads more. A file is parsed once per change, so only the first read after each
// change costs a parse. Last line: "reads ms=X first ms=Y rest ms=Z".

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/forms/IniFile.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.path() + "/Config.ini";
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    QByteArray block;
    for (int s = 0; block.size() < 50 * 1024 * 1024; ++s) {
      block += "[Section" + QByteArray::number(s) + "]\n";
      for (int k = 0; k < 20; ++k) block += "Key" + QByteArray::number(k) + "=some value of a setting " + QByteArray::number(k) + "\n";
    }
    block += "[Config]\nWorking Folder=/home/user/DVDTemp/\n";
    f.write(block);
  }
  TIniFile ini(path);
  double first = 0, rest = 0;
  QElapsedTimer all;
  all.start();
  for (int round = 0; round < 2; ++round) {
    if (round == 1) ini.WriteString("Config", "Output Setup", "1");
    for (int i = 0; i < 8; ++i) {
      QElapsedTimer t;
      t.start();
      const QString v = ini.ReadString("Config", "Working Folder", "DVDFOLDER");
      if (v != "/home/user/DVDTemp/") return 2;
      (i == 0 ? first : rest) += t.nsecsElapsed() / 1e6;
    }
  }
  std::printf("reads ms=%.1f first ms=%.1f rest ms=%.1f\n", all.nsecsElapsed() / 1e6, first, rest);
  return 0;
}
