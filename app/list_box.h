#pragma once
// The company list: entries of a text and a company record, single selection, type-ahead.

#include "empresa.h"
#include "type_ahead.h"

#include <QListWidget>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nuvro {

// Failures of the list's operations, with the list's own messages.
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TListBox(TTypeAhead::Clock clock, QWidget* parent = nullptr);

    // Removes every entry. The records stay where they are: the list never owns them.
    void Clear();
    // Adds an entry at the end and gives its index; throws "Unable to insert a line" when the
    // list cannot take another one.
    int Append(const std::string& text, TEmpresa* record);
    // The selected entry's index, or -1 when none is selected.
    int SelectedIndex() const;
    // The record appended with entry index; throws "List index out of bounds (index)".
    TEmpresa* Record(int index) const;
    // Makes entry index the only selected one and scrolls it into view; throws
    // "List index out of bounds (index)".
    void Select(int index);
    // The entries' texts as they were appended. The list shows each on one row, with its
    // record's name isolated from the text after it.
    QStringList Texts() const;

    // Called for every key pressed while the list has the focus, before the list handles it.
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> OnKeyDown;
    // Called for a double click of the left mouse button anywhere in the list.
    std::function<void()> OnDblClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    // Where an entry keeps its text as appended; the display role holds the text as shown.
    static constexpr int EntryTextRole = Qt::UserRole;

    void CheckIndex(int index) const;
    // Tells assistive technology that the current entry has the focus.
    void ReportFocusedEntry();
    void SelectTypeAheadMatch(const QString& prefix);

    std::vector<TEmpresa*> records_;
    TTypeAhead typeAhead_;
};

} // namespace nuvro
