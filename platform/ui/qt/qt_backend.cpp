/*
 * Shows running dialogs as Qt widgets and carries the user's actions back to them. RunModalLoop
 * builds a view of the dialog, then runs a Qt event loop until DialogEnded quits it. State flows
 * out through Refresh and RefreshWindow, which copy a dialog's state into its widgets; it flows
 * back through the signal handlers made in MakeControl, which store a changed value in the dialog
 * before they notify it. The shared updating flag keeps these two directions from setting each
 * other off. A socket notifier on the message queue lets posted messages be handled while Qt's
 * loop has the thread.
 */
#include "platform/ui/qt/qt_backend.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/icons.h"

namespace {

// The length is passed along, so the view need not end in a null character.
QString ToQt(WStringView text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

WString FromQt(const QString& text) {
    return WString(reinterpret_cast<const char16_t*>(text.utf16()),
                   static_cast<size_t>(text.size()));
}

// A null handle gives a null pixmap, which callers test with isNull or simply show as nothing.
QPixmap IconPixmap(HICON icon) {
    const char* const* xpm = IconXpm(icon);
    return xpm ? QPixmap(xpm) : QPixmap();
}

// Dialog units to pixels with a font's metrics, as Windows converts them: a horizontal unit
// is a quarter of the average character width, a vertical one an eighth of the height.
struct DialogUnits {
    int baseX = 6;
    int baseY = 13;
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics metrics(font);
        const int width =
            metrics.horizontalAdvance(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"_qs);
        // The string has 52 letters, so width / 26 is twice the average width, and adding 1 before
        // halving rounds to the nearest pixel. A width of 338 gives 13, then 14 / 2 = 7 for an
        // average of 6.5.
        baseX = (width / 26 + 1) / 2;
        baseY = metrics.height();
    }
    // Multiplies before dividing, so only the final result is cut to whole pixels: 50 units with a
    // baseX of 7 are 350 / 4 = 87.
    int X(int units) const { return units * baseX / 4; }
    int Y(int units) const { return units * baseY / 8; }
    QRect Rect(const DialogRect& r) const { return QRect(X(r.x), Y(r.y), X(r.cx), Y(r.cy)); }
};

// The width a widget needs to show the whole of its text with its own font: labels, group box
// titles, push buttons (the text between the style's margins), check boxes and radio buttons
// (indicator, spacing and text); 0 for any other widget or an empty text.
int TextWidth(QWidget* widget) {
    const QFontMetrics metrics(widget->font());
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // A label showing a picture reports 0, so FitTexts never widens it.
        if (!label->pixmap().isNull() || label->text().isEmpty())
            return 0;
        // Besides the text this counts the margin, a set indent (a negative one means none was
        // set) and whatever the label's frame takes from its width.
        return metrics.horizontalAdvance(label->text()) + 2 * label->margin() +
               std::max(label->indent(), 0) + label->width() - label->contentsRect().width();
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title().isEmpty()
                   ? 0
                   : metrics.horizontalAdvance(group->title()) + 2 * metrics.averageCharWidth();
    // The style's size hint already includes the indicator and the spacing, which font metrics
    // alone would miss.
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
        return static_cast<QAbstractButton*>(widget)->text().isEmpty() ? 0
                                                                       : widget->sizeHint().width();
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->text().isEmpty()
                   ? 0
                   : metrics.horizontalAdvance(button->text()) +
                         2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    return 0;
}

// These widgets stay usable when narrower than their contents, so FitTexts may take width from
// them.
bool Scrolls(QWidget* widget) {
    return qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
           qobject_cast<QListWidget*>(widget) || qobject_cast<QTreeWidget*>(widget);
}

// QRect's bottom is the last row inside it, so a rectangle of height 10 at 0 ends at 9 and does
// not share a row with one that starts at 10.
bool SameRow(const QRect& a, const QRect& b) {
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

// Makes room for every text that the template's rectangles, meant for another font, cut: a
// control grows into the free room to its right; where a field stands beside it, the fields of
// that column move right by what is missing and give it up from their own width (they scroll);
// what still does not fit widens the group boxes around it and the window.
void FitTexts(QWidget* window, const std::vector<QWidget*>& widgets) {
    const int gap = 2;
    // Finds the smallest room left between a widget and the window's right edge. It is measured
    // before anything moves, so that a widened window can keep the same margin.
    int margin = window->width();
    for (QWidget* widget : widgets)
        margin = std::min(margin, window->width() - widget->geometry().right() - 1);
    margin = std::max(margin, gap);
    std::vector<QGroupBox*> groups;
    std::map<QGroupBox*, int> groupPadding;  // the room its contents left at its right
    for (QWidget* widget : widgets) {
        if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            groups.push_back(group);
            // Starts from the group's whole width as an upper bound, then takes the smallest
            // distance from a contained widget's right edge to the group's.
            int padding = group->width();
            for (QWidget* inside : widgets) {
                // Only the top left corner decides whether a widget is inside, so one that
                // overruns the group's right edge still counts. Its negative distance is raised to
                // the gap below.
                if (inside != group && group->geometry().contains(inside->geometry().topLeft()))
                    padding =
                        std::min(padding, group->geometry().right() - inside->geometry().right());
            }
            groupPadding[group] = std::max(padding, gap);
        }
    }
    for (QWidget* widget : widgets) {
        // Group boxes are sized afterwards from their contents, which this loop may still move.
        if (qobject_cast<QGroupBox*>(widget))
            continue;
        const int missing = TextWidth(widget) - widget->width();
        if (missing <= 0)
            continue;
        // Read afresh for each widget, because an earlier round may have moved this one.
        const QRect rect = widget->geometry();
        int nextLeft = -1;
        // Looks for the nearest left edge to the right of this widget in the same row; -1 means
        // nothing stands there and the widget may simply grow.
        for (QWidget* other : widgets) {
            const QRect o = other->geometry();
            if (other != widget && !qobject_cast<QGroupBox*>(other) && o.left() > rect.right() &&
                SameRow(o, rect) && (nextLeft < 0 || o.left() < nextLeft))
                nextLeft = o.left();
        }
        if (nextLeft >= 0 && nextLeft - gap - rect.right() - 1 < missing) {
            // Only the part that the free room does not cover is shifted. With a right edge at 99,
            // a neighbour at 105 and 10 pixels missing, 105 - 2 - 99 - 1 = 3 are free, so the
            // column moves by 7 to 112; the widget then ends at 109, two pixels short of it.
            const int shift = missing - std::max(nextLeft - gap - rect.right() - 1, 0);
            for (QWidget* other : widgets) {
                const QRect o = other->geometry();
                // Everything with this left edge moves, whatever its row, so that a column of
                // fields stays aligned.
                if (o.left() != nextLeft)
                    continue;
                // A field gives up width only if at least half of it remains: 100 less 7 becomes
                // 93, but 40 less 25 would leave 15, so that one keeps its 40 and its right edge
                // moves out instead.
                const bool shrink = Scrolls(other) && o.width() - shift >= o.width() / 2;
                other->setGeometry(o.left() + shift, o.top(),
                                   shrink ? o.width() - shift : o.width(), o.height());
            }
        }
        widget->resize(rect.width() + missing, rect.height());
    }
    int right = 0;
    // The old right edges must be noted before any group grows, since the last pass over the
    // groups compares them to find those that were aligned.
    std::map<QGroupBox*, int> originalRight;
    for (QGroupBox* group : groups)
        originalRight[group] = group->geometry().right();
    for (QGroupBox* group : groups) {
        int contents = 0;
        for (QWidget* inside : widgets) {
            if (inside != group && group->geometry().contains(inside->geometry().topLeft()))
                contents = std::max(contents, inside->geometry().right());
        }
        // Right edges are inclusive, hence the 1. Contents ending at 150 with a padding of 8 in a
        // group starting at 10 need 150 + 8 - 10 + 1 = 149 pixels.
        const int needed = contents + groupPadding[group] - group->geometry().left() + 1;
        if (needed > group->width())
            group->resize(needed, group->height());
        // The title may need more room than the contents do; a group is never made narrower here.
        group->resize(std::max(group->width(), TextWidth(group)), group->height());
    }
    // Group boxes that ended at one edge still do.
    for (QGroupBox* group : groups) {
        // Going through all the others brings this group out to the furthest right edge among
        // those it was aligned with.
        for (QGroupBox* other : groups) {
            if (originalRight[other] == originalRight[group] &&
                other->geometry().right() > group->geometry().right())
                group->resize(other->geometry().right() - group->geometry().left() + 1,
                              group->height());
        }
    }
    for (QWidget* widget : widgets)
        right = std::max(right, widget->geometry().right() + 1);
    // The window only ever grows. right is the first column past the widest widget, so adding the
    // margin gives the width needed.
    if (right + margin <= window->width())
        return;
    // A top-level window has a fixed size from Build, so its fixed width must change; a page's
    // area is an ordinary child and can be resized.
    if (window->isWindow())
        window->setFixedWidth(right + margin);
    else
        window->resize(right + margin, window->height());
}

}  // namespace

// One dialog on screen: its window (or, for a page, its area in the sheet's window) and the
// widget of each control.
struct DialogView {
    // Not owned; the dialog must outlive its view, whose signal handlers refer to it.
    CDialog* dialog = nullptr;
    QWidget* window = nullptr;  // owned by Qt's parent chain, or by the view for a top level
    // Controls that can be reached by id. IDC_STATIC items are left out, and of several controls
    // with one id the first is kept.
    std::map<int, QWidget*> controls;
    std::vector<std::unique_ptr<DialogView>> pages;  // the pages shown inside it
    // Points to a local of RunModalLoop. Null for a page, which has no loop of its own, so
    // DialogEnded does nothing for it.
    QEventLoop* loop = nullptr;
    // Also a local of RunModalLoop and null for a page; the timer of the dialog around it serves
    // the active page too.
    QTimer* timer = nullptr;
};

struct CQtDialogBackend::Impl {
    CQtDialogBackend* self = nullptr;
    std::vector<DialogView*> stack;  // the running modal dialogs, innermost last
    // Finds the view of a dialog without owning it: RunModalLoop or the surrounding view's pages
    // do. Forget must remove an entry before its view is destroyed.
    std::map<const CDialog*, DialogView*> views;
    std::unique_ptr<QSocketNotifier> notifier;
    bool updating = false;  // a refresh from the control state is under way: no user events
    // Called from the event loop soon after a modal dialog is shown, if it has not ended by then.
    std::function<void(CDialog&)> shownHook;
    // When set, answers message boxes in place of a window.
    std::function<int(WStringView, UINT)> messageBoxHook;

    QFont Font(const DialogTemplate& t) const {
        QFont font(u"Sans Serif"_qs);
        font.setStyleHint(QFont::SansSerif);
        // Qt takes only point sizes above zero, so a template without one gets 8 points.
        font.setPointSize(t.fontPointSize > 0 ? t.fontPointSize : 8);
        return font;
    }

    // Null for a dialog that is not on screen, which callers treat as nothing to do: a dialog's
    // state may change before its view is built.
    DialogView* Find(const CDialog& dialog) const {
        const auto it = views.find(&dialog);
        return it == views.end() ? nullptr : it->second;
    }

    void WatchMessageQueue();
    void PumpMessages();
    std::unique_ptr<DialogView> Build(CDialog& dialog, QWidget* parent);
    QWidget* MakeControl(DialogView& view, const DialogControl& item, const DialogUnits& units);
    void Refresh(DialogView& view, int id);
    void RefreshWindow(DialogView& view);
    void Forget(DialogView& view);
    void ArmTimer(DialogView& view);
};

namespace {

// The window of a modal dialog: Esc and the close box cancel through the dialog's logic,
// Enter clicks the focused button or, with none, sends IDOK (the default command).
class CDialogWindow : public QDialog {
  public:
    CDialogWindow(CDialog& dialog, QWidget* parent) : QDialog(parent), m_dialog(dialog) {}

  protected:
    // Receives the keys that the focused widget left unhandled. Esc must not reach QDialog, which
    // would close the window by itself without asking the dialog's logic.
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Escape:
                m_dialog.UserCommand(IDCANCEL, BN_CLICKED);
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
                    // Goes through the button's clicked signal, so Enter takes the same path as
                    // the mouse.
                    button->click();
                    return;
                }
                m_dialog.UserCommand(IDOK, BN_CLICKED);
                return;
            default:
                QDialog::keyPressEvent(event);
        }
    }
    void closeEvent(QCloseEvent* event) override {
        // The logic decides: a dialog that refuses to cancel stays.
        event->ignore();
        // Once the dialog has ended, another cancel would be sent to a dialog that is already
        // closing; RunModalLoop hides the window.
        if (!m_dialog.IsEnded())
            m_dialog.UserCommand(IDCANCEL, BN_CLICKED);
    }

  private:
    CDialog& m_dialog;
};

bool IsEditableCombo(const ControlState& c) {
    // CBS_DROPDOWNLIST contains the bit of CBS_DROPDOWN, so both bits are compared; testing
    // CBS_DROPDOWN alone would also accept a drop-down list, whose text cannot be edited.
    return (c.style & CBS_DROPDOWNLIST) == CBS_DROPDOWN;
}

}  // namespace

// The notifier is made once and then kept for later loops. Without a descriptor nothing is stored,
// so the next call tries again.
void CQtDialogBackend::Impl::WatchMessageQueue() {
    if (notifier)
        return;
    const int fd = GetMessageQueueFd();
    if (fd < 0)
        return;
    notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { PumpMessages(); });
    notifier->setEnabled(true);
}

// Empties the thread's queue, dispatching to the window procedures. A handler may open another
// dialog, so this can be entered again from within DispatchMessageW.
void CQtDialogBackend::Impl::PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The thread's own loop gets the quit request back; every modal dialog ends, and
            // the descriptor (readable while WM_QUIT waits) is left to that loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            notifier->setEnabled(false);
            // Ends the nested dialogs as well as the outer ones, so that all their loops return
            // and the thread gets back to its own.
            for (DialogView* view : stack)
                view->dialog->EndDialog(IDCANCEL);
            // Going on would take the quit message just posted out of the queue again, and the
            // loop would never finish.
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Creates the widget for one template item and connects its user signals. Handlers write the new
// value into the dialog before they notify it, because its command handler may read the control at
// once. They hold a reference to the dialog, so the widgets must be gone before it is.
QWidget* CQtDialogBackend::Impl::MakeControl(DialogView& view, const DialogControl& item,
                                             const DialogUnits& units) {
    CDialog& dialog = *view.dialog;
    const int id = item.id;
    QWidget* parent = view.window;
    QWidget* widget = nullptr;
    switch (item.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(ToQt(item.text), parent);
            // Push buttons in a QDialog are auto-default unless told otherwise, and would take
            // over the default look whenever they have the focus; only the template's default
            // button should have it.
            button->setAutoDefault(false);
            button->setDefault(item.kind == ControlKind::DefPushButton);
            QObject::connect(button, &QPushButton::clicked, [this, &dialog, id] {
                if (!updating)
                    dialog.UserCommand(id, BN_CLICKED);
            });
            widget = button;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(ToQt(item.text), parent);
            // clicked comes from the user's action and not from setChecked, so a refresh does not
            // arrive here as a click.
            QObject::connect(box, &QCheckBox::clicked, [this, &dialog, id](bool checked) {
                if (updating)
                    return;
                dialog.CheckDlgButton(id, checked ? BST_CHECKED : BST_UNCHECKED);
                dialog.UserCommand(id, BN_CLICKED);
            });
            widget = box;
            break;
        }
        case ControlKind::RadioButton: {
            auto* radio = new QRadioButton(ToQt(item.text), parent);
            // The group is the template's (WS_GROUP), not Qt's parent widget.
            radio->setAutoExclusive(false);
            QObject::connect(radio, &QRadioButton::clicked, [this, &dialog, id] {
                if (updating)
                    return;
                // With Qt's exclusion off, the other members of the group have to be cleared here.
                // The whole group is written before the notification, so the handler sees exactly
                // one button checked.
                for (const int member : dialog.RadioGroup(id))
                    dialog.CheckDlgButton(member, member == id ? BST_CHECKED : BST_UNCHECKED);
                dialog.UserCommand(id, BN_CLICKED);
            });
            widget = radio;
            break;
        }
        case ControlKind::GroupBox:
            widget = new QGroupBox(ToQt(item.text), parent);
            break;
        case ControlKind::Static: {
            // The type bits hold one number and not separate flags, so they are masked out and
            // compared whole.
            const DWORD type = item.style & SS_TYPEMASK;
            if (type == SS_ETCHEDHORZ) {
                auto* line = new QFrame(parent);
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Sunken);
                widget = line;
            } else {
                auto* label = new QLabel(parent);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                label->setTextFormat(Qt::PlainText);
                // The text names a resource: "#128" shows the icon registered under 128. What
                // follows the # must begin with a decimal number for std::stoul; an id with no
                // icon leaves the label empty.
                if (type == SS_ICON && item.text.size() > 1 && item.text[0] == u'#') {
                    const UINT icon =
                        static_cast<UINT>(std::stoul(WideToUtf8(item.text.substr(1))));
                    label->setPixmap(IconPixmap(LoadIconResource(icon)));
                }
                widget = label;
            }
            break;
        }
        case ControlKind::Edit:
        case ControlKind::IpAddress: {
            auto* edit = new QLineEdit(parent);
            if (item.kind == ControlKind::IpAddress) {
                // Lets through up to four groups of at most three digits, any of them blank, so
                // that a half-typed address is accepted: "10." and "10..5" pass, "1234" and
                // "1.2.3.4.5" do not. It checks the form and not the range of a field.
                edit->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(u"^(\\d{0,3})(\\.\\d{0,3}){0,3}$"_qs), edit));
            } else if ((item.style & ES_NUMBER) != 0) {
                edit->setValidator(
                    new QRegularExpressionValidator(QRegularExpression(u"^\\d*$"_qs), edit));
            }
            if ((item.style & ES_PASSWORD) != 0)
                edit->setEchoMode(QLineEdit::Password);
            const bool ip = item.kind == ControlKind::IpAddress;
            QObject::connect(edit, &QLineEdit::textEdited,
                             [this, &dialog, id, ip](const QString& text) {
                                 if (updating)
                                     return;
                                 // The widget already shows what the user typed.
                                 updating = true;
                                 // Storing the text may lead back to Refresh for this same edit.
                                 // With updating set, Refresh leaves the widget's text alone, so
                                 // the cursor stays where the user is typing.
                                 dialog.SetDlgItemText(id, FromQt(text));
                                 // Cleared before the notification, so that a text the dialog's
                                 // handler sets in reply does reach the widget.
                                 updating = false;
                                 if (ip)
                                     dialog.UserNotify(id, IPN_FIELDCHANGED);
                                 else
                                     dialog.UserCommand(id, EN_CHANGE);
                             });
            widget = edit;
            break;
        }
        case ControlKind::ListBox: {
            auto* list = new QListWidget(parent);
            QObject::connect(list, &QListWidget::currentRowChanged, [this, &dialog, id](int row) {
                // currentRowChanged is also emitted when Refresh fills the list or sets its row;
                // without this test the dialog would be told of selections the user never made.
                if (updating)
                    return;
                updating = true;
                // A row of -1, sent when no row is current, clears the selection.
                dialog.SetCurSel(id, row);
                updating = false;
                dialog.UserCommand(id, LBN_SELCHANGE);
            });
            QObject::connect(list, &QListWidget::itemDoubleClicked, [this, &dialog, id] {
                if (!updating)
                    dialog.UserCommand(id, LBN_DBLCLK);
            });
            widget = list;
            break;
        }
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(parent);
            combo->setEditable((item.style & CBS_DROPDOWNLIST) == CBS_DROPDOWN);
            // Otherwise Enter in the edit field would add the typed text to the widget's list,
            // which would then differ from the control's items.
            combo->setInsertPolicy(QComboBox::NoInsert);
            QObject::connect(combo, &QComboBox::activated, [this, &dialog, id](int index) {
                if (updating)
                    return;
                // updating stays false here, unlike for typing, so a refresh that follows may also
                // write the edit text of the chosen item.
                dialog.SetCurSel(id, index);
                dialog.UserCommand(id, CBN_SELCHANGE);
            });
            QObject::connect(combo, &QComboBox::editTextChanged,
                             [this, &dialog, id](const QString& text) {
                                 // Unlike a line edit's textEdited, this signal also follows
                                 // changes made by the program, so the test is what tells typing
                                 // from a refresh.
                                 if (updating)
                                     return;
                                 updating = true;
                                 dialog.SetDlgItemText(id, FromQt(text));
                                 updating = false;
                                 dialog.UserCommand(id, CBN_EDITCHANGE);
                             });
            widget = combo;
            break;
        }
        case ControlKind::TreeView: {
            auto* tree = new QTreeWidget(parent);
            tree->setHeaderHidden(true);
            tree->setRootIsDecorated((item.style & TVS_LINESATROOT) != 0);
            QObject::connect(tree, &QTreeWidget::itemSelectionChanged, [this, &dialog, id, tree] {
                if (updating)
                    return;
                const auto selected = tree->selectedItems();
                // The tree handle was stored in the item's user data by Refresh; no selected item
                // means a null handle.
                const HTREEITEM handle =
                    selected.isEmpty()
                        ? nullptr
                        : reinterpret_cast<HTREEITEM>(
                              selected.front()->data(0, Qt::UserRole).value<qulonglong>());
                // No UserNotify follows, because SelectTreeItem itself sends TVN_SELCHANGED when
                // the selection changes.
                dialog.SelectTreeItem(id, handle);
            });
            // The user's expanding and collapsing is kept in the state, as the control's own.
            auto keepExpanded = [this, &dialog, id](QTreeWidgetItem* item, bool expanded) {
                // Refresh expands items while it rebuilds the tree and that emits the same
                // signals, so they are ignored then.
                ControlState* c = updating ? nullptr : dialog.MutableControl(id);
                const auto handle =
                    reinterpret_cast<HTREEITEM>(item->data(0, Qt::UserRole).value<qulonglong>());
                // The lookup comes first because operator[] would add an empty item for an unknown
                // handle. Writing the state directly also starts no refresh, which would delete
                // the items while Qt is still signalling about one.
                if (c && c->tree.count(handle))
                    c->tree[handle].expanded = expanded;
            };
            QObject::connect(tree, &QTreeWidget::itemExpanded,
                             [keepExpanded](QTreeWidgetItem* item) { keepExpanded(item, true); });
            QObject::connect(tree, &QTreeWidget::itemCollapsed,
                             [keepExpanded](QTreeWidgetItem* item) { keepExpanded(item, false); });
            widget = tree;
            break;
        }
    }
    QRect rect = units.Rect(item.rect);
    if (item.kind == ControlKind::ComboBox) {
        // A combo box's template height includes its dropped-down list.
        rect.setHeight(widget->sizeHint().height());
    }
    widget->setGeometry(rect);
    // Group boxes go beneath their siblings, or they would lie over the controls created before
    // them.
    if (item.kind == ControlKind::GroupBox)
        widget->lower();
    // An edit can take the focus even without WS_TABSTOP; other kinds need the style.
    widget->setFocusPolicy((item.style & WS_TABSTOP) != 0 || item.kind == ControlKind::Edit
                               ? Qt::StrongFocus
                               : Qt::NoFocus);
    (void)view;
    return widget;
}

// Brings one widget into line with the control's state. It does nothing when the id has no widget
// or the dialog no longer has its controls.
void CQtDialogBackend::Impl::Refresh(DialogView& view, int id) {
    const auto it = view.controls.find(id);
    const ControlState* c = view.dialog->FindControl(id);
    if (it == view.controls.end() || !c)
        return;
    QWidget* widget = it->second;
    // The old value is kept because calls nest. If it was already true, the change came from the
    // widget's own handler, and the text being typed must not be written back.
    const bool wasUpdating = updating;
    updating = true;
    widget->setEnabled(c->enabled);
    widget->setVisible(c->visible);
    // Asked of the dialog rather than taken from the state's text, so that an IP address control
    // yields its fields joined by dots.
    const QString text = ToQt(view.dialog->GetDlgItemText(id));
    switch (c->kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            static_cast<QPushButton*>(widget)->setText(text);
            break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: {
            auto* button = static_cast<QAbstractButton*>(widget);
            button->setText(text);
            // Any state other than BST_CHECKED is shown as unchecked.
            button->setChecked(c->check == BST_CHECKED);
            break;
        }
        case ControlKind::GroupBox:
            static_cast<QGroupBox*>(widget)->setTitle(text);
            break;
        case ControlKind::Static:
            // An etched line is a plain QFrame, so the cast gives null and it is skipped. An
            // icon's text is its "#id", which would replace the picture if it were set.
            if (auto* label = qobject_cast<QLabel*>(widget);
                label && (c->style & SS_TYPEMASK) != SS_ICON)
                label->setText(text);
            break;
        case ControlKind::Edit:
        case ControlKind::IpAddress: {
            auto* edit = static_cast<QLineEdit*>(widget);
            // Setting an equal text would still move the cursor to the end, so it is left out.
            if (!wasUpdating && edit->text() != text)
                edit->setText(text);
            // In the state 0 means no limit, but Qt would take it as no characters at all; 32767
            // is QLineEdit's own default.
            edit->setMaxLength(c->limit != 0 ? static_cast<int>(c->limit) : 32767);
            const bool readOnly = (c->style & ES_READONLY) != 0;
            edit->setReadOnly(readOnly);
            if (readOnly) {
                // A read-only edit shows the dialog's face, as on Windows.
                QPalette palette = edit->palette();
                palette.setColor(QPalette::Base, palette.color(QPalette::Window));
                edit->setPalette(palette);
            }
            break;
        }
        case ControlKind::ListBox: {
            auto* list = static_cast<QListWidget*>(widget);
            QStringList items;
            for (const ListItem& item : c->items)
                items << ToQt(item.text);
            QStringList shown;
            for (int i = 0; i < list->count(); ++i)
                shown << list->item(i)->text();
            // The list is refilled only when its texts differ, so a change of selection alone does
            // not throw the items away and lose the scroll position.
            if (items != shown) {
                list->clear();
                list->addItems(items);
            }
            // LB_ERR is -1, which Qt also takes as no current row.
            list->setCurrentRow(c->curSel);
            break;
        }
        case ControlKind::ComboBox: {
            auto* combo = static_cast<QComboBox*>(widget);
            QStringList items;
            for (const ListItem& item : c->items)
                items << ToQt(item.text);
            QStringList shown;
            for (int i = 0; i < combo->count(); ++i)
                shown << combo->itemText(i);
            if (items != shown) {
                combo->clear();
                combo->addItems(items);
            }
            combo->setCurrentIndex(c->curSel);
            // Has to come after setCurrentIndex, which puts the chosen item's text into the edit
            // field; the state's own text then has the last word. It is skipped while the user is
            // typing.
            if (IsEditableCombo(*c) && !wasUpdating && combo->currentText() != ToQt(c->text))
                combo->setEditText(ToQt(c->text));
            break;
        }
        case ControlKind::TreeView: {
            auto* tree = static_cast<QTreeWidget*>(widget);
            // The tree is rebuilt from the state each time, so earlier QTreeWidgetItem pointers
            // are invalid after a refresh. Handles, expansion and selection come from the state.
            tree->clear();
            std::function<void(QTreeWidgetItem*, HTREEITEM)> add = [&](QTreeWidgetItem* parent,
                                                                       HTREEITEM handle) {
                // Throws for a handle the map lacks, so roots and children must name only items
                // that are in the tree.
                const TreeItem& node = c->tree.at(handle);
                auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
                item->setText(0, ToQt(node.text));
                // Lets the selection and expansion handlers get from a widget item back to the
                // state's handle.
                item->setData(0, Qt::UserRole,
                              QVariant::fromValue(reinterpret_cast<qulonglong>(handle)));
                // Drawn with colours, so that the drop target can be seen beside the real
                // selection without changing it.
                if (handle == c->dropHighlighted) {
                    item->setBackground(0, tree->palette().brush(QPalette::Highlight));
                    item->setForeground(0, tree->palette().brush(QPalette::HighlightedText));
                }
                for (HTREEITEM child : node.children)
                    add(item, child);
                item->setExpanded(node.expanded);
                if (handle == c->selected)
                    tree->setCurrentItem(item);
            };
            for (HTREEITEM root : c->roots)
                add(nullptr, root);
            break;
        }
    }
    // Restores instead of clearing, so an outer refresh or typing handler stays protected.
    updating = wasUpdating;
}

// Copies what belongs to the window and not to one control: caption, icon, system menu, active
// page and timer. A page has no title bar, so the first part is for top-level windows.
void CQtDialogBackend::Impl::RefreshWindow(DialogView& view) {
    CDialog& dialog = *view.dialog;
    if (view.window->isWindow()) {
        view.window->setWindowTitle(ToQt(dialog.GetWindowText()));
        const QPixmap icon = IconPixmap(dialog.GetIcon(ICON_BIG));
        // Without an icon the window keeps the one it has.
        if (!icon.isNull())
            view.window->setWindowIcon(QIcon(icon));
        // The system menu's own items, offered as the window's context menu.
        for (QAction* action : view.window->actions())
            view.window->removeAction(action);
        for (const CDialog::SystemMenuItem& item : dialog.SystemMenu()) {
            auto* action = new QAction(view.window);
            if (item.id == 0) {
                action->setSeparator(true);
            } else {
                action->setText(ToQt(item.text));
                // Copied for the handler, because the menu entry may have moved in its vector by
                // the time the user chooses it.
                const UINT id = item.id;
                QObject::connect(action, &QAction::triggered,
                                 [&dialog, id] { dialog.UserSystemCommand(id); });
            }
            view.window->addAction(action);
        }
        view.window->setContextMenuPolicy(dialog.SystemMenu().empty() ? Qt::DefaultContextMenu
                                                                      : Qt::ActionsContextMenu);
    }
    // The child shown inside (a property sheet's active page).
    CDialog* child = dialog.ActiveChild();
    // A page's view is built the first time the page is active and then kept in pages, so going
    // back to it finds its widgets again.
    if (child && !Find(*child)) {
        auto page = Build(*child, view.window);
        page->window->show();
        view.pages.push_back(std::move(page));
    }
    for (auto& page : view.pages) {
        // Shows the active page and hides the rest; with no active child they are all hidden.
        page->window->setVisible(page->dialog == child);
        if (page->dialog == child)
            page->window->raise();
    }
    // Timers may have been set or stopped, or another page's timers may now count, so the wait is
    // worked out again.
    ArmTimer(view);
}

// Starts the single-shot timer for the next one due, or stops it when the dialog reports -1. A
// wait of 0 fires on the loop's next turn.
void CQtDialogBackend::Impl::ArmTimer(DialogView& view) {
    if (!view.timer)
        return;
    const int next = view.dialog->MillisecondsToNextTimer();
    if (next < 0)
        view.timer->stop();
    else
        view.timer->start(next);
}

// Builds the widgets from the template, applies the current state and only then fits the widths,
// since the texts may have changed since the template. A dialog with a parent dialog becomes an
// area in that window; others get a window of their own.
std::unique_ptr<DialogView> CQtDialogBackend::Impl::Build(CDialog& dialog, QWidget* parent) {
    auto view = std::make_unique<DialogView>();
    view->dialog = &dialog;
    const DialogTemplate& t = dialog.Template();
    const QFont font = Font(t);
    const DialogUnits units(font);
    if (dialog.GetParentDialog()) {
        view->window = new QWidget(parent);
        view->window->setFont(font);
        view->window->setGeometry(0, 0, units.X(t.cx), units.Y(t.cy));
    } else {
        auto* window = new CDialogWindow(dialog, parent);
        window->setFont(font);
        window->setFixedSize(units.X(t.cx), units.Y(t.cy));
        window->setModal(true);
        view->window = window;
    }
    // Entered before the controls are made, so that state changes from here on find the view.
    views[&dialog] = view.get();
    for (const DialogControl& item : t.controls) {
        QWidget* widget = MakeControl(*view, item, units);
        widget->setFont(font);
        // The first control with an id gets the entry; later ones and static items keep the
        // template's text, visibility and enabling set below.
        if (item.id != IDC_STATIC && !view->controls.count(item.id))
            view->controls[item.id] = widget;
        widget->setVisible((item.style & WS_VISIBLE) != 0);
        widget->setEnabled((item.style & WS_DISABLED) == 0);
        if (item.kind == ControlKind::Static && (item.style & SS_TYPEMASK) != SS_ICON)
            if (auto* label = qobject_cast<QLabel*>(widget))
                label->setText(ToQt(item.text));
    }
    // OnInitDialog has already run, so the state and not the template says what to show.
    for (const auto& [id, widget] : view->controls)
        Refresh(*view, id);
    std::vector<QWidget*> widgets;
    // Takes in all widgets directly inside the window, including those with no id, because they
    // need room too.
    for (QObject* child : view->window->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            widgets.push_back(widget);
    }
    FitTexts(view->window, widgets);
    // A page that had to grow widens its sheet.
    if (!view->window->isWindow() && parent && view->window->width() > parent->width()) {
        // A sheet's window has a fixed width, so it must be set again; a plain area is just
        // resized. A sheet already wide enough keeps its width.
        if (parent->isWindow())
            parent->setFixedWidth(view->window->width());
        else
            parent->resize(view->window->width(), parent->height());
    }
    if (const int focus = dialog.GetFocusId(); focus != 0 && view->controls.count(focus))
        view->controls[focus]->setFocus();
    return view;
}

// Takes the view and its pages out of the lookup. It must run while they still exist, or Find
// would return pointers to destroyed views.
void CQtDialogBackend::Impl::Forget(DialogView& view) {
    for (auto& page : view.pages)
        Forget(*page);
    views.erase(view.dialog);
}

CQtDialogBackend::CQtDialogBackend() : m(std::make_unique<Impl>()) {
    m->self = this;
    // Qt allows one application object per process, so one that the program has already made is
    // used.
    if (!QApplication::instance()) {
        // Kept for the process's life, as an application's own QApplication would be.
        static int argc = 1;
        // QApplication keeps referring to argc and argv for as long as it lives, so these are
        // static and not locals.
        static char name[] = "qlpos";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl.
CQtDialogBackend::~CQtDialogBackend() = default;

// Shows the dialog and returns when it has ended. The view, loop and timer live in this call, and
// nested dialogs add further calls on top of it.
void CQtDialogBackend::RunModalLoop(CDialog& dialog) {
    m->WatchMessageQueue();
    // PumpMessages switches an existing notifier off when it meets WM_QUIT, so a later dialog has
    // to switch it on again.
    if (m->notifier)
        m->notifier->setEnabled(true);
    // The innermost running dialog owns the new window, which keeps it in front of that one.
    QWidget* owner = m->stack.empty() ? nullptr : m->stack.back()->window;
    std::unique_ptr<DialogView> view = m->Build(dialog, owner);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    view->loop = &loop;
    view->timer = &timer;
    DialogView* current = view.get();
    // The raw pointer stays good for the handler because the timer, declared after the view, is
    // destroyed before it.
    QObject::connect(&timer, &QTimer::timeout, [this, current] {
        current->dialog->FireDueTimers();
        // The timer is single-shot, so it has to be started again after every round.
        m->ArmTimer(*current);
    });
    m->RefreshWindow(*view);
    // Pushed before the queue is read below, so that a quit message found there ends this dialog
    // too.
    m->stack.push_back(view.get());
    view->window->show();
    view->window->activateWindow();
    // Messages that came before the window.
    m->PumpMessages();
    if (m->shownHook && !dialog.IsEnded())
        QTimer::singleShot(0, &loop, [this, &dialog] {
            if (!dialog.IsEnded())
                m->shownHook(dialog);
        });
    // The messages just handled may have ended the dialog. quit has no effect on a loop that is
    // not running yet, so exec would then wait for an end that has already come.
    if (!dialog.IsEnded())
        loop.exec();
    m->stack.pop_back();
    // Comes before the window is deleted, so nothing can look up a widget that is gone.
    m->Forget(*view);
    view->window->hide();
    // Deletes the controls and the pages' areas with it, as they are its children; the views
    // themselves go when this function returns.
    delete view->window;
}

void CQtDialogBackend::DialogEnded(CDialog& dialog) {
    // There is no loop to quit when the dialog ended before its view was made; RunModalLoop checks
    // IsEnded for that.
    if (DialogView* view = m->Find(dialog); view && view->loop)
        view->loop->quit();
}

void CQtDialogBackend::ControlChanged(CDialog& dialog, int controlId) {
    if (DialogView* view = m->Find(dialog))
        m->Refresh(*view, controlId);
}

void CQtDialogBackend::DialogChanged(CDialog& dialog) {
    if (DialogView* view = m->Find(dialog))
        m->RefreshWindow(*view);
}

// Runs a box modally and returns the Win32 answer of the chosen button. A hook, if set, gives the
// answer without any window.
int CQtDialogBackend::MessageBox(HWND owner, WStringView text, LPCWSTR caption, UINT type) {
    if (m->messageBoxHook)
        return m->messageBoxHook(text, type);
    // The box runs a Qt loop of its own, perhaps with no dialog open, and posted messages should
    // still be handled meanwhile.
    m->WatchMessageQueue();
    QWidget* parent = nullptr;
    if (const CDialog* dialog = CDialog::FromHandle(owner)) {
        // For a page, window() climbs from its area to the sheet's top-level window.
        if (DialogView* view = m->Find(*dialog))
            parent = view->window->window();
    }
    // Without a usable owner the innermost modal dialog serves; with none running the box has no
    // parent.
    if (!parent && !m->stack.empty())
        parent = m->stack.back()->window;
    QMessageBox box(parent);
    box.setWindowTitle(ToQt(caption ? WStringView(caption) : WStringView(u"Error")));
    box.setText(ToQt(text));
    // Icon kinds are numbers within the mask and not flags: MB_ICONEXCLAMATION (0x30) contains the
    // bits of both MB_ICONHAND (0x10) and MB_ICONQUESTION (0x20), so the masked value is compared
    // whole.
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONASTERISK:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    struct Choice {
        int answer;
        const char16_t* text;
    };
    // Indexed by the type number, from MB_OK (0) to MB_RETRYCANCEL (5), so the order of the rows
    // matters.
    static const std::vector<Choice> kButtons[] = {
        {{IDOK, u"OK"}},
        {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}},
        {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}},
        {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}},
        {{IDYES, u"&Yes"}, {IDNO, u"&No"}},
        {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}},
    };
    // Limits the index to the last row; a higher type number shows Retry and Cancel.
    const UINT buttons = std::min<UINT>(type & MB_TYPEMASK, 5);
    // MB_DEFBUTTON2 is 0x100, which shifts down to index 1.
    const UINT defaultIndex = (type & MB_DEFMASK) >> 8;
    std::map<QAbstractButton*, int> answers;
    const auto& choices = kButtons[buttons];
    for (size_t i = 0; i < choices.size(); ++i) {
        QPushButton* button = box.addButton(ToQt(choices[i].text), QMessageBox::AcceptRole);
        answers[button] = choices[i].answer;
        // A default beyond the last button falls back to the first: MB_DEFBUTTON3 gives index 2,
        // and on a Yes/No box that makes Yes the default.
        if (i == defaultIndex || (i == 0 && defaultIndex >= choices.size()))
            box.setDefaultButton(button);
    }
    box.exec();
    // The answer comes from the button itself, since all of them have the same role.
    const auto it = answers.find(box.clickedButton());
    if (it != answers.end())
        return it->second;
    // Closed without a button: the box's cancel answer, or its only button.
    for (const Choice& choice : choices) {
        if (choice.answer == IDCANCEL)
            return IDCANCEL;
    }
    // A box with several buttons but no Cancel, such as Yes/No, still answers IDCANCEL when
    // closed, so callers must expect that value.
    return choices.size() == 1 ? choices.front().answer : IDCANCEL;
}

// Null when the dialog is not on screen; for a page it is the area inside the sheet and not a
// top-level window.
QWidget* CQtDialogBackend::Window(const CDialog& dialog) const {
    DialogView* view = m->Find(dialog);
    return view ? view->window : nullptr;
}

// Null when the dialog has no view or no widget is listed under the id.
QWidget* CQtDialogBackend::Control(const CDialog& dialog, int id) const {
    DialogView* view = m->Find(dialog);
    if (!view)
        return nullptr;
    const auto it = view->controls.find(id);
    return it == view->controls.end() ? nullptr : it->second;
}

// Looked at when a modal loop starts, so set it before DoModal; an empty function turns it off.
void CQtDialogBackend::SetShownHook(std::function<void(CDialog&)> hook) {
    m->shownHook = std::move(hook);
}

// The hook gets the text and the MB_ flags and returns the answer; an empty function brings the
// real boxes back.
void CQtDialogBackend::SetMessageBoxHook(std::function<int(WStringView, UINT)> hook) {
    m->messageBoxHook = std::move(hook);
}

// C linkage and default visibility keep the name plain and exported, so that dlsym can find it.
extern "C" __attribute__((visibility("default"))) IDialogBackend*
QlposCreateDisplayDialogBackend() {
    // One for the process, kept for its life as Qt is.
    static CQtDialogBackend* backend = new CQtDialogBackend();
    return backend;
}
