#pragma once
class QApplication;
// Gives the whole application the program's one look.
void ApplySkin(QApplication& app);
