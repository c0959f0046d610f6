/*
 * Loads the logo from the program's Qt resources into the caller's label.
 */
#include "logo.h"

#include <QLabel>
#include <QPixmap>

namespace nuvro {

void ShowLogo(QLabel& label) {
    label.setPixmap(QPixmap(QStringLiteral(":/pictures/logo.png")));
    label.setAccessibleName(QStringLiteral("Nuvro"));
}

} // namespace nuvro
