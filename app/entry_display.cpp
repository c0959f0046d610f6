#include "entry_display.h"

#include <algorithm>

namespace nuvro {

namespace {

constexpr char16_t LeftToRightIsolate = u'\u2066';
constexpr char16_t RightToLeftIsolate = u'\u2067';
constexpr char16_t FirstStrongIsolate = u'\u2068';
constexpr char16_t PopDirectionalIsolate = u'\u2069';

bool BreaksTheRow(QChar c) {
    const auto category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

bool OpensAnIsolate(QChar c) {
    return c == LeftToRightIsolate || c == RightToLeftIsolate || c == FirstStrongIsolate;
}

} // namespace

QString OneRowText(const QString& text) {
    QString row = text;
    for (QChar& c : row) {
        if (BreaksTheRow(c)) {
            c = u' ';
        }
    }
    return row;
}

QString IsolatedEntryText(const QString& text, qsizetype nameLength) {
    const QString row = OneRowText(text);
    nameLength = std::clamp<qsizetype>(nameLength, 0, row.size());
    QString shown;
    shown.reserve(row.size() + 2);
    shown += FirstStrongIsolate;
    // A closing mark of the name's own that closed nothing would close the isolate around it
    // and let the rest of the name act on the text that follows.
    qsizetype open = 0;
    for (qsizetype i = 0; i < nameLength; ++i) {
        const QChar c = row.at(i);
        if (OpensAnIsolate(c)) {
            ++open;
        } else if (c == PopDirectionalIsolate) {
            if (open == 0) {
                continue;
            }
            --open;
        }
        shown += c;
    }
    shown += QString(open + 1, PopDirectionalIsolate);
    shown += QStringView(row).sliced(nameLength);
    return shown;
}

} // namespace nuvro
