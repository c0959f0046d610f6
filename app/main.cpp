// Program entry: the company readers start first, so that reading overlaps the toolkit's own
// start; then the application with its error boundary, and the one connection screen.

#include "company_scan.h"
#include "credentials.h"
#include "folder_search.h"
#include "launcher_application.h"
#include "reader_program_location.h"
#include "startup_scan.h"
#include "startup_show.h"
#include "tela_conexao.h"
#include "termination_requests.h"

#include <QWidget>
#include <chrono>
#include <string>

int main(int argc, char* argv[]) {
    const auto started = std::chrono::steady_clock::now();
    nuvro::TTerminationRequests termination;
    const std::string root = NUVRO_ROOT; // ends with the platform's separator
    // Root must not be empty: size() - 1 would wrap around and substr would throw
    // std::out_of_range.
    const std::string separator = root.substr(root.size() - 1);
    const std::string dataFolder = root + "Dados" + separator;

    auto scan = std::make_unique<nuvro::TCompanyScan>(
        nuvro::TScanSettings{nuvro::CompanyReaderProgram(), nuvro::DefaultReaderCount(),
                             nuvro::LoadCredentialsSettings, nuvro::AnswerLimit,
                             nuvro::TExtraReaders::WhenWorthIt},
        nuvro::CompanyFilePaths(dataFolder));

    nuvro::TLauncherApplication application(argc, argv);
    // The application does not quit when its last window closes, so closing the windows alone need
    // not end the event loop.
    termination.Watch([] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    auto reading = nuvro::ReadCompaniesShowingProgress(*scan, started,
                                                       [&] { return termination.Requested(); });
    // Destroys the scan now rather than when main returns; the code below needs only reading.
    scan.reset();
    if (!reading.Outcome) {
        return 0;
    }
    // Declared after application, so it is destroyed first, while the QApplication and its error
    // box still exist.
    nuvro::TTelaConexao TelaConexao(std::move(*reading.Outcome), root + "Windows" + separator,
                                    application.ErrorBox());
    nuvro::ShowAtStartup(TelaConexao, reading.ProgressOnScreen);
    // A quit() made before exec() has no effect, so without this check a termination requested
    // during startup would still enter the event loop.
    if (!termination.Requested()) {
        application.exec();
    }
    return 0;
}
