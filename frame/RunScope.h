#pragma once
// What an encode, authoring or burn run holds from its start to its end: its run log (error and
// warning boxes shown meanwhile name the file) and the hold on the screen saver and system sleep.

#include <QString>

#include "frame/RunInhibitor.h"

class TRunScope {
 public:
  // what: the run's name in the log ("DVD", "SVCD", "burn" ...).
  explicit TRunScope(const QString& what);
  ~TRunScope();
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

  // A line the user saw, or the run's outcome.
  void Log(const QString& line);
  QString LogFile() const { return FLogFile; }
  // The line that says where the log of a run that did not succeed is; told on the error output too.
  QString FailureLine() const;

 private:
  QString FLogFile;
  TRunInhibitor FInhibitor;
};

// From now on error and warning boxes shown during a run name its log (text 558 and the path).
void NameRunLogInErrorBoxes();
