/*
 * Drives the shared design controls with real clicks, key presses and notifications, checking what
 * each reports back: which action runs, whether a state flips on its own or waits for the caller,
 * how a width bound holds, and where focus goes.
 */
#include "Views/DesignControls.h"
#include "Views/Notifications.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(Controls, SegmentedGroupRunsActionsAndMarksTheActiveLabel) {
    QStringList ran;
    QVSegGroup group({{"All",
                       [&] {
                           ran << "All";
                       }},
                      {"None",
                       [&] {
                           ran << "None";
                       }},
                      {"Splits", [&] {
                           ran << "Splits";
                       }}});
    // A null label and a label no segment has both leave every segment inactive.
    group.setActiveLabel(std::nullopt);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(group.isActive(i));
    }
    group.setActiveLabel(QStringLiteral("Splits"));
    EXPECT_FALSE(group.isActive(0));
    EXPECT_TRUE(group.isActive(2));
    group.setActiveLabel(QStringLiteral("Nothing"));
    EXPECT_FALSE(group.isActive(2));
    group.show();
    // Clicking segment 1 then 0 runs their actions in that order, whatever label is active.
    QTest::mouseClick(group.segments().at(1), Qt::LeftButton);
    QTest::mouseClick(group.segments().at(0), Qt::LeftButton);
    EXPECT_EQ(ran, (QStringList{"None", "All"}));
}

TEST(Controls, CheckboxOnlyReportsPresses) {
    QVCheckbox box;
    QSignalSpy pressed(&box, &QAbstractButton::clicked);
    box.show();
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(pressed.size(), 1);
    EXPECT_FALSE(box.isOn()); // the caller decides
    box.setOn(true);
    EXPECT_TRUE(box.isOn());
}

TEST(Controls, SwitchFlipsOnPressButNotWhileDisabled) {
    QVSwitch toggle;
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    toggle.show();
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    // Two clicks turn it on then off, so the first toggled carries true and it ends unchecked.
    ASSERT_EQ(toggled.size(), 2);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_FALSE(toggle.isChecked());
    toggle.setEnabled(false);
    // A disabled switch ignores the click and stays off.
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.isChecked());
}

TEST(Controls, PathWellShowsPathOrPlaceholderWithinItsBounds) {
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    auto* well = new QVPathWell(Symbols::Symbol::folder, "No destination", 26, 230, &holder);
    column->addWidget(well);
    holder.resize(900, 80);
    holder.show();
    QApplication::processEvents();
    // The well widens to 460 in a 900-wide holder and keeps the 26 passed as its height; in a
    // 120-wide holder it stops at 230, the other number passed.
    EXPECT_EQ(well->width(), 460);
    EXPECT_EQ(well->height(), 26);
    holder.resize(120, 80);
    QApplication::processEvents();
    EXPECT_EQ(well->width(), 230);

    QSignalSpy chosen(well, &QVPathWell::choose);
    QTest::mouseClick(well->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_EQ(well->chooseButton()->text(), "Choose\u2026");
}

TEST(Controls, SearchFieldBindsTypingEscapeAndFocusRequests) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    auto* field = new QVSearchField("Search", &window);
    column->addWidget(other);
    column->addWidget(field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QStringList bound;
    QObject::connect(field, &QVSearchField::textEdited, [&](const QString& t) { bound << t; });
    EXPECT_FALSE(field->clearButton()->isVisible());
    other->setFocus();
    // The focus request moves focus from the other line edit into the search field's editor.
    NotificationCenter::instance().post(focusRecordingsSearchNotification);
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    QTest::keyClicks(field->lineEdit(), "dji");
    // textEdited fires once per keystroke with the text so far.
    EXPECT_EQ(bound, (QStringList{"d", "dj", "dji"}));
    EXPECT_TRUE(field->clearButton()->isVisible());

    // Escape clears the text, reports the empty string, gives up focus and hides the clear button.
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(bound.last(), "");
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->lineEdit()->hasFocus());
    EXPECT_FALSE(field->clearButton()->isVisible());

    field->setText("from outside");
    EXPECT_EQ(field->lineEdit()->text(), "from outside");
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(bound.last(), "");
    EXPECT_EQ(field->text(), "");

    // Not on screen: the request does nothing.
    field->hide();
    other->setFocus();
    NotificationCenter::instance().post(focusRecordingsSearchNotification);
    EXPECT_FALSE(field->lineEdit()->hasFocus());
}
