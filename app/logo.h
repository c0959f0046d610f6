#pragma once
// The product logo, as the program's windows show it.

class QLabel;

namespace nuvro {

// Puts the logo picture in label, and names the label for assistive technology by the word
// the picture shows.
void ShowLogo(QLabel& label);

} // namespace nuvro
