#pragma once
// Part files: a file being written goes first to a hidden file beside its target whose name carries
// the writer's process id, and is renamed to the target when whole. A writer that is killed leaves
// its part file behind; whoever finds one whose process is gone removes it.

#include <QString>
#include <string>

// ".<name>.<pid>-<n>.part" in the folder of target (a path as its bytes); n counts up within the
// process.
std::string PartFileFor(const std::string& target);

// Removes the part files in folder (not in its sub-folders) whose writing process no longer runs;
// answers how many went. Files of running processes and every other file stay.
int RemoveOrphanPartFiles(const QString& folder);
