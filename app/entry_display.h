#pragma once
// How the company list shows an entry's text: on one row, with the company's name unable to
// reorder or hide the text that follows it.

#include <QString>

namespace nuvro {

// The text with every character that would break the row or act as a control (C0 and C1
// controls, line and paragraph separators) replaced by a space; any other text is unchanged.
QString OneRowText(const QString& text);

// The text as the list draws it: OneRowText, with its first nameLength characters, the name,
// between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE. Isolates that the
// name opens are closed within it, and a U+2069 of the name that closes none is dropped, so
// the name's own direction marks end where the name does.
QString IsolatedEntryText(const QString& text, qsizetype nameLength);

} // namespace nuvro
