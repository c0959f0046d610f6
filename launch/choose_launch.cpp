/*
 * Chooses a company's start by testing for files named after its digits, from the most specific to
 * the most general, and stops at the first one present.
 */
#include "launch.h"
#include "tax_id.h"

namespace nuvro {

namespace {

constexpr const char* SharedProgramName = "Nuvro.exe";
constexpr const char* CompanyFilePrefix = "Nuvro_";
// The closing blank parts the option from the path appended straight after it.
constexpr const char* ConfigPrefix = "/Config ";
constexpr const char* DatabasePrefix = "/Database ";

} // namespace

// Taken from the display form, so the files are named by the digits the user sees.
std::string CompanyKey(const TEmpresa& company) {
    return DigitsOnly(company.Documento);
}

TLaunchRequest ChooseLaunch(const TEmpresa& company, const std::string& programFolder,
                            const TFilePresenceTest& fileIsPresent) {
    // The common stem of both company files: folder "/opt/nuvro/" and digits 123 give
    // "/opt/nuvro/Nuvro_123". The folder's own separator is relied on, as none is added.
    const std::string companyFiles = programFolder + CompanyFilePrefix + CompanyKey(company);
    const std::string companyProgram = companyFiles + ".exe";
    if (fileIsPresent(companyProgram)) {
        return {companyProgram, std::nullopt, programFolder};
    }
    const std::string sharedProgram = programFolder + SharedProgramName;
    const std::string companySettings = companyFiles + ".ini";
    if (fileIsPresent(companySettings)) {
        return {sharedProgram, ConfigPrefix + companySettings, programFolder};
    }
    return {sharedProgram, DatabasePrefix + company.Banco, programFolder};
}

} // namespace nuvro
