#include "secret_text.h"

namespace nuvro {

void WipeText(std::string& text) {
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[i] = 0;
    }
}

} // namespace nuvro
