/*
 * Gives fixed answers without touching the system: no file is present, keys are empty, the shared
 * program is chosen with the company's database, and starting returns a message.
 */
#include "launch.h"

// Placeholder until launching lands.
namespace nuvro {

bool FileIsPresent(const std::string&) { return false; }

std::string CompanyKey(const TEmpresa&) { return {}; }

LaunchRequest ChooseLaunch(const TEmpresa& company, const std::string& programFolder,
                           const FilePresenceTest&) {
    return {programFolder + "Nuvro.exe", "/Database " + company.Banco, programFolder};
}

std::optional<std::string> StartProgram(const LaunchRequest&, std::uintptr_t) {
    return "Programs cannot be started yet";
}

} // namespace nuvro
