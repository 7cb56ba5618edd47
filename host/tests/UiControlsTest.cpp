// The MEL UI controls: records that answer -q, -e and -exists in batch, real Qt widgets in an
// interactive session whose user edits reach the record and run the control's commands, and
// optionVar.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QSlider>
#include "core/Host.h"
#include "testing/HostSession.h"
#include "ui/UiControls.h"

using reze::testing::HostSession;

namespace {

// Exercises MEL UI commands from both ends: scripts build and edit controls, and results are read
// back through queries or through the Qt widgets that UiControls finds by control name. Commands
// that must succeed go through melRun, which reports a failure with the command's text and the
// session's last error and lets the test go on. Commands that must be refused call the session's
// mel directly. Each test makes its own session, and within a test the checks build on the edits
// before them, so their order matters.
std::string melRun(HostSession& s, const std::string& mel) {
    std::string r;
    EXPECT_TRUE(s.mel(mel, &r)) << mel << ": " << s.lastError();
    return r;
}

// The last word of a named control's command is the name later queries use. The menu items name no
// parent: they follow optionMenuGrp directly and are counted as its three entries. The closing
// setParent steps up from col, so the current parent ends as w.
const char* const kPanel =
    "window -title \"Panel\" w;"
    "columnLayout col;"
    "checkBox -label \"On\" -value 1 box;"
    "checkBoxGrp -numberOfCheckBoxes 2 -label1 \"A\" -label2 \"B\" -value2 1 boxes;"
    "floatSliderGrp -label \"Size\" -minValue 0 -maxValue 2 -value 0.5 size;"
    "intSlider -minValue 1 -maxValue 9 -value 4 count;"
    "optionMenuGrp -label \"Mode\" -annotation \"the brush\" menu; menuItem -label \"Move\"; menuItem -label \"Push\"; menuItem -label \"Pull\";"
    "textScrollList -append \"one\" -append \"two\" list;"
    "text -label \"hello\" note; separator; iconTextButton -label \"Go\" go; button -label \"Ok\" ok;"
    "setParent \"..\";";

TEST(UiControls, RecordsAnswerQueriesEditsAndExistence) {
    HostSession s;
    melRun(s, kPanel);
    struct Case {
        const char* query;
        const char* expected;
    } cases[] = {
        {"window -exists w", "1"},
        {"checkBox -q -value box", "1"},
        {"checkBox -q -label box", "On"},
        {"checkBoxGrp -q -value1 boxes", "0"},
        {"checkBoxGrp -q -value2 boxes", "1"},
        {"floatSliderGrp -q -value size", "0.5"},
        {"intSlider -q -value count", "4"},
        {"optionMenuGrp -q -value menu", "Move"},
        {"optionMenuGrp -q -numberOfItems menu", "3"},
        {"textScrollList -q -numberOfItems list", "2"},
        {"text -q -label note", "hello"},
        {"button -exists ok", "1"},
        {"button -exists nothing", "0"},
        {"setParent -q", "w"},
    };
    // Answers are compared as text, so a checked box reads "1". The menu was given no selection
    // and answers its first label, Move.
    for (const Case& c : cases) EXPECT_EQ(melRun(s, c.query), c.expected) << c.query;

    // Every control edited here is queried below, so each edit must leave the others' results
    // alone.
    melRun(s, "checkBox -e -value 0 box; floatSliderGrp -e -value 5 size; optionMenuGrp -e -select 3 menu;"
           "textScrollList -e -append three -selectItem two list; text -e -label bye note");
    EXPECT_EQ(melRun(s, "checkBox -q -value box"), "0");
    // A value past the slider's end stops there, as the user could set it.
    EXPECT_EQ(melRun(s, "floatSliderGrp -q -value size"), "2");
    // The -select flag counts from one: 3 picks the third entry, Pull.
    EXPECT_EQ(melRun(s, "optionMenuGrp -q -value menu"), "Pull");
    std::vector<std::string> items;
    ASSERT_TRUE(s.melArray("textScrollList -q -allItems list", items));
    EXPECT_EQ(items, (std::vector<std::string>{"one", "two", "three"}));
    // The vector still holds the three items from the query above, so expecting just "two" also
    // requires melArray to replace its contents.
    ASSERT_TRUE(s.melArray("textScrollList -q -selectItem list", items));
    EXPECT_EQ(items, std::vector<std::string>{"two"});
    EXPECT_EQ(melRun(s, "text -q -label note"), "bye");

    // Errors: an unknown control, a control outside any window, a name already taken.
    EXPECT_FALSE(s.mel("checkBox -q -value nothing"));
    EXPECT_FALSE(s.mel("window w"));
    // Deleting the window takes its controls with it, and leaves no parent for the stray button
    // below. This has to stay after the queries.
    melRun(s, "deleteUI w");
    EXPECT_EQ(melRun(s, "checkBox -exists box"), "0");
    EXPECT_FALSE(s.mel("button stray"));
}

TEST(UiControls, OptionVarsKeepPreferences) {
    HostSession s;
    EXPECT_EQ(melRun(s, "optionVar -exists pref"), "0");
    // One command sets three variables of different types; each flag takes a name and a value.
    melRun(s, "optionVar -intValue pref 3 -floatValue f 0.25 -stringValue t \"x y\"");
    EXPECT_EQ(melRun(s, "optionVar -q pref"), "3");
    EXPECT_EQ(melRun(s, "optionVar -q f"), "0.25");
    EXPECT_EQ(melRun(s, "optionVar -q t"), "x y");
    // The first append creates the variable, the second extends it, and the order of appending is
    // kept.
    melRun(s, "optionVar -stringValueAppend curve a -stringValueAppend curve b");
    std::vector<std::string> curve;
    ASSERT_TRUE(s.melArray("optionVar -q curve", curve));
    EXPECT_EQ(curve, (std::vector<std::string>{"a", "b"}));
    // Clearing and removing differ: a cleared array can still be queried and answers with no
    // elements, while a removed variable no longer exists.
    melRun(s, "optionVar -clearArray curve; optionVar -remove pref");
    ASSERT_TRUE(s.melArray("optionVar -q curve", curve));
    EXPECT_TRUE(curve.empty());
    EXPECT_EQ(melRun(s, "optionVar -exists pref"), "0");
    EXPECT_FALSE(s.mel("optionVar -intValue"));
}

// In an interactive session each control is a widget; what the user does reaches the record and
// runs the control's commands.
TEST(UiControls, InteractiveWidgetsFeedTheirRecords) {
    HostSession::Options o;
    o.interactive = true;
    HostSession s(o);
    // The global has to be declared inside the procedure too, or MEL would count in a local
    // variable. The total is checked at the end of the test.
    melRun(s, "global int $gHits; global proc hit(string $w) { global int $gHits; $gHits++; print (\"hit \" + $w + \"\\n\"); }");
    melRun(s, kPanel);
    melRun(s, "checkBox -e -changeCommand \"hit box\" box; button -e -command \"hit ok\" ok;"
           "optionMenuGrp -e -changeCommand \"hit menu\" menu; textScrollList -e -selectCommand \"hit list\" list;"
           "showWindow w");
    reze::UiControls& ui = reze::UiControls::of(s.host());
    QWidget* window = ui.widget("w");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());

    // The cast gives null for a missing widget and for one of another class, so the assertion
    // covers both.
    auto* box = qobject_cast<QCheckBox*>(ui.widget("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(box->text(), "On");
    // The box starts checked, so one click turns it off and makes the first hit.
    box->click();
    EXPECT_EQ(melRun(s, "checkBox -q -value box"), "0");

    auto* ok = qobject_cast<QAbstractButton*>(ui.widget("ok"));
    ASSERT_NE(ok, nullptr);
    ok->click();

    // The group's widget is a container; the combo box sits inside it.
    QComboBox* combo = ui.widget("menu")->findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    // Its annotation is what the pointer held over it tells.
    EXPECT_EQ(ui.widget("menu")->toolTip(), "the brush");
    EXPECT_EQ(combo->count(), 3);
    // Qt counts from zero, so index 1 is the second entry, Push.
    combo->setCurrentIndex(1);
    EXPECT_EQ(melRun(s, "optionMenuGrp -q -value menu"), "Push");

    auto* list = qobject_cast<QListWidget*>(ui.widget("list"));
    ASSERT_NE(list, nullptr);
    // Row 1 in Qt is the second item, which MEL's one-based query reports as 2.
    list->item(1)->setSelected(true);
    EXPECT_EQ(melRun(s, "textScrollList -q -selectIndexedItem list"), "2");

    QSlider* slider = ui.widget("size")->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    // The slider works in whole steps, 1000 to a unit here: 1500 reads as 1.5 in the range 0 to 2.
    slider->setValue(1500);
    EXPECT_EQ(melRun(s, "floatSliderGrp -q -value size"), "1.5");
    // An edit from MEL shows in the widget without running the command.
    melRun(s, "checkBox -e -value 1 box");
    EXPECT_TRUE(box->isChecked());

    // Four hits: box, button, menu and list, once each. The size slider has no command attached,
    // and a fifth hit would mean the MEL edit of the box had run one.
    EXPECT_EQ(melRun(s, "global int $gHits; $gHits"), "4");
    EXPECT_TRUE(s.saw(reze::testing::Line::kPrint, "hit box"));
    EXPECT_TRUE(s.saw(reze::testing::Line::kPrint, "hit list"));
    melRun(s, "deleteUI w");
    EXPECT_EQ(ui.widget("box"), nullptr);
}

// A slider group with a field: the slider spans its own range in its steps, the field takes
// values past the slider's end up to its own, typed or set from MEL; without a field the slider's
// range bounds the value.
TEST(UiControls, ASliderFieldTakesValuesPastTheSlidersEnd) {
    HostSession::Options o;
    o.interactive = true;
    HostSession s(o);
    melRun(s, "global proc strengthChanged() { print \"changed\\n\"; }");
    melRun(s, "window w; columnLayout;"
              "floatSliderGrp -label \"Strength\" -field true -minValue 0 -maxValue 1 -fieldMinValue 0 "
              "-fieldMaxValue 10 -step 0.01 -precision 3 -value 0.1 -changeCommand strengthChanged strength;"
              "floatSliderGrp -label \"Plain\" -minValue 0 -maxValue 1 plain; showWindow w");
    reze::UiControls& ui = reze::UiControls::of(s.host());
    QSlider* slider = ui.widget("strength")->findChild<QSlider*>();
    QDoubleSpinBox* field = ui.widget("strength")->findChild<QDoubleSpinBox*>();
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(field, nullptr);
    // The range 0 to 1 is split into 1000 steps, so a step of 0.01 becomes 10.
    EXPECT_EQ(slider->maximum(), 1000);
    EXPECT_EQ(slider->singleStep(), 10);
    EXPECT_DOUBLE_EQ(field->maximum(), 10.0);
    EXPECT_DOUBLE_EQ(field->value(), 0.1);
    // 4.5 lies beyond the slider's 1 but within the field's 10: the record keeps it while the
    // slider rests at its maximum.
    field->setValue(4.5);
    EXPECT_EQ(melRun(s, "floatSliderGrp -q -value strength"), "4.5");
    EXPECT_EQ(slider->value(), 1000);
    EXPECT_TRUE(s.saw(reze::testing::Line::kPrint, "changed"));
    // Each value stops at its own limit: 12 at the field's 10, and 3 at the slider's 1, as plain
    // has no field.
    melRun(s, "floatSliderGrp -e -value 12 strength; floatSliderGrp -e -value 3 plain");
    EXPECT_EQ(melRun(s, "floatSliderGrp -q -value strength"), "10");
    EXPECT_EQ(melRun(s, "floatSliderGrp -q -value plain"), "1");
    // Dragging back works the other way: 250 of 1000 steps puts 0.25 in the field.
    slider->setValue(250);
    EXPECT_DOUBLE_EQ(field->value(), 0.25);
    EXPECT_EQ(ui.widget("plain")->findChild<QDoubleSpinBox*>(), nullptr);
}

}  // namespace
