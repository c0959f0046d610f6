// The error box's text: a full stop after a message whose last byte is above it.

#include "error_box.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace nuvro {
namespace {

TEST(ErrorBoxText, AppendsAFullStopAfterALastByteAboveIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Falhou.", "Falhou."},
        {"List index out of bounds (0)", "List index out of bounds (0)"},
        {"ends in a space ", "ends in a space "},
        {"Pare!", "Pare!"},
        {"virgula,", "virgula,"},
        {"hifen-", "hifen-"},
        {"Field 'CPFCNPJ' not found", "Field 'CPFCNPJ' not found."},
        {"Erro 42", "Erro 42."},
        {"barra/", "barra/."},
        {"dois pontos:", "dois pontos:."},
        {"Unable to insert a line", "Unable to insert a line."},
        {"Não achei o café", "Não achei o café."}, // last byte of "é" is above 127
        {"aspas'", "aspas'"},
    };
    for (const auto& [message, text] : cases) {
        EXPECT_EQ(ErrorBoxText(message), text) << message;
    }
}

} // namespace
} // namespace nuvro
