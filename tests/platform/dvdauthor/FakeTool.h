#pragma once
// A stand-in for one of the disc tools: a small script under the tool's name in a folder that
// the tool search sees first, for behaviour the real tools show only by chance (slow output,
// hanging, partial files left behind).

#include <QFile>
#include <QString>

#include "platform/dvdauthor/ToolProcess.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

class FakeTools {
 public:
  FakeTools() { tools::SetToolFolder(FFolder.Path()); }
  ~FakeTools() { tools::SetToolFolder(QString()); }
  FakeTools(const FakeTools&) = delete;
  FakeTools& operator=(const FakeTools&) = delete;

  void Add(const QString& name, const QByteArray& script) {
    const QString path = FFolder.Write(name, "#!/bin/sh\n" + script + "\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
  }
  QString Path() const { return FFolder.Path(); }

 private:
  TestFolder FFolder;
};
