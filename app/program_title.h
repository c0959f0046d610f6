#pragma once
// The program's title: the caption of every error box.

#include <QString>

namespace nuvro {

// The running executable's file name (after the last "\" or "/"), cut before its first ".",
// with every character after the first in lower case; a name without "." is taken whole.
QString ProgramTitle(const QString& executablePath);

} // namespace nuvro
