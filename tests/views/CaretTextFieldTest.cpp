/*
 * Checks that CaretTextField and CaretFieldController insert a token into a bound model string at
 * the caret, replacing any selection, hand the result to a setter and put focus back after the
 * token. An unfocused field gets the token at its end and the focus; once the field is destroyed
 * the controller forgets it and only appends.
 */
#include "Views/CaretTextField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A window with the field and a model string the field is bound to, the way
// the rename popover wires them.
struct BoundField {
    QWidget window;
    CaretTextField* field = new CaretTextField;
    QString model = QStringLiteral("{name}__x");
    CaretFieldController controller;

    BoundField() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(new QLineEdit); // somewhere else for the focus to be
        field->setBoundText(model);
        QObject::connect(field, &QLineEdit::textEdited, [this](const QString& t) { model = t; });
        controller.setField(field);
        window.show();
        // Focus only lands in an active window, so the fixture activates it and waits before any
        // test sets focus.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void insert(const QString& token) {
        controller.insert(token, model, [this](const QString& text) {
            model = text;
            field->setBoundText(text);
        });
    }
};

TEST(CaretTextField, InsertsAtTheCaretAndRefocusesAfterTheToken) {
    BoundField bound;
    bound.field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound.field->hasFocus(); }));
    // "{name}_" is seven characters, so the caret sits between the two underscores; the
    // six-character token moves it to 13.
    bound.field->setCursorPosition(7);
    bound.insert(QStringLiteral("{date}"));
    EXPECT_EQ(bound.model, QStringLiteral("{name}_{date}_x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound.field->cursorPosition() == 13; }));
    EXPECT_TRUE(bound.field->hasFocus());

    // A selection is replaced.
    bound.field->setSelection(0, 6);
    // The emoji is one surrogate pair, two UTF-16 units, so replacing the six selected characters
    // leaves the caret at 2.
    bound.insert(QStringLiteral("\U0001F39E"));
    EXPECT_EQ(bound.model, QStringLiteral("\U0001F39E_{date}_x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound.field->cursorPosition() == 2; }));
}

TEST(CaretTextField, AnUnfocusedFieldGetsTheTokenAtTheEndAndTheFocus) {
    BoundField bound;
    bound.window.findChildren<QLineEdit*>().last()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bound.field->hasFocus(); }));
    bound.field->setCursorPosition(2);
    bound.insert(QStringLiteral("{###}"));
    EXPECT_EQ(bound.model, QStringLiteral("{name}__x{###}"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound.field->hasFocus(); }));
    // Appended after all nine characters, the five-character token puts the caret at 14.
    EXPECT_EQ(bound.field->cursorPosition(), 14);
}

TEST(CaretTextField, TypingUpdatesTheModelAndAnEqualTextKeepsTheCaret) {
    BoundField bound;
    bound.field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound.field->hasFocus(); }));
    bound.field->setCursorPosition(3);
    QTest::keyClicks(bound.field, QStringLiteral("ab"));
    EXPECT_EQ(bound.model, QStringLiteral("{naabme}__x"));
    // Setting the text the field already holds must not move the caret from 5, three plus the two
    // typed letters.
    bound.field->setBoundText(bound.model);
    EXPECT_EQ(bound.field->cursorPosition(), 5);
}

TEST(CaretTextField, OnceTheFieldIsGoneATokenIsOnlyAppended) {
    auto field = std::make_unique<CaretTextField>();
    CaretFieldController controller;
    controller.setField(field.get());
    // Destroying the field before insert shows the controller no longer points at it.
    field.reset();
    QString model = QStringLiteral("{name}");
    controller.insert(QStringLiteral("_{date}"), model, [&](const QString& t) { model = t; });
    EXPECT_EQ(model, QStringLiteral("{name}_{date}"));
    EXPECT_EQ(controller.field(), nullptr);
}

TEST(CaretTextField, PaintsItsTextInThePrimaryColourOfItsAppearance) {
    CaretTextField field;
    QPalette dark = field.palette();
    // A dark window colour makes the field take its dark appearance's primary text colour.
    dark.setColor(QPalette::Window, QColor(0x1D1D1D));
    field.setPalette(dark);
    EXPECT_EQ(field.palette().color(QPalette::Text), QColor(0xE8E8E8));
    EXPECT_FALSE(field.hasFrame());
}

} // namespace
