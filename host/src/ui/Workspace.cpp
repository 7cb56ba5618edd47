#include "ui/Workspace.h"

#include <algorithm>
#include <QBoxLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <functional>
#include <QFrame>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <reze/MMessage.h>
#include <reze/MSceneMessage.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "core/OutputRoutes.h"
#include "mel/Mel.h"
#include "ui/ProgressWindow.h"
#include "ui/QtSession.h"
#include "ui/ToolSheet.h"
#include "ui/ViewTrace.h"
#include "ui/Views.h"

namespace reze {

namespace {
Workspace* g_workspace = nullptr;
Host* g_workspaceHost = nullptr;
const int kSheetWidth = 340;
const int kCommandLineWidth = 240;

std::string shown(const MelValue& v) {
    auto join = [](const auto& items, auto text) {
        std::string out;
        for (const auto& item : items) out += (out.empty() ? "" : " ") + text(item);
        return out;
    };
    switch (v.type) {
        case MelValue::kStringArray: return join(v.sa, [](const std::string& s) { return s; });
        case MelValue::kIntArray: return join(v.ia, [](long long i) { return std::to_string(i); });
        case MelValue::kFloatArray:
            return join(v.fa, [](double f) { return MelValue::ofFloat(f).asString(); });
        default: return v.asString();
    }
}

// A message as its tool tip shows it: whole, in lines no wider than two thirds of the screen
// (broken after a space where there is one), so that a long error fits on the screen however long
// it is.
QString wholeMessageTip(const QString& text, const QWidget& over) {
    const QFontMetrics fm(QToolTip::font());
    const int room = std::max(fm.horizontalAdvance(QString(20, 'M')), over.screen()->availableGeometry().width() * 2 / 3);
    QString tip;
    for (const QString& paragraph : text.split('\n')) {
        QString rest = paragraph;
        while (fm.horizontalAdvance(rest) > room) {
            int fit = 1;
            while (fit < rest.size() && fm.horizontalAdvance(rest.left(fit + 1)) <= room) ++fit;
            const int space = rest.lastIndexOf(' ', fit - 1);
            const int cut = space > 0 ? space + 1 : fit;
            tip += rest.left(cut) + '\n';
            rest = rest.mid(cut);
        }
        tip += rest + '\n';
    }
    tip.chop(1);
    return tip;
}

// The messages of the last line run (or of whatever else showed one last), under the command line
// across the view's width: whole, in lines broken between words, in a strip of a few lines that
// scrolls when they need more, so that a long error neither hides its end nor takes room from the
// view. The pointer held over it, or over the command line, shows them in a tool tip as well.
class MessageLabel : public QLabel {
public:
    explicit MessageLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setContentsMargins(4, 0, 4, 0);
    }
    void display(const QString& text, const QString& colour) {
        setStyleSheet(colour.isEmpty() ? QString() : "color: " + colour);
        setText(text);
        setToolTip(wholeMessageTip(text, *this));
        update();
    }
};

// How many lines of messages show without scrolling.
const int kMessageLines = 3;

// The command line: Up and Down bring back earlier lines, Escape hands the keys back to the view.
// It takes its keys itself, past the application's filters (setTypingTarget), so these are
// handled here rather than by a filter.
class CommandLine : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<bool(int key)> special;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (special && special(e->key())) return;
        QLineEdit::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        QLineEdit::paintEvent(e);
        if (viewtrace::on()) viewtrace::typed(text().size());
    }
};

bool onRealDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}
}  // namespace

// The view under the pointer, or null.
static View* viewUnderPointer() {
    Ui* ui = Ui::instance();
    if (!ui) return nullptr;
    for (auto& v : ui->views()) {
        QWidget* w = v->widget;
        if (w && w->isVisible() && w->rect().contains(w->mapFromGlobal(QCursor::pos()))) return v.get();
    }
    return nullptr;
}

// The window's and the views' events: closing asks first. Keys follow
// the pointer: when it comes into a view, the view takes the keys (its hot keys work without a
// click, which would be the tool's); the command line takes them when it is clicked or tabbed to.
class WorkspaceEvents : public QObject {
public:
    explicit WorkspaceEvents(Workspace& w) : QObject(w.window()), ws_(w) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Enter && dynamic_cast<ViewWidget*>(watched)) {
            auto* view = static_cast<QWidget*>(watched);
            if (QApplication::focusWidget() != view) view->setFocus();
            return false;
        }
        if (watched == ws_.window() && e->type() == QEvent::Close) {
            if (!ws_.mayClose()) {
                e->ignore();
                return true;
            }
            return false;
        }
        if (ws_.redrawSoon_ && (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonPress ||
                                e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::TabletMove) &&
            !ws_.redrawSoon_->isActive())
            ws_.redrawSoon_->start();
        return false;
    }

private:
    Workspace& ws_;
};

Workspace* Workspace::current() { return g_workspace && g_workspaceHost == Host::current() ? g_workspace : nullptr; }

Workspace& Workspace::open(Host& host) {
    if (Workspace* w = current()) return *w;
    g_workspace = new Workspace(host);
    g_workspaceHost = &host;
    host.shutdownHooks.push_back([] {
        delete g_workspace;
        g_workspace = nullptr;
        g_workspaceHost = nullptr;
    });
    return *g_workspace;
}

Workspace::~Workspace() {
    // The widgets went with the views' main window; what is left is the session's.
    for (unsigned long id : callbacks_) MMessage::removeCallback(id);
    host_.mel().dialogHook = nullptr;
    if (OutputRoutes* routes = findSessionObject<OutputRoutes>(&host_)) routes->message = nullptr;
    setTypingTarget(nullptr);
}

QWidget* Workspace::window() const { return Ui::get().mainWindow(); }

Workspace::Workspace(Host& host) : host_(host) {
    Ui& ui = Ui::get();
    QWidget* main = ui.mainWindow();
    // The view sits in the window's top-left corner.
    auto* row = new QHBoxLayout(main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    row->addLayout(column, 1);
    for (auto& v : ui.views())
        if (v->widget) column->addWidget(v->widget, 1);
    auto* commandRow = new QHBoxLayout();
    commandRow->setContentsMargins(4, 0, 4, 2);
    commandRow->addWidget(new QLabel("MEL", main));
    auto* line = new CommandLine(main);
    line->special = [this](int key) {
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            recall(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
        if (key == Qt::Key_Escape) {
            if (View* v = Ui::get().activeView())
                if (v->widget) v->widget->setFocus();
            return true;
        }
        return false;
    };
    line_ = line;
    // What is typed there changes nothing in the scene until it runs: a tool that follows every
    // key (and redraws the view for it) does not see it.
    setTypingTarget(line_);
    line_->setObjectName("commandLine");
    line_->setPlaceholderText("a MEL command, then Return");
    // Room for a line of MEL whatever the message beside it says.
    line_->setMinimumWidth(kCommandLineWidth);
    commandRow->addWidget(line_, 1);
    historyButton_ = new QToolButton(main);
    historyButton_->setObjectName("messageHistoryButton");
    historyButton_->setText("Messages");
    historyButton_->setCheckable(true);
    historyButton_->setToolTip("Every message of the session, oldest first");
    commandRow->addWidget(historyButton_);
    column->addLayout(commandRow);
    echo_ = new MessageLabel(main);
    echo_->setObjectName("commandResult");
    auto* messages = new QScrollArea(main);
    messages->setObjectName("commandMessages");
    messages->setWidgetResizable(true);
    messages->setFrameShape(QFrame::NoFrame);
    messages->setWidget(echo_);
    messages->setFixedHeight(echo_->fontMetrics().lineSpacing() * kMessageLines + 4);
    column->addWidget(messages);
    // The history is a window of its own, so that reading it takes no room from the view.
    historyText_ = new QPlainTextEdit();
    historyText_->setObjectName("messageHistory");
    historyText_->setWindowTitle("Messages");
    historyText_->setReadOnly(true);
    historyText_->setParent(main, Qt::Tool);
    historyText_->resize(640, 320);
    QObject::connect(historyButton_, &QToolButton::toggled, [this](bool on) {
        historyText_->setVisible(on);
        if (on) historyText_->raise();
    });
    // The sheet scrolls when it is taller than the window.
    auto* sideScroll = new QScrollArea(main);
    sideScroll->setObjectName("toolSettingsArea");
    sideScroll->setWidgetResizable(true);
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setFixedWidth(kSheetWidth);
    side_ = new QWidget();
    side_->setObjectName("toolSettings");
    auto* sideColumn = new QVBoxLayout(side_);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->addStretch(1);
    sideScroll->setWidget(side_);
    row->addWidget(sideScroll);
    // The window opens around the view at the size the view had (640 x 480 unless changed); the
    // sheet's room is kept from the start so that opening it does not shrink the view. Once shown,
    // the view may be made smaller with the window.
    View* first = ui.activeView();
    if (first && first->widget) {
        first->widget->setMinimumSize(first->width(), first->height());
        main->resize(first->width() + row->spacing() + kSheetWidth,
                     first->height() + 2 * column->spacing() + commandRow->sizeHint().height() +
                         messages->height());
    }
    QTimer::singleShot(0, main, [] {
        if (Ui* u = Ui::instance())
            if (View* v = u->activeView())
                if (v->widget) v->widget->setMinimumSize(160, 120);
    });

    QObject::connect(line_, &QLineEdit::returnPressed, [this] {
        const std::string text = line_->text().toStdString();
        if (text.empty()) return;
        line_->clear();
        run(text);
        // With the pointer over a view, the next key is the view's again.
        if (View* v = viewUnderPointer()) v->widget->setFocus();
    });
    auto* events = new WorkspaceEvents(*this);
    main->installEventFilter(events);
    line_->installEventFilter(events);
    for (auto& v : ui.views())
        if (v->widget) {
            v->widget->installEventFilter(events);
            // Tab in a view hands the keys to the command line.
            QWidget::setTabOrder(v->widget, line_);
        }

    // The tool's property sheet docks beside the view.
    ToolSheet::of(host).place = [this](QWidget* sheet) {
        if (sheet->parentWidget() != side_) {
            sheet->setParent(side_);
            static_cast<QVBoxLayout*>(side_->layout())->insertWidget(side_->layout()->count() - 1, sheet);
        }
        side_->show();
    };
    // A sheet opened before the window (by the scripts that ran first) moves into it.
    ToolSheet::of(host).placeWindows();

    // What a view shows follows the scene (a hovering brush, a moved locator) without an explicit
    // refresh.
    auto* redraw = new QTimer(main);
    QObject::connect(redraw, &QTimer::timeout, [] {
        Ui* u = Ui::instance();
        if (u && !progressIsDrawing()) u->redrawChanged();
    });
    redraw->start(30);
    // What a pointer event changed (the brush ring following a hover) shows once the events queued
    // with it are handled, not at the timer's next tick.
    redrawSoon_ = new QTimer(main);
    redrawSoon_->setSingleShot(true);
    redrawSoon_->setInterval(0);
    QObject::connect(redrawSoon_, &QTimer::timeout, [] {
        Ui* u = Ui::instance();
        if (u && !progressIsDrawing()) u->redrawChanged();
    });
    for (auto& v : ui.views())
        if (v->widget) v->widget->installEventFilter(events);

    // A scene opened, saved or made new has no changes to lose.
    auto clean = [](void*) {
        if (Workspace* w = Workspace::current()) w->markUnmodified();
    };
    for (auto msg : {MSceneMessage::kAfterOpen, MSceneMessage::kAfterSave, MSceneMessage::kAfterNew})
        callbacks_.push_back(MSceneMessage::addCallback(msg, clean));
    // On a display, a person answers the dialogs.
    if (onRealDisplay())
        host.mel().dialogHook = [main](const std::string& title, const std::string& message,
                                       const std::vector<std::string>& buttons, const std::string& defaultButton,
                                       const std::string& dismiss) {
            QMessageBox box(QMessageBox::Question, QString::fromStdString(title), QString::fromStdString(message),
                            QMessageBox::NoButton, main);
            std::vector<std::pair<QAbstractButton*, std::string>> made;
            for (const std::string& b : buttons) {
                QPushButton* button = box.addButton(QString::fromStdString(b), QMessageBox::ActionRole);
                made.push_back({button, b});
                if (b == defaultButton) box.setDefaultButton(button);
                if (b == dismiss) box.setEscapeButton(button);
            }
            box.exec();
            for (auto& m : made)
                if (box.clickedButton() == m.first) return m.second;
            return dismiss;
        };
    // Warnings, errors and information lines show beside the command line whatever raised them: a
    // line typed, a key, a stroke, a deferred script, a button.
    sessionObject<OutputRoutes>(host).message = [this](JournalEntry::Kind kind, const std::string& text) {
        messageShown(kind, text);
    };
    markUnmodified();
    // The view's first picture is drawn at its place in the layout before the window shows, so
    // the window never stands black while the picture is made (a few seconds on a loaded machine
    // with a large mesh), and no drag can come before the scene is ready for it.
    if (!main->isVisible()) {
        if (QLayout* layout = main->layout()) layout->activate();
        for (auto& v : ui.views())
            if (v->widget) ui.resizeView(*v, v->widget->width(), v->widget->height());
        if (View* v = ui.activeView()) ui.refresh(*v);
        main->show();
        main->activateWindow();
        QApplication::setActiveWindow(main);
    }
    if (View* v = ui.activeView())
        if (v->widget) v->widget->setFocus();
}

bool Workspace::run(const std::string& text) {
    history_.push_back(text);
    recalled_ = 0;
    MelValue result;
    const long long start = viewtrace::now();
    // What the line shows after it ran: every error, warning and information line shown while it
    // ran (a failing command's, the host's reason for it, a plug-in's), else its result.
    running_ = true;
    runMessages_.clear();
    const MStatus st = host_.mel().execute(text, result, true);
    running_ = false;
    historyText_->appendPlainText(QString::fromStdString("MEL: " + text));
    std::vector<std::pair<int, std::string>> messages = std::move(runMessages_);
    runMessages_.clear();
    const bool anyError = std::any_of(messages.begin(), messages.end(),
                                      [](const auto& m) { return m.first == JournalEntry::kError; });
    if (!st && !anyError) messages.insert(messages.begin(), {JournalEntry::kError, "the command failed"});
    const bool anyWarning = std::any_of(messages.begin(), messages.end(),
                                        [](const auto& m) { return m.first == JournalEntry::kWarning; });
    if (!anyError && !anyWarning && st) messages.push_back({JournalEntry::kResult, shown(result)});
    showMessages(messages);
    ToolSheet::of(host_).refresh();
    if (Ui* ui = Ui::instance()) ui->redrawChanged();
    viewtrace::command(start, viewtrace::now(), text.c_str());
    return bool(st);
}

void Workspace::messageShown(int kind, std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (running_) {
        runMessages_.push_back({kind, text});
        return;
    }
    showMessages({{kind, text}});
}

void Workspace::showMessages(const std::vector<std::pair<int, std::string>>& messages) {
    // Errors first (what went wrong, and why, in the order they were said), then warnings, then
    // information (where a step wrote its file), as the terminal prints them.
    QStringList lines;
    bool anyError = false, anyWarning = false;
    for (int pass : {JournalEntry::kError, JournalEntry::kWarning, JournalEntry::kInfo, JournalEntry::kResult})
        for (const auto& m : messages) {
            if (m.first != pass) continue;
            anyError |= pass == JournalEntry::kError;
            anyWarning |= pass == JournalEntry::kWarning;
            const char* prefix = pass == JournalEntry::kError     ? "// Error: "
                                 : pass == JournalEntry::kWarning ? "// Warning: "
                                 : pass == JournalEntry::kInfo    ? ""
                                                                  : "// Result: ";
            if (pass == JournalEntry::kResult && m.second.empty()) continue;
            lines << QString::fromStdString(prefix + m.second);
        }
    const QString text = lines.join('\n');
    static_cast<MessageLabel*>(echo_)->display(text, anyError ? "#d04040" : anyWarning ? "#c08010" : QString());
    line_->setToolTip(echo_->toolTip());
    if (!text.isEmpty()) historyText_->appendPlainText(text);
}

void Workspace::recall(int step) {
    if (history_.empty()) return;
    recalled_ = std::max(-int(history_.size()), std::min(0, recalled_ + step));
    line_->setText(recalled_ == 0 ? QString() : QString::fromStdString(history_[history_.size() + recalled_]));
}

bool Workspace::modified() const { return host_.commands().edits() != cleanEdits_; }

void Workspace::markUnmodified() { cleanEdits_ = host_.commands().edits(); }

bool Workspace::save() {
    MelValue name;
    host_.mel().execute("file -q -sceneName", name, false);
    std::string target = name.asString();
    if (target.empty()) {
        if (onRealDisplay())
            target = QFileDialog::getSaveFileName(window(), "Save the scene", QString(),
                                                  "Reze scenes (*.rzb *.mb *.ma)")
                         .toStdString();
        if (target.empty()) {
            host_.display(JournalEntry::kError, "The scene has no name: save it with file -rename NAME; file -save.");
            return false;
        }
    }
    MelValue result;
    std::string quoted = "\"";
    for (char c : target) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return bool(host_.mel().execute("file -save " + quoted + "\"", result, false));
}

bool Workspace::mayClose() {
    if (!modified()) return true;
    MelValue answer;
    host_.mel().execute(
        "confirmDialog -title \"Save Changes\" -message \"The scene has changes. Save them before closing?\" "
        "-button \"Save\" -button \"Don't Save\" -button \"Cancel\" -defaultButton \"Save\" "
        "-cancelButton \"Cancel\" -dismissString \"Cancel\"",
        answer, false);
    const std::string chosen = answer.asString();
    if (chosen == "Save") return save();
    return chosen == "Don't Save";
}

}  // namespace reze
