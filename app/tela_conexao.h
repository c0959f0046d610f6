#pragma once
// The connection screen: the list of companies found in the data folder, and the start of the
// business application for the one the user picks.

#include "error_box.h"
#include "list_box.h"
#include "scan_outcome.h"
#include "type_ahead.h"

#include <QWidget>
#include <deque>
#include <string>

class QLabel;
class QPushButton;

namespace nuvro {

class TTelaConexao : public QWidget {
    Q_OBJECT
public:
    // programFolder ends with the platform's separator. companies is what the company readers
    // found in the data folder. The error box and the clock must outlive the window.
    TTelaConexao(TScanOutcome companies, std::string programFolder, const TErrorBox& errorBox,
                 TTypeAhead::Clock typeAheadClock = std::chrono::steady_clock::now,
                 QWidget* parent = nullptr);

    QLabel* Label3;
    TListBox* LBEmpresas;
    QLabel* Image1;
    QPushButton* BTConectar;

    // Starts the business application for the selected company, then closes the screen.
    void BTConectarClick();
    // Fills the list and selects its first entry; runs once, before the screen is visible.
    void FormShow();
    void LBEmpresasKeyDown(int key, Qt::KeyboardModifiers modifiers);

    // Empties the list and appends one entry per company database in the data folder, in the
    // folder's order; throws the first failure after the entries read before it.
    void LoadCompanies();

    // Lets the list and the button follow the width when the screen is shown maximised.
    void AllowMaximised();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The first show: FormShow, then the placement; deferred while the screen starts minimised.
    void FirstShow();
    void CentreOnPrimaryScreen();

    TScanOutcome scanned_;
    std::string programFolder_;
    const TErrorBox& errorBox_;
    // Every record read stays here until the program ends; list entries point into it, and a
    // deque never moves what it holds when it grows.
    std::deque<TEmpresa> companies_;
    bool shown_ = false;
};

} // namespace nuvro
