#include "list_box.h"

#include "entry_display.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <limits>
#include <new>

namespace nuvro {

namespace {

// A character that type-ahead takes: printable text typed without Ctrl or Alt alone (both
// together are AltGr on some keyboards).
bool IsTypedText(const QKeyEvent& event) {
    const auto modifiers = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (modifiers == Qt::ControlModifier || modifiers == Qt::AltModifier) {
        return false;
    }
    const QString text = event.text();
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (!c.isPrint()) {
            return false;
        }
    }
    return true;
}

// The keys that move the focus from entry to entry.
bool IsNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

TListBox::TListBox(TTypeAhead::Clock clock, QWidget* parent)
    : QListWidget(parent), typeAhead_(std::move(clock)) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    setTabKeyNavigation(false);
}

void TListBox::Clear() {
    clear();
    records_.clear();
}

int TListBox::Append(const std::string& text, TEmpresa* record) {
    if (records_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw EListError("Unable to insert a line");
    }
    try {
        records_.push_back(record);
    } catch (const std::bad_alloc&) {
        throw EListError("Unable to insert a line");
    }
    const QString entryText = QString::fromStdString(text);
    // The name leads the entry's text; it is isolated from what follows when it is shown.
    qsizetype nameLength = 0;
    if (record != nullptr) {
        const QString name = QString::fromStdString(record->Nome);
        if (entryText.startsWith(name)) {
            nameLength = name.size();
        }
    }
    auto* entry = new QListWidgetItem(IsolatedEntryText(entryText, nameLength));
    entry->setData(EntryTextRole, entryText);
    // A screen reader speaks the entry as it reads on the screen; the marks that keep the row in
    // order are for the drawing only.
    entry->setData(Qt::AccessibleTextRole, OneRowText(entryText));
    addItem(entry);
    return count() - 1;
}

int TListBox::SelectedIndex() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TListBox::CheckIndex(int index) const {
    if (index < 0 || index >= count()) {
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
}

TEmpresa* TListBox::Record(int index) const {
    CheckIndex(index);
    return records_[static_cast<std::size_t>(index)];
}

void TListBox::Select(int index) {
    CheckIndex(index);
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(index));
}

QStringList TListBox::Texts() const {
    QStringList texts;
    for (int i = 0; i < count(); ++i) {
        texts.append(item(i)->data(EntryTextRole).toString());
    }
    return texts;
}

void TListBox::SelectTypeAheadMatch(const QString& prefix) {
    // Compared with the text as it reads on screen, without the marks that isolate the name.
    QStringList shown = Texts();
    for (QString& text : shown) {
        text = OneRowText(text);
    }
    if (const auto match = FindTypeAheadMatch(shown, prefix)) {
        Select(*match);
    }
}

void TListBox::keyPressEvent(QKeyEvent* event) {
    if (OnKeyDown) {
        OnKeyDown(event->key(), event->modifiers());
    }
    // The list's own search works differently (its own interval, search from the current
    // entry); these keys are the list's type-ahead instead.
    if (event->key() == Qt::Key_Backspace) {
        SelectTypeAheadMatch(typeAhead_.Backspace());
        event->accept();
        return;
    }
    if (IsTypedText(*event)) {
        for (const QChar c : event->text()) {
            SelectTypeAheadMatch(typeAhead_.Type(c));
        }
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
    // A navigation key selects the entry it lands on. The item view changes the selection only
    // when the focus moves, so with nothing selected (after a failed scan) a key that lands on
    // the focused entry itself (Home on the first, Down on the only one) would select nothing,
    // and Enter would have no entry to confirm.
    if (IsNavigationKey(event->key()) && SelectedIndex() == -1 && currentRow() >= 0) {
        Select(currentRow());
    }
}

void TListBox::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    // Once this returns, the widget tells assistive technology that the list took the focus;
    // only a key would tell it which entry has it, so a screen reader would name the list alone
    // when the screen first shows. The focused entry follows the list's own report, as it does
    // after a key.
    QMetaObject::invokeMethod(this, &TListBox::ReportFocusedEntry, Qt::QueuedConnection);
}

void TListBox::ReportFocusedEntry() {
    if (QAccessible::isActive() && hasFocus() && currentRow() >= 0) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(currentRow());
        QAccessible::updateAccessibility(&focus);
    }
}

void TListBox::inputMethodEvent(QInputMethodEvent* event) {
    // Characters composed by an input method (dead keys, say) are typed characters too.
    for (const QChar c : event->commitString()) {
        if (c.isPrint()) {
            SelectTypeAheadMatch(typeAhead_.Type(c));
        }
    }
    event->accept();
}

// Only an entry changes the selection, as in a plain single-selection list. The item view would
// clear it on a press of any button on the white part below the entries, and unselect the
// selected entry on Ctrl+click; either would leave nothing for Enter or "Conectar" to confirm.
QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    if (!index.isValid()) {
        return QItemSelectionModel::NoUpdate;
    }
    const auto command = QListWidget::selectionCommand(index, event);
    if (command.testFlag(QItemSelectionModel::Deselect)) {
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return command;
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick) {
        OnDblClick();
    }
}

} // namespace nuvro
