// Choosing and starting the business application on Windows: the presence test on a real
// folder, and real starts through the shell of a stub program that records its command line.
#include "files.h"
#include "launch.h"
#include "temporary_folder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own, either filled with dummy files to steer the choice or
// holding the stub program, which a real start then runs.
class ProgramFolder : public testing::Test {
protected:
    std::string Folder() const { return folder_.WithSeparator(); }
    void Touch(const std::string& name) const {
        nuvro::test::WriteFile(folder_.Path() / name, "x");
    }
    void MakeDirectory(const std::string& name) const {
        fs::create_directory(folder_.Path() / name);
    }

    // The stub program copied in under name; its record goes to the returned path.
    fs::path InstallStub(const std::string& name) const {
        fs::copy_file(NUVRO_RECORD_START_EXE, folder_.Path() / name);
        const fs::path record = folder_.Path() / "record.txt";
        // The stub finds its record path in the environment it inherits, so the variable must be
        // set before the start. It belongs to the whole test process, and each later call
        // overwrites it.
        SetEnvironmentVariableW(L"NUVRO_RECORD_START", record.wstring().c_str());
        return record;
    }

    static std::vector<std::string> AwaitRecord(const fs::path& record) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::vector<std::string> lines;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // The shell start's parent: a real window, as the connection screen's is.
    static std::uintptr_t ParentWindow() {
        // Created at the first call and shared by the later ones, as the variable is static.
        static const HWND window =
            CreateWindowExW(0, L"STATIC", L"Nuvro", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
        return reinterpret_cast<std::uintptr_t>(window);
    }

    nuvro::test::TTemporaryFolder folder_;
};

TEST_F(ProgramFolder, PresenceCountsFilesOnlyAndIgnoresLetterCase) {
    Touch("Nuvro_123.exe");
    MakeDirectory("Nuvro_456.exe");
    EXPECT_TRUE(nuvro::FileIsPresent(Folder() + "Nuvro_123.exe"));
    EXPECT_TRUE(nuvro::FileIsPresent(Folder() + "NUVRO_123.EXE"));
    EXPECT_FALSE(nuvro::FileIsPresent(Folder() + "Nuvro_456.exe"));
    EXPECT_FALSE(nuvro::FileIsPresent(Folder() + "Nuvro_789.exe"));
    EXPECT_FALSE(nuvro::FileIsPresent(Folder() + "missing\\Nuvro_123.exe"));
    // A lookup that expands wildcards would match Nuvro_123.exe here, so the name has to be taken
    // literally.
    EXPECT_FALSE(nuvro::FileIsPresent(Folder() + "Nuvro_*.exe"));
}

TEST_F(ProgramFolder, TheChoiceFollowsTheFilesPresent) {
    // File names use only the digits of the second field: 12.345.678/0001-95 gives 12345678000195.
    const nuvro::TEmpresa company{"Loja", "12.345.678/0001-95",
                                  "C:\\Nuvro\\Dados\\Loja Centro.Nuvro"};
    // The folder is still empty, so the shared program is chosen without being present itself, and
    // the company's database path becomes the parameter.
    nuvro::TLaunchRequest request = nuvro::ChooseLaunch(company, Folder());
    EXPECT_EQ(request.ProgramPath, Folder() + "Nuvro.exe");
    EXPECT_EQ(request.Parameters, "/Database C:\\Nuvro\\Dados\\Loja Centro.Nuvro");

    // The file is written in another letter case than the one looked for. It still counts, and the
    // parameter carries the composed name, not the spelling on disk.
    Touch("nuvro_12345678000195.INI");
    request = nuvro::ChooseLaunch(company, Folder());
    EXPECT_EQ(request.Parameters, "/Config " + Folder() + "Nuvro_12345678000195.ini");

    // The settings file is still there, so this also shows that the company's own program takes
    // precedence over it.
    Touch("Nuvro_12345678000195.exe");
    request = nuvro::ChooseLaunch(company, Folder());
    EXPECT_EQ(request.ProgramPath, Folder() + "Nuvro_12345678000195.exe");
    EXPECT_FALSE(request.Parameters.has_value());
    EXPECT_EQ(request.WorkingDirectory, Folder());
}

TEST_F(ProgramFolder, TheShellStartsTheSharedProgramWithTheDatabaseWords) {
    const fs::path record = InstallStub("Nuvro.exe");
    const nuvro::TLaunchRequest request{Folder() + "Nuvro.exe",
                                        "/Database C:\\Nuvro\\Dados\\Loja Centro.Nuvro", Folder()};
    EXPECT_EQ(nuvro::StartProgram(request, ParentWindow()), std::nullopt);
    const std::vector<std::string> lines = AwaitRecord(record);
    // Five lines are the command line, three arguments and the directory: the path is not quoted,
    // so its blank splits it into two arguments. The size is asserted because the indexes below
    // rely on it.
    ASSERT_EQ(lines.size(), 5u) << "no record of the start";
    EXPECT_EQ(lines[1], "argument: /Database");
    EXPECT_EQ(lines[2], "argument: C:\\Nuvro\\Dados\\Loja");
    EXPECT_EQ(lines[3], "argument: Centro.Nuvro");
    // The recorded directory has no trailing separator, hence the comparison with the plain path
    // and not with Folder().
    EXPECT_EQ(lines[4], "directory: " + folder_.Path().string());
}

TEST_F(ProgramFolder, TheShellStartsTheSharedProgramWithTheSettingsFile) {
    const fs::path record = InstallStub("Nuvro.exe");
    const std::string settings = Folder() + "Nuvro_12345678000195.ini";
    const nuvro::TLaunchRequest request{Folder() + "Nuvro.exe", "/Config " + settings, Folder()};
    EXPECT_EQ(nuvro::StartProgram(request, ParentWindow()), std::nullopt);
    const std::vector<std::string> lines = AwaitRecord(record);
    ASSERT_EQ(lines.size(), 4u) << "no record of the start";
    EXPECT_EQ(lines[1], "argument: /Config");
    EXPECT_EQ(lines[2], "argument: " + settings);
    EXPECT_EQ(lines[3], "directory: " + folder_.Path().string());
}

TEST_F(ProgramFolder, TheShellStartsTheCompanyProgramWithoutParameters) {
    const fs::path record = InstallStub("Nuvro_12345678000195.exe");
    const nuvro::TLaunchRequest request{Folder() + "Nuvro_12345678000195.exe", std::nullopt,
                                        Folder()};
    EXPECT_EQ(nuvro::StartProgram(request, ParentWindow()), std::nullopt);
    const std::vector<std::string> lines = AwaitRecord(record);
    // Two lines mean that no argument was recorded. The command line is only searched for the
    // program's name, so quotes or a path around it do not matter.
    ASSERT_EQ(lines.size(), 2u) << "no record of the start";
    EXPECT_NE(lines[0].find("Nuvro_12345678000195.exe"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "directory: " + folder_.Path().string());
}

} // namespace
