// The MEL UI controls as records (batch and interactive) with Qt widgets in interactive sessions,
// and optionVar, the session's preference store.
#include "ui/UiControls.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include "core/Host.h"
#include "mel/Mel.h"
#include "ui/QtSession.h"

namespace reze {

namespace {

// One set of controls per host, keyed by the host's address. The unique_ptr keeps a UiControls at
// a fixed address while the map changes, which the widget handlers rely on, since they hold a
// plain pointer to it. The shutdown hook made in of() removes the entry.
std::map<Host*, std::unique_ptr<UiControls>>& sessions() {
    static std::map<Host*, std::unique_ptr<UiControls>> all;
    return all;
}

// Short flag names and the long names records keep them under.
const std::pair<const char*, const char*> kLongNames[] = {
    {"l", "label"},          {"v", "value"},          {"min", "minValue"},      {"max", "maxValue"},
    {"c", "command"},        {"cc", "changeCommand"}, {"dc", "dragCommand"},    {"en", "enable"},
    {"vis", "visible"},      {"w", "width"},          {"h", "height"},          {"p", "parent"},
    {"t", "title"},          {"a", "append"},         {"si", "selectItem"},     {"sii", "selectIndexedItem"},
    {"ams", "allowMultiSelection"}, {"nr", "numberOfRows"}, {"ni", "numberOfItems"}, {"ai", "allItems"},
    {"ra", "removeAll"},     {"f", "field"},          {"s", "step"},            {"pre", "precision"},
    {"v1", "value1"},        {"v2", "value2"},        {"v3", "value3"},         {"v4", "value4"},
    {"l1", "label1"},        {"l2", "label2"},        {"l3", "label3"},         {"l4", "label4"},
    {"ncb", "numberOfCheckBoxes"}, {"i", "image"},    {"i1", "image1"},         {"st", "style"},
    {"sl", "select"},        {"ann", "annotation"},   {"da", "deselectAll"},    {"ri", "removeItem"},
    {"rii", "removeIndexedItem"}, {"sc", "selectCommand"}, {"ca", "childArray"}, {"ill", "itemListLong"},
    {"onc", "onCommand"},    {"ofc", "offCommand"},   {"cc1", "changeCommand1"}, {"cc2", "changeCommand2"},
    {"cc3", "changeCommand3"}, {"cc4", "changeCommand4"}, {"fmn", "fieldMinValue"}, {"fmx", "fieldMaxValue"},
    {"ex", "exists"},        {"q", "query"},          {"e", "edit"},            {"nsi", "numberOfSelectedItems"},
    {"dai", "deleteAllItems"}};

// Flags that take no value, and flags that take more than one (create and edit modes).
const char* const kNoValue[] = {"query", "exists", "edit", "removeAll", "deselectAll", "allItems", "numberOfItems",
                                "childArray", "itemListLong", "numberOfSelectedItems", "deleteAllItems"};
// Short and long spellings both stand here because kLongNames does not translate these flags. The
// count decides where the next flag starts: "-cw3 60 80 20" must take three words, or 80 and 20
// would be read as the control's name.
const std::pair<const char*, int> kMultiValue[] = {
    {"columnWidth", 2},  {"cw", 2},  {"columnWidth2", 2}, {"cw2", 2}, {"columnWidth3", 3}, {"cw3", 3},
    {"columnWidth4", 4}, {"cw4", 4}, {"columnAlign", 2},  {"cal", 2}, {"columnAttach", 3}, {"cat", 3},
    {"attachForm", 3},   {"af", 3},  {"attachControl", 4}, {"ac", 4}, {"attachPosition", 4}, {"ap", 4},
    {"attachNone", 2},   {"an", 2},  {"labelArray2", 2},  {"la2", 2}, {"labelArray3", 3}, {"la3", 3},
    {"labelArray4", 4},  {"la4", 4}, {"valueArray2", 2},  {"va2", 2}, {"valueArray3", 3}, {"va3", 3},
    {"valueArray4", 4},  {"va4", 4}, {"columnOffset2", 2}, {"co2", 2}, {"columnOffset3", 3}, {"co3", 3},
    {"widthHeight", 2},  {"wh", 2},  {"topLeftCorner", 2}, {"tlc", 2}, {"backgroundColor", 3}, {"bgc", 3},
    {"columnAlign2", 2}, {"cl2", 2}, {"columnAlign3", 3}, {"cl3", 3}, {"rowAttach", 3}, {"rat", 3}};
// Flags whose values collect instead of replacing the last.
const char* const kCollect[] = {"append", "selectItem", "selectIndexedItem", "removeItem", "removeIndexedItem"};

// Records are keyed by the long name, so a value set with "-v" is found by a query with "-value".
// A flag without an entry passes through unchanged and is kept under the spelling it was given.
std::string longName(const std::string& flag) {
    for (const auto& p : kLongNames)
        if (flag == p.first) return p.second;
    return flag;
}

bool oneOf(const std::string& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

template <size_t N>
bool listed(const std::string& s, const char* const (&names)[N]) {
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

// In a query the flags take no values, so in "-q -value slider1" the last word is left to be the
// name. In the other modes a flag that no table lists takes one value.
int valueCount(const std::string& rawFlag, const std::string& flag, bool query) {
    if (listed(flag, kNoValue)) return 0;
    if (query) return 0;
    for (const auto& p : kMultiValue)
        if (rawFlag == p.first || flag == p.first) return p.second;
    return 1;
}

// Strings count as true by word, not by being non-empty: "off" and "True" are both false. Other
// types use their own truth.
bool truthOf(const MelValue& v) {
    if (v.type == MelValue::kString) return oneOf(v.s, {"true", "on", "yes", "1"});
    return v.truth();
}

// Control types that are built, filled and queried alike share a kind. A new type that fits one of
// them needs its name added in kindOf; a new kind needs its branches in makeWidget, syncWidget and
// answer as well.
enum class Kind { Window, Layout, Button, Check, CheckGrp, FloatSlider, IntSlider, Menu, MenuItem, List, Text, Other };

// A group and its plain form mostly share a kind and are told apart later by isGroup, but
// checkBoxGrp has its own because it keeps one value per box. Names not listed, "separator" among
// them, become Other.
Kind kindOf(const std::string& type) {
    if (type == "window") return Kind::Window;
    if (oneOf(type, {"columnLayout", "rowLayout", "rowColumnLayout", "formLayout", "frameLayout", "scrollLayout",
                     "tabLayout", "paneLayout", "gridLayout", "flowLayout", "menuBarLayout", "shelfLayout"}))
        return Kind::Layout;
    if (oneOf(type, {"button", "iconTextButton", "symbolButton", "toolButton", "shelfButton"})) return Kind::Button;
    if (type == "checkBox") return Kind::Check;
    if (type == "checkBoxGrp") return Kind::CheckGrp;
    if (oneOf(type, {"floatSlider", "floatSliderGrp", "floatField", "floatFieldGrp", "floatScrollBar"}))
        return Kind::FloatSlider;
    if (oneOf(type, {"intSlider", "intSliderGrp", "intField", "intFieldGrp", "intScrollBar"})) return Kind::IntSlider;
    if (oneOf(type, {"optionMenu", "optionMenuGrp"})) return Kind::Menu;
    if (type == "menuItem") return Kind::MenuItem;
    if (type == "textScrollList") return Kind::List;
    if (oneOf(type, {"text", "textField", "textFieldGrp"})) return Kind::Text;
    return Kind::Other;
}

// The length is tested first because size() - 3 would wrap around for a shorter name.
bool isGroup(const std::string& type) { return type.size() > 3 && type.compare(type.size() - 3, 3, "Grp") == 0; }

// The flags are a list of pairs and not a map, so that their order and repeats survive: two
// -append flags add two items, and -removeAll acts where it stands.
struct Words {
    bool query = false, edit = false, exists = false;
    std::string name;
    std::vector<std::pair<std::string, std::vector<MelValue>>> flags;
};

// Splits the words of a command into its mode, its name and its flags with their values. On false
// the error has already been reported through mel, and out may be partly filled.
bool parseWords(Mel& mel, const std::string& cmd, const std::vector<MelValue>& in, Words& out) {
    // The query flag is looked for ahead of the main loop because it changes how many values the
    // other flags take, and it may stand after them.
    for (const MelValue& v : in)
        if (v.type == MelValue::kString && oneOf(v.s, {"-q", "-query"})) out.query = true;
    for (size_t i = 0; i < in.size(); ++i) {
        const MelValue& v = in[i];
        // The character after the dash must be a letter, so a string such as "-5" is a plain word
        // and not a flag.
        const bool flag = v.type == MelValue::kString && v.s.size() > 1 && v.s[0] == '-' &&
                          std::isalpha((unsigned char)v.s[1]);
        if (!flag) {
            // The last bare word is kept as the name.
            out.name = v.asString();
            continue;
        }
        const std::string raw = v.s.substr(1), name = longName(raw);
        if (name == "query") continue;
        if (name == "edit") {
            out.edit = true;
            continue;
        }
        if (name == "exists") {
            out.exists = true;
            continue;
        }
        const int n = valueCount(raw, name, out.query);
        std::vector<MelValue> values;
        for (int k = 0; k < n; ++k) {
            if (i + 1 >= in.size()) {
                mel.fail(cmd + ": Flag '" + v.s + "' must be passed a value.");
                return false;
            }
            // The next word is taken whatever it looks like, so a value may itself begin with a
            // dash: "-minValue -5" works, while "-label -width" makes "-width" the label.
            values.push_back(in[++i]);
        }
        out.flags.push_back({name, values});
    }
    return true;
}

// Null covers both a flag that was not set and one stored without values. The pointer goes into
// the record, so it must not be used after that flag is stored again or the control is deleted.
const MelValue* first(const UiControl& c, const std::string& flag) {
    auto it = c.flags.find(flag);
    return it == c.flags.end() || it->second.empty() ? nullptr : &it->second[0];
}

// def stands in for an unset flag alone; a stored value is converted with asFloat, even when it is
// text.
double number(const UiControl& c, const std::string& flag, double def) {
    const MelValue* v = first(c, flag);
    return v ? v->asFloat() : def;
}

}  // namespace

// The first call for a host creates its controls and hooks their removal to the host's shutdown;
// later calls find the same object.
UiControls& UiControls::of(Host& host) {
    auto& all = sessions();
    auto it = all.find(&host);
    if (it == all.end()) {
        it = all.emplace(&host, std::make_unique<UiControls>()).first;
        it->second->m_host = &host;
        Host* h = &host;
        // The hook captures the host's address and looks the entry up again, so it does nothing if
        // the entry is already gone.
        host.shutdownHooks.push_back([h] {
            auto& s = sessions();
            auto found = s.find(h);
            if (found == s.end()) return;
            // Widgets of parentless records are deleted here; Qt deletes the widgets inside them
            // along with them. This has to precede the erase, which destroys the records that hold
            // the widget pointers.
            for (auto& c : found->second->controls)
                if (c.second.widget && c.second.parent.empty()) delete c.second.widget.data();
            s.erase(found);
        });
    }
    return *it->second;
}

UiControl* UiControls::find(const std::string& name) {
    auto it = controls.find(name);
    return it == controls.end() ? nullptr : &it->second;
}

// Null means either an unknown name or a record without a widget, as in a batch session.
QWidget* UiControls::widget(const std::string& name) {
    UiControl* c = find(name);
    return c ? c->widget.data() : nullptr;
}

// Runs the MEL text stored under a flag such as "changeCommand". False means no such control, no
// text, or a command that failed. The record is not touched after the command has run, because
// that command may delete the control.
bool UiControls::runCallback(const std::string& name, const std::string& flag) {
    UiControl* c = find(name);
    if (!c) return false;
    const MelValue* v = first(*c, flag);
    if (!v || v->asString().empty()) return false;
    MelValue r;
    return bool(m_host->mel().execute(v->asString(), r, true));
}

namespace {

// ---------------------------------------------------------------------------- Qt widgets

QBoxLayout* boxOf(QWidget* w) { return w ? qobject_cast<QBoxLayout*>(w->layout()) : nullptr; }

// Copies the record into its widget, in that direction alone. It does nothing without a widget, so
// callers need not ask whether the session is interactive.
void syncWidget(UiControl& c) {
    QWidget* w = c.widget.data();
    if (!w) return;
    // Filling a widget must not look like a user's change: without the blocker, setting a value
    // would run the control's changeCommand. Blocking a widget does not block its children, hence
    // the further blockers below.
    const QSignalBlocker block(w);
    const Kind k = kindOf(c.type);
    if (const MelValue* en = first(c, "enable")) w->setEnabled(truthOf(*en));
    if (k == Kind::Check) {
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            if (const MelValue* l = first(c, "label")) box->setText(QString::fromStdString(l->asString()));
            box->setChecked(first(c, "value") && truthOf(*first(c, "value")));
        }
    } else if (k == Kind::CheckGrp) {
        // The boxes come back in the order makeWidget created them, so boxes[0] shows value1,
        // boxes[1] shows value2 and so on. A box without a stored value is unchecked.
        const auto boxes = w->findChildren<QCheckBox*>();
        for (int i = 0; i < boxes.size(); ++i) {
            const QSignalBlocker b(boxes[i]);
            const MelValue* v = first(c, "value" + std::to_string(i + 1));
            boxes[i]->setChecked(v && truthOf(*v));
        }
    } else if (k == Kind::FloatSlider || k == Kind::IntSlider) {
        // QSlider holds integers, so a float is kept in thousandths: 0.25 becomes position 250.
        // The valueChanged handler in makeWidget divides by the same 1000, and the two must agree.
        const double scale = k == Kind::FloatSlider ? 1000.0 : 1.0;
        // Without a value the control stands at its minimum, or at 0 without that either. answer()
        // gives scripts the same defaults, as it does for the range below.
        const double value = number(c, "value", number(c, "minValue", 0.0));
        // To the nearest step: a single-precision 0.32 shows as 0.32, not 0.319.
        auto step = [scale](double v) { return int(std::lround(v * scale)); };
        const double low = number(c, "minValue", 0), high = number(c, "maxValue", k == Kind::FloatSlider ? 1 : 10);
        for (QSlider* s : w->findChildren<QSlider*>()) {
            const QSignalBlocker b(s);
            s->setRange(step(low), step(high));
            // The range is set before the value because the slider clamps to the range it has at
            // that moment. An unset step, or a float step that rounds to 0, becomes 1, the
            // smallest move the slider can make.
            s->setSingleStep(std::max(1, step(number(c, "step", 0))));
            s->setValue(step(value));
        }
        // findChildren does not return the widget itself, so a slider that is not in a group is
        // handled here. The blocker at the top covers it.
        if (auto* s = qobject_cast<QSlider*>(w)) {
            s->setRange(step(low), step(high));
            s->setValue(step(value));
        }
        // The field takes values past the slider's ends, up to its own.
        for (QDoubleSpinBox* f : w->findChildren<QDoubleSpinBox*>()) {
            // Decimals and range are set before the value, since the spin box rounds and clamps to
            // them when the value arrives.
            const QSignalBlocker b(f);
            f->setDecimals(int(number(c, "precision", 3)));
            f->setRange(number(c, "fieldMinValue", low), number(c, "fieldMaxValue", high));
            if (first(c, "step")) f->setSingleStep(number(c, "step", 0.1));
            f->setValue(value);
        }
        for (QSpinBox* f : w->findChildren<QSpinBox*>()) {
            const QSignalBlocker b(f);
            // Bounds and value are cut to whole numbers, so 2.7 shows as 2. Without field bounds
            // the slider's range applies.
            f->setRange(int(number(c, "fieldMinValue", low)), int(number(c, "fieldMaxValue", high)));
            if (first(c, "step")) f->setSingleStep(std::max(1, int(number(c, "step", 1))));
            f->setValue(int(value));
        }
    } else if (k == Kind::Menu) {
        // A plain optionMenu is the combo box itself; an optionMenuGrp is a row that holds one.
        QComboBox* box = qobject_cast<QComboBox*>(w);
        if (!box) box = w->findChild<QComboBox*>();
        if (box) {
            const QSignalBlocker b(box);
            // The entries are rebuilt from the record each time. The blocker keeps the passing
            // index changes from overwriting c.selected and running changeCommand.
            box->clear();
            for (const std::string& item : c.items) box->addItem(QString::fromStdString(item));
            // Records count items from 1 and Qt from 0: selected 2 becomes index 1, and a stored 0
            // becomes -1, which shows no item.
            if (!c.selected.empty()) box->setCurrentIndex(c.selected[0] - 1);
        }
    } else if (k == Kind::List) {
        if (auto* list = qobject_cast<QListWidget*>(w)) {
            list->clear();
            for (const std::string& item : c.items) list->addItem(QString::fromStdString(item));
            // Stored indexes may lie outside the list, because -selectIndexedItem does not check
            // them; those are skipped.
            for (int i : c.selected)
                if (i >= 1 && i <= list->count()) list->item(i - 1)->setSelected(true);
        }
    } else if (k == Kind::Text || k == Kind::Button) {
        const MelValue* l = first(c, "label");
        if (auto* label = qobject_cast<QLabel*>(w)) label->setText(l ? QString::fromStdString(l->asString()) : QString());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(l ? QString::fromStdString(l->asString()) : QString());
    }
}

// Creates the widget for a record, connects its signals and puts it into the parent's layout. The
// record's flags must be applied first, since the number of boxes, the labels and the presence of
// a field are read here. A null parent gives a widget of its own.
QWidget* makeWidget(UiControls& ui, UiControl& c, QWidget* parent) {
    const Kind k = kindOf(c.type);
    const std::string name = c.name;
    // The handlers below keep the owner and the name, not a reference to the record, and look the
    // record up on each signal: a script may have deleted it in the meantime.
    UiControls* owner = &ui;
    auto set = [owner, name](const std::string& flag, MelValue v) {
        if (UiControl* ctl = owner->find(name)) ctl->flags[flag] = {v};
    };
    QWidget* w = nullptr;
    switch (k) {
    case Kind::Window:
    case Kind::Layout: {
        // Creating a layout with w as its parent installs it on w, where boxOf finds it when
        // children are added. A rowLayout lines its children up sideways; the other layouts, and
        // windows, stack them.
        w = c.type == "frameLayout" ? new QGroupBox(parent) : new QWidget(parent);
        if (c.type == "rowLayout")
            new QHBoxLayout(w);
        else
            new QVBoxLayout(w);
        break;
    }
    case Kind::Button: {
        QAbstractButton* b = c.type == "button" ? static_cast<QAbstractButton*>(new QPushButton(parent))
                                                : static_cast<QAbstractButton*>(new QToolButton(parent));
        QObject::connect(b, &QAbstractButton::clicked, [owner, name] { owner->runCallback(name, "command"); });
        w = b;
        break;
    }
    case Kind::Check: {
        auto* b = new QCheckBox(parent);
        // The new value is stored before the commands run, so a script that queries the box sees
        // what the user set. changeCommand runs first, then the command for on or off.
        QObject::connect(b, &QCheckBox::toggled, [owner, name, set](bool on) {
            set("value", MelValue::ofInt(on));
            owner->runCallback(name, "changeCommand");
            owner->runCallback(name, on ? "onCommand" : "offCommand");
        });
        w = b;
        break;
    }
    case Kind::CheckGrp: {
        w = new QWidget(parent);
        auto* row = new QHBoxLayout(w);
        // A group has at least one box. The number is fixed when the widget is built; a later edit
        // of the flag adds no boxes to it.
        const int n = std::max(1, int(number(c, "numberOfCheckBoxes", 1)));
        for (int i = 1; i <= n; ++i) {
            auto* b = new QCheckBox(w);
            if (const MelValue* l = first(c, "label" + std::to_string(i))) b->setText(QString::fromStdString(l->asString()));
            row->addWidget(b);
            // The box's own command runs before the group's: toggling the second box stores
            // value2, then runs changeCommand2 and then changeCommand.
            QObject::connect(b, &QCheckBox::toggled, [owner, name, set, i](bool on) {
                set("value" + std::to_string(i), MelValue::ofInt(on));
                owner->runCallback(name, "changeCommand" + std::to_string(i));
                owner->runCallback(name, "changeCommand");
            });
        }
        break;
    }
    case Kind::FloatSlider:
    case Kind::IntSlider: {
        const bool isFloat = k == Kind::FloatSlider;
        auto* slider = new QSlider(Qt::Horizontal);
        // Position 250 of a float slider is stored as 0.25. While the handle is held down each
        // move runs dragCommand; a change made in another way, such as with the keyboard, runs
        // changeCommand at once.
        QObject::connect(slider, &QSlider::valueChanged, [owner, name, set, isFloat, slider](int v) {
            set("value", isFloat ? MelValue::ofFloat(v / 1000.0) : MelValue::ofInt(v));
            owner->runCallback(name, slider->isSliderDown() ? "dragCommand" : "changeCommand");
        });
        // Moves made with the handle held ran dragCommand alone, so the release runs changeCommand
        // for the final value.
        QObject::connect(slider, &QSlider::sliderReleased, [owner, name] { owner->runCallback(name, "changeCommand"); });
        if (isGroup(c.type)) {
            w = new QWidget(parent);
            auto* row = new QHBoxLayout(w);
            if (const MelValue* l = first(c, "label")) row->addWidget(new QLabel(QString::fromStdString(l->asString()), w));
            // With -field the value can also be typed, within the field's range.
            if (first(c, "field") && truthOf(*first(c, "field"))) {
                QAbstractSpinBox* field = nullptr;
                // The typed value goes into the record, and syncWidget then moves the slider with
                // signals blocked, so changeCommand runs once. With a slider maximum of 1 and a
                // field maximum of 5, typing 3 puts the slider at its end while the record keeps
                // 3.
                auto typed = [owner, name, set, isFloat](double v) {
                    set("value", isFloat ? MelValue::ofFloat(v) : MelValue::ofInt((long long)v));
                    if (UiControl* ctl = owner->find(name)) syncWidget(*ctl);
                    owner->runCallback(name, "changeCommand");
                };
                if (isFloat) {
                    auto* f = new QDoubleSpinBox(w);
                    // Without keyboard tracking the field reports a number when the entry is
                    // finished. Typing 12 would otherwise run the command for 1 and again for 12.
                    f->setKeyboardTracking(false);
                    QObject::connect(f, QOverload<double>::of(&QDoubleSpinBox::valueChanged), typed);
                    field = f;
                } else {
                    auto* f = new QSpinBox(w);
                    f->setKeyboardTracking(false);
                    QObject::connect(f, QOverload<int>::of(&QSpinBox::valueChanged), [typed](int v) { typed(v); });
                    field = f;
                }
                row->addWidget(field);
            }
            row->addWidget(slider);
            // A slider move shows in the field too.
            QObject::connect(slider, &QSlider::valueChanged, [owner, name] {
                // Qt calls handlers in the order they were connected, so the first valueChanged
                // handler has already stored the new value when this one copies it to the field.
                if (UiControl* ctl = owner->find(name)) syncWidget(*ctl);
            });
        } else {
            // In a group the row's layout gives the slider its parent; a slider on its own gets it
            // here.
            slider->setParent(parent);
            w = slider;
        }
        break;
    }
    case Kind::Menu: {
        auto* box = new QComboBox;
        // A long item (a level's name with its counts) widens the list that drops down, not the
        // panel the menu stands in.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(14);
        // The index is stored counting from 1, so picking the first entry gives {1}. It is stored
        // before changeCommand runs, so a query in that command sees the new choice.
        QObject::connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), [owner, name](int i) {
            if (UiControl* ctl = owner->find(name)) ctl->selected = {i + 1};
            owner->runCallback(name, "changeCommand");
        });
        if (isGroup(c.type)) {
            w = new QWidget(parent);
            auto* row = new QHBoxLayout(w);
            if (const MelValue* l = first(c, "label")) row->addWidget(new QLabel(QString::fromStdString(l->asString()), w));
            row->addWidget(box);
        } else {
            box->setParent(parent);
            w = box;
        }
        break;
    }
    case Kind::List: {
        auto* list = new QListWidget(parent);
        list->setSelectionMode(first(c, "allowMultiSelection") && truthOf(*first(c, "allowMultiSelection"))
                                   ? QAbstractItemView::MultiSelection
                                   : QAbstractItemView::SingleSelection);
        // The selection is read afresh from the rows, so after a user's change the stored indexes
        // are in row order, whatever order the rows were picked in.
        QObject::connect(list, &QListWidget::itemSelectionChanged, [owner, name, list] {
            if (UiControl* ctl = owner->find(name)) {
                ctl->selected.clear();
                for (int i = 0; i < list->count(); ++i)
                    if (list->item(i)->isSelected()) ctl->selected.push_back(i + 1);
            }
            owner->runCallback(name, "selectCommand");
        });
        w = list;
        break;
    }
    case Kind::Text:
        w = new QLabel(parent);
        break;
    case Kind::MenuItem:
        // A menu item has no widget of its own: its text is an entry in its menu's items, which
        // syncWidget shows in the combo box.
        return nullptr;
    case Kind::Other:
        if (c.type == "separator") {
            auto* line = new QFrame(parent);
            line->setFrameShape(QFrame::HLine);
            w = line;
        } else {
            w = new QWidget(parent);
        }
        break;
    }
    w->setObjectName(QString::fromStdString(c.name));
    // A control's annotation is what the pointer held over it tells.
    if (const MelValue* a = first(c, "annotation")) w->setToolTip(QString::fromStdString(a->asString()));
    // Without a parent, or with one that has no box layout, the widget is not added to a layout.
    if (QBoxLayout* box = boxOf(parent)) box->addWidget(w);
    return w;
}

// --------------------------------------------------------------------------- the commands

void deleteControl(UiControls& ui, const std::string& name) {
    UiControl* c = ui.find(name);
    if (!c) return;
    // The children's names are copied before anything is deleted, because each deletion erases
    // from the controls being walked here. Children go before their parent.
    std::vector<std::string> children;
    for (auto& other : ui.controls)
        if (other.second.parent == name) children.push_back(other.first);
    for (const std::string& child : children) deleteControl(ui, child);
    c = ui.find(name);
    // Removing an item also removes its text from the menu, using the same label-or-name rule with
    // which control() added it. The menu then falls back to its first entry, or to no selection
    // when it is empty.
    if (c->type == "menuItem") {
        if (UiControl* menu = ui.find(c->parent)) {
            const MelValue* l = first(*c, "label");
            auto at = std::find(menu->items.begin(), menu->items.end(), l ? l->asString() : c->name);
            if (at != menu->items.end()) menu->items.erase(at);
            menu->selected.clear();
            if (!menu->items.empty()) menu->selected = {1};
            syncWidget(*menu);
        }
    }
    // The widget is deleted later, from the event loop, because this may run inside its own
    // signal: a button's command can delete the window the button is in.
    if (c->widget) c->widget->deleteLater();
    // The current parent moves outwards so that it does not name a deleted control. When a window
    // is deleted while its column is current, deleting the column makes the window current, and
    // deleting the window then leaves none.
    if (ui.m_parent == name) ui.m_parent = c->parent;
    if (ui.m_menuParent == name) ui.m_menuParent.clear();
    ui.controls.erase(name);
}

// Counts from 1, so that 0 can mean "not found" and the result can serve as a condition. Of equal
// items the first is found.
int indexOf(const UiControl& c, const std::string& item) {
    for (size_t i = 0; i < c.items.size(); ++i)
        if (c.items[i] == item) return int(i) + 1;
    return 0;
}

// Changes the record alone; the caller runs syncWidget afterwards. Flags take effect in the order
// given: "-removeAll -append a" leaves one item, while "-append a -removeAll" leaves none. Item
// and selection flags go to items and selected, not into the flag map.
void applyFlags(UiControls& ui, UiControl& c, const Words& w) {
    for (const auto& f : w.flags) {
        const std::string& flag = f.first;
        const std::vector<MelValue>& values = f.second;
        if (flag == "append") {
            for (const MelValue& v : values) c.items.push_back(v.asString());
        } else if (flag == "removeAll" || flag == "deleteAllItems") {
            c.items.clear();
            c.selected.clear();
        } else if (flag == "deselectAll") {
            c.selected.clear();
        } else if (flag == "selectItem" && kindOf(c.type) == Kind::List) {
            // An unknown item leaves the selection as it was. allowMultiSelection is read from the
            // record at this moment, so when both are given in one command it must stand before
            // the items it is to affect.
            if (int i = indexOf(c, values[0].asString())) {
                if (!(first(c, "allowMultiSelection") && truthOf(*first(c, "allowMultiSelection")))) c.selected.clear();
                c.selected.push_back(i);
            }
        } else if (flag == "selectIndexedItem") {
            if (!(first(c, "allowMultiSelection") && truthOf(*first(c, "allowMultiSelection")))) c.selected.clear();
            // The index is stored unchecked; syncWidget and the selectItem query pass over one
            // that names no item of a list.
            c.selected.push_back(int(values[0].asInt()));
        } else if (flag == "removeItem") {
            // The selection is dropped whether or not the item was found, since the indexes after
            // a removed item no longer name the same items.
            if (int i = indexOf(c, values[0].asString())) c.items.erase(c.items.begin() + (i - 1));
            c.selected.clear();
        } else if (flag == "removeIndexedItem") {
            const long long i = values[0].asInt();
            // Positions count from 1: with items a, b and c, 2 removes b. A position outside the
            // list removes nothing but still clears the selection.
            if (i >= 1 && i <= (long long)c.items.size()) c.items.erase(c.items.begin() + (i - 1));
            c.selected.clear();
        } else if (flag == "value" && kindOf(c.type) == Kind::Menu) {
            // A menu's value is the text of an item, kept as its index. Text that matches no item
            // leaves the current choice.
            if (int i = indexOf(c, values[0].asString())) c.selected = {i};
        } else if (flag == "select" && kindOf(c.type) == Kind::Menu) {
            c.selected = {int(values[0].asInt())};
        } else if (flag != "parent" || values.empty() || true) {
            c.flags[flag] = values;
        }
    }
    // Values stay within the range the user could set them in: the field's where there is one,
    // else the slider's.
    const Kind k = kindOf(c.type);
    // The limit is applied after all the flags, so "-value 20 -maxValue 10" gives 10 in either
    // order. An edit that changes just the range also pulls the stored value into it.
    if ((k == Kind::FloatSlider || k == Kind::IntSlider) && first(c, "value")) {
        double v = first(c, "value")->asFloat();
        const bool field = first(c, "field") && truthOf(*first(c, "field"));
        // With a field shown, its bounds replace the slider's: for maxValue 10 and fieldMaxValue
        // 100, a value of 50 stays 50 with -field on and becomes 10 without it. A missing field
        // bound falls back to the slider's.
        const std::string most = field && first(c, "fieldMaxValue") ? "fieldMaxValue" : "maxValue";
        const std::string least = field && first(c, "fieldMinValue") ? "fieldMinValue" : "minValue";
        // A bound that was not set does not limit the record. The minimum is applied last, so it
        // wins if the two cross.
        if (first(c, most)) v = std::min(v, number(c, most, v));
        if (first(c, least)) v = std::max(v, number(c, least, v));
        // The value is stored back as a number even if it came as text; for an integer control 3.9
        // becomes 3.
        c.flags["value"] = {k == Kind::IntSlider ? MelValue::ofInt((long long)v) : MelValue::ofFloat(v)};
    }
    (void)ui;
}

// Answers one query flag from the record, without asking the widget, so batch and interactive
// sessions take the same path. Answers held in items and selected come first, because applyFlags
// does not put those into the flag map.
MelValue answer(UiControls& ui, UiControl& c, const std::string& flag) {
    const Kind k = kindOf(c.type);
    if (flag == "numberOfItems") return MelValue::ofInt((long long)c.items.size());
    if (flag == "allItems" || flag == "itemListLong") {
        // allItems gives the texts shown, while itemListLong gives the names of the menuItem
        // controls. Items added with -append have no control and appear in the first alone.
        if (flag == "itemListLong") {
            std::vector<std::string> names;
            for (auto& other : ui.controls)
                if (other.second.parent == c.name && other.second.type == "menuItem") names.push_back(other.first);
            return MelValue::ofStrings(names);
        }
        return MelValue::ofStrings(c.items);
    }
    if (flag == "numberOfSelectedItems") return MelValue::ofInt((long long)c.selected.size());
    if (flag == "selectItem") {
        std::vector<std::string> out;
        for (int i : c.selected)
            if (i >= 1 && i <= (int)c.items.size()) out.push_back(c.items[i - 1]);
        return MelValue::ofStrings(out);
    }
    if (flag == "selectIndexedItem") {
        // The indexes are returned as stored, including one that names no item; selectItem above
        // leaves such an index out.
        MelValue v;
        v.type = MelValue::kIntArray;
        for (int i : c.selected) v.ia.push_back(i);
        return v;
    }
    if (flag == "childArray") {
        std::vector<std::string> names;
        for (auto& other : ui.controls)
            if (other.second.parent == c.name) names.push_back(other.first);
        return MelValue::ofStrings(names);
    }
    // This has to precede the general lookup, since a menu's choice is in selected. For items "a"
    // and "b" with 2 selected, -select gives 2 and -value gives "b".
    if (k == Kind::Menu && (flag == "value" || flag == "select")) {
        // A menu that has items but no stored choice answers as if the first were chosen; an empty
        // one gives 0, and empty text for -value.
        const int i = c.selected.empty() ? (c.items.empty() ? 0 : 1) : c.selected[0];
        if (flag == "select") return MelValue::ofInt(i);
        return MelValue::ofString(i >= 1 && i <= (int)c.items.size() ? c.items[i - 1] : "");
    }
    const MelValue* v = first(c, flag);
    // The five-character prefix takes in value1 to value4 of a check box group as well as plain
    // value.
    const bool numeric = flag.compare(0, 5, "value") == 0 || flag == "minValue" || flag == "maxValue" ||
                         flag == "enable" || flag == "visible" || flag == "width" || flag == "height";
    // A float control answers with a float even when nothing was set or an integer was stored. The
    // defaults, a range of 0 to 1 and a value at the minimum, match what syncWidget shows.
    if (k == Kind::FloatSlider && (flag == "value" || flag == "minValue" || flag == "maxValue"))
        return MelValue::ofFloat(v ? v->asFloat() : (flag == "maxValue" ? 1.0 : flag == "value" ? number(c, "minValue", 0) : 0.0));
    if (numeric) {
        if (!v) {
            // A control is enabled and visible until told otherwise; the remaining numeric flags
            // default to 0, apart from the integer slider's cases below.
            const bool onByDefault = flag == "enable" || flag == "visible";
            if (k == Kind::IntSlider && flag == "value") return MelValue::ofInt((long long)number(c, "minValue", 0));
            if (k == Kind::IntSlider && flag == "maxValue") return MelValue::ofInt(10);
            return MelValue::ofInt(onByDefault ? 1 : 0);
        }
        // A value kept as a word is answered as a number, so a box set with "-value on" gives 1.
        if (v->type == MelValue::kString) return MelValue::ofInt(truthOf(*v));
        // Floats keep their fraction except on integer controls, where the answer is a whole
        // number.
        if (v->type == MelValue::kFloat && k != Kind::IntSlider) return *v;
        return MelValue::ofInt(v->asInt());
    }
    // What is left is answered as text, with an empty string for a flag that was not set.
    return v ? MelValue::ofString(v->asString()) : MelValue::ofString("");
}

// Serves every control command; type is the command's own name. The modes are tried in a fixed
// order, existence, query, edit and then creation, so -query wins when -edit is given too.
MStatus control(Mel& mel, const std::string& type, const std::vector<MelValue>& args, MelValue& r) {
    UiControls& ui = UiControls::of(mel.host());
    Words w;
    if (!parseWords(mel, type, args, w)) return MStatus::kFailure;
    if (w.exists) {
        r = MelValue::ofInt(ui.find(w.name) != nullptr);
        return MStatus::kSuccess;
    }
    if (w.query || w.edit) {
        UiControl* c = ui.find(w.name);
        if (!c) return mel.fail(type + ": Object '" + w.name + "' not found.");
        if (w.query) {
            // One query gives one answer, that of the first flag. Without a flag the answer is the
            // control's name.
            r = w.flags.empty() ? MelValue::ofString(c->name) : answer(ui, *c, w.flags[0].first);
            return MStatus::kSuccess;
        }
        applyFlags(ui, *c, w);
        syncWidget(*c);
        r = MelValue::ofString(c->name);
        return MStatus::kSuccess;
    }
    // Creation.
    const Kind k = kindOf(type);
    std::string name = w.name;
    // The counter is shared by all types and does not go back, so a button and then a text without
    // names become button1 and text2. Numbers whose name is already taken are skipped.
    if (name.empty())
        do name = type + std::to_string(++ui.m_counter);
        while (ui.find(name));
    if (ui.find(name)) return mel.fail(type + ": Object's name '" + name + "' is not unique.");
    // A window has no parent, a menu item goes to the menu made last, and other controls go to the
    // current layout. An explicit -parent, read next, overrides this for each of them.
    std::string parent = k == Kind::Window ? "" : (k == Kind::MenuItem ? ui.m_menuParent : ui.m_parent);
    for (const auto& f : w.flags)
        if (f.first == "parent" && !f.second.empty()) parent = f.second[0].asString();
    if (k != Kind::Window && k != Kind::MenuItem && parent.empty())
        return mel.fail(type + ": Controls must have a layout. No layout found in window.");
    // The type has to be in place before applyFlags, which chooses how to read some flags by the
    // control's kind.
    UiControl& c = ui.controls[name];
    c.type = type;
    c.name = name;
    c.parent = parent;
    applyFlags(ui, c, w);
    // A combo box shows its first entry by default, so the record names it as chosen too.
    if (k == Kind::Menu && !c.items.empty() && c.selected.empty()) c.selected = {1};
    if (k == Kind::MenuItem) {
        // The item's text joins the menu's entries, and the first item to arrive becomes the
        // choice. syncWidget then rebuilds the combo box. If the parent has no record, the item is
        // kept as a record alone.
        if (UiControl* menu = ui.find(parent)) {
            const MelValue* l = first(c, "label");
            menu->items.push_back(l ? l->asString() : name);
            if (menu->selected.empty()) menu->selected = {1};
            syncWidget(*menu);
        }
    }
    // Qt is started for interactive sessions alone; in batch the record is all there is. The flags
    // were applied above, before makeWidget reads them.
    if (ui.m_host->interactive && ensureQtApplication()) {
        UiControl* p = ui.find(parent);
        // If the parent has no record or no widget, the new widget gets no parent and stands as a
        // window of its own.
        if (k != Kind::MenuItem) c.widget = makeWidget(ui, c, p ? p->widget.data() : nullptr);
        syncWidget(c);
    }
    // A new window or layout becomes the current parent, which is how the controls that follow
    // find their place without -parent. Menus do the same for their items.
    if (k == Kind::Window || k == Kind::Layout) ui.m_parent = name;
    if (k == Kind::Menu) ui.m_menuParent = name;
    r = MelValue::ofString(name);
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------- optionVar

MStatus optionVar(Mel& mel, std::map<std::string, MelValue>& vars, const std::vector<MelValue>& a, MelValue& r) {
    bool query = false, exists = false;
    for (const MelValue& v : a)
        if (v.type == MelValue::kString && oneOf(v.s, {"-q", "-query"})) query = true;
    // Flags are carried out from left to right as they are read, so those before a faulty one have
    // already taken effect. When several flags give an answer, the last one is returned.
    for (size_t i = 0; i < a.size(); ++i) {
        // An argument that is not a string leaves f empty, matches no flag and ends in the error
        // at the bottom.
        const std::string f = a[i].type == MelValue::kString ? a[i].s : std::string();
        // Checks that n more words follow the flag at i, and reports the error itself. With two
        // words, i at 0 and n of 1, the test is 1 < 2 and passes.
        auto need = [&](size_t n) -> bool {
            if (i + n < a.size()) return true;
            mel.fail("optionVar: Flag '" + f + "' must be passed a value.");
            return false;
        };
        if (oneOf(f, {"-q", "-query"})) {
            if (!need(1)) return MStatus::kFailure;
            auto it = vars.find(a[++i].asString());
            // A variable that does not exist answers the integer 0, whatever type the script
            // expects; -exists tells the two cases apart.
            r = it == vars.end() ? MelValue::ofInt(0) : it->second;
        } else if (oneOf(f, {"-ex", "-exists"})) {
            if (!need(1)) return MStatus::kFailure;
            exists = true;
            r = MelValue::ofInt(vars.count(a[++i].asString()) != 0);
        } else if (oneOf(f, {"-rm", "-remove"})) {
            if (!need(1)) return MStatus::kFailure;
            vars.erase(a[++i].asString());
        } else if (oneOf(f, {"-ca", "-clearArray"})) {
            if (!need(1)) return MStatus::kFailure;
            // The variable is created if it is new. An existing value of another type is replaced
            // by an empty string array.
            MelValue& v = vars[a[++i].asString()];
            v = MelValue();
            v.type = MelValue::kStringArray;
        } else if (oneOf(f, {"-iv", "-intValue", "-fv", "-floatValue", "-sv", "-stringValue"})) {
            if (!need(2)) return MStatus::kFailure;
            const std::string name = a[i + 1].asString();
            const MelValue& v = a[i + 2];
            i += 2;
            if (f == "-iv" || f == "-intValue") vars[name] = MelValue::ofInt(v.type == MelValue::kString ? truthOf(v) || v.asInt() : v.asInt());
            else if (f == "-fv" || f == "-floatValue") vars[name] = MelValue::ofFloat(v.asFloat());
            else vars[name] = MelValue::ofString(v.asString());
        } else if (oneOf(f, {"-sva", "-stringValueAppend", "-iva", "-intValueAppend", "-fva", "-floatValueAppend"})) {
            if (!need(2)) return MStatus::kFailure;
            const std::string name = a[i + 1].asString();
            const MelValue v = a[i + 2];
            i += 2;
            MelValue& arr = vars[name];
            if (f == "-sva" || f == "-stringValueAppend") {
                // Appending to a variable of another type starts a new array and drops the old
                // value: after "-sv n a", "-sva n b" leaves just b. The integer and float forms
                // below do the same.
                if (arr.type != MelValue::kStringArray) arr = MelValue::ofStrings({});
                arr.sa.push_back(v.asString());
            } else if (f == "-iva" || f == "-intValueAppend") {
                if (arr.type != MelValue::kIntArray) arr = MelValue(), arr.type = MelValue::kIntArray;
                arr.ia.push_back(v.asInt());
            } else {
                if (arr.type != MelValue::kFloatArray) arr = MelValue(), arr.type = MelValue::kFloatArray;
                arr.fa.push_back(v.asFloat());
            }
        } else if (oneOf(f, {"-l", "-list"})) {
            // The names come out in alphabetical order, the order of the map.
            std::vector<std::string> names;
            for (auto& v : vars) names.push_back(v.first);
            r = MelValue::ofStrings(names);
        } else {
            return mel.fail("optionVar: Invalid flag '" + a[i].asString() + "'");
        }
    }
    (void)query;
    (void)exists;
    return MStatus::kSuccess;
}

// The types that become MEL commands. A type added here should also be listed in kindOf, or its
// record is kept but its widget is a plain empty one.
const char* const kControlCommands[] = {
    "window", "columnLayout", "rowLayout", "rowColumnLayout", "formLayout", "frameLayout", "scrollLayout", "tabLayout",
    "paneLayout", "gridLayout", "flowLayout", "button", "iconTextButton", "symbolButton", "text", "textField",
    "textFieldGrp", "intField", "floatField", "intFieldGrp", "floatFieldGrp", "checkBox", "checkBoxGrp",
    "floatSlider", "floatSliderGrp", "intSlider", "intSliderGrp", "optionMenu", "optionMenuGrp", "menuItem",
    "separator", "textScrollList"};

}  // namespace

void registerUiControls(Mel& mel) {
    for (const char* type : kControlCommands) {
        // The handler keeps its own copy of the name, since it runs long after this loop has
        // ended.
        const std::string t = type;
        mel.addBuiltin(t, [t](Mel& m, const std::vector<MelValue>& a, MelValue& r) { return control(m, t, a, r); });
    }
    mel.addBuiltin("setParent", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        UiControls& ui = UiControls::of(m.host());
        std::string target;
        bool query = false;
        // The menu and level flags are skipped without effect. Of several names the last is used,
        // and -query wins over a name.
        for (const MelValue& v : a) {
            const std::string s = v.asString();
            if (s == "-q" || s == "-query") query = true;
            else if (s == "-m" || s == "-menu" || s == "-u" || s == "-upLevel") continue;
            else target = s;
        }
        if (query) {
            r = MelValue::ofString(ui.m_parent);
            return MStatus(MStatus::kSuccess);
        }
        // ".." goes up one level. From a window, or when there is no current parent, it leaves no
        // current parent, and a control created after that needs -parent.
        if (target == "..") {
            UiControl* c = ui.find(ui.m_parent);
            ui.m_parent = c ? c->parent : "";
        } else if (ui.find(target)) {
            ui.m_parent = target;
        } else {
            return m.fail("setParent: Object '" + target + "' not found.");
        }
        r = MelValue::ofString(ui.m_parent);
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("showWindow", [](Mel& m, const std::vector<MelValue>& a, MelValue&) {
        UiControls& ui = UiControls::of(m.host());
        std::string name = a.empty() ? ui.m_parent : a.back().asString();
        // The window of the current parent when no name is given.
        while (UiControl* c = ui.find(name)) {
            // The climb applies to a given name too, so showing a layout or a button shows the
            // window around it. If a parent's name has no record, the loop ends on that name and
            // the error below reports it.
            if (c->parent.empty()) break;
            name = c->parent;
        }
        UiControl* c = ui.find(name);
        if (!c) return m.fail("showWindow: Object '" + name + "' not found.");
        // The record is marked as shown in batch sessions too, where there is no widget to show.
        c->shown = true;
        if (c->widget) c->widget->show();
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("deleteUI", [](Mel& m, const std::vector<MelValue>& a, MelValue&) {
        UiControls& ui = UiControls::of(m.host());
        for (const MelValue& v : a) {
            const std::string s = v.asString();
            if (!s.empty() && s[0] == '-') continue;
            // The names are handled one by one, and the first unknown one stops the command with
            // the earlier ones already deleted. "deleteUI win col", with col inside win, fails on
            // col because it went with its window.
            if (!ui.find(s)) return m.fail("deleteUI: Object '" + s + "' not found.");
            deleteControl(ui, s);
        }
        return MStatus(MStatus::kSuccess);
    });
    // The handler shares ownership of the map, so the variables last as long as the registered
    // command, and each registration starts with an empty set.
    auto vars = std::make_shared<std::map<std::string, MelValue>>();
    mel.addBuiltin("optionVar", [vars](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        return optionVar(m, *vars, a, r);
    });
}

}  // namespace reze
