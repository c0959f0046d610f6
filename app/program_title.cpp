#include "program_title.h"

namespace nuvro {

QString ProgramTitle(const QString& executablePath) {
    const qsizetype slash =
        std::max(executablePath.lastIndexOf(u'\\'), executablePath.lastIndexOf(u'/'));
    QString name = executablePath.mid(slash + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return name;
    }
    // The first character may take two UTF-16 units; it stays as it is.
    const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(firstLength) + name.mid(firstLength).toLower();
}

} // namespace nuvro
