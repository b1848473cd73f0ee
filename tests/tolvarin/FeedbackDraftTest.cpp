/*
 * Checks the pure rules of FeedbackDraft: which validation message wins, what counts as an e-mail
 * address, how submissionBody fits a diagnostic log under the description limit, how the home
 * folder is shown as a tilde, and how feedback types map to raw values. Each table test starts
 * from validDraft, applies one change, compares the result with the expected value, and names the
 * case in any failure output. Lengths are counted in user-visible characters through GraphemeText,
 * not in UTF-16 units, as the emoji and combining-mark cases show.
 */
#include "FeedbackDraft.h"
#include "GraphemeText.h"

#include <gtest/gtest.h>

namespace {

// A family emoji: seven code points, eleven UTF-16 units, one character.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");

// A draft that passes validation with reporter and email left empty, so those two fields are not
// required.
FeedbackDraft validDraft() {
    FeedbackDraft draft;
    draft.title = QStringLiteral("Join stops");
    draft.body = QStringLiteral("It stopped at 40 %.");
    draft.consent = true;
    return draft;
}

QString repeated(const QString& text, qsizetype times) {
    return text.repeated(times);
}

// The change edits a copy of validDraft; an empty message means the changed draft must still be
// valid.
struct ValidationCase {
    const char* name;
    std::function<void(FeedbackDraft&)> change;
    std::optional<QString> message;
};

// The cases fix the order of the checks: title, then description, then name, then e-mail, then
// consent. For example, an empty title beside a 6000-character description reports the title, and
// a 41-character name without consent reports the name. Title and description are trimmed before
// counting, including no-break space and U+2028, so 120 letters inside spaces still pass. The name
// is counted untrimmed, so 40 letters plus a space fail.
TEST(FeedbackDraftTest, ValidationNamesTheFirstBrokenRule) {
    const QString tooLongTitle = QStringLiteral("Title is too long (max 120).");
    const std::vector<ValidationCase> cases = {
        {"valid", [](FeedbackDraft&) {}, std::nullopt},
        {"empty title", [](FeedbackDraft& d) { d.title.clear(); }, "Add a short title."},
        {"title of white space and line breaks",
         [](FeedbackDraft& d) { d.title = QStringLiteral(" \t\n\u00a0\u2028 \r"); },
         "Add a short title."},
        {"title of 120", [](FeedbackDraft& d) { d.title = repeated("a", 120); }, std::nullopt},
        {"title of 120 inside spaces",
         [](FeedbackDraft& d) { d.title = "  " + repeated("a", 120) + "\n "; }, std::nullopt},
        {"title of 121", [](FeedbackDraft& d) { d.title = repeated("a", 121); }, tooLongTitle},
        {"120 emoji of several code points count once each",
         [](FeedbackDraft& d) { d.title = repeated(family, 120); }, std::nullopt},
        {"121 emoji", [](FeedbackDraft& d) { d.title = repeated(family, 121); }, tooLongTitle},
        {"letters with combining marks count once",
         [](FeedbackDraft& d) { d.title = repeated(QStringLiteral("e\u0301"), 120); },
         std::nullopt},
        {"empty title wins over a long description",
         [](FeedbackDraft& d) {
             d.title.clear();
             d.body = repeated("b", 6000);
         },
         "Add a short title."},
        {"description of spaces only", [](FeedbackDraft& d) { d.body = "   \n"; },
         "Describe what happened."},
        {"description of 5000", [](FeedbackDraft& d) { d.body = repeated("b", 5000); },
         std::nullopt},
        {"description of 5000 inside white space",
         [](FeedbackDraft& d) { d.body = "\n\n" + repeated("b", 5000) + "  "; }, std::nullopt},
        {"description of 5001", [](FeedbackDraft& d) { d.body = repeated("b", 5001); },
         "Description is too long (max 5000)."},
        {"name of 40", [](FeedbackDraft& d) { d.reporter = repeated("n", 40); }, std::nullopt},
        {"name of 41 without consent",
         [](FeedbackDraft& d) {
             d.reporter = repeated("n", 41);
             d.consent = false;
         },
         "Name is too long (max 40)."},
        {"name is not trimmed", [](FeedbackDraft& d) { d.reporter = repeated("n", 40) + " "; },
         "Name is too long (max 40)."},
        {"e-mail of spaces only", [](FeedbackDraft& d) { d.email = "   "; },
         "That email looks off."},
        {"bad e-mail before consent",
         [](FeedbackDraft& d) {
             // "me@home" has no dot after the "@", so it fails before the missing consent is
             // reached.
             d.email = "me@home";
             d.consent = false;
         },
         "That email looks off."},
        {"no consent", [](FeedbackDraft& d) { d.consent = false; },
         "Please tick the box so it can be listed publicly."},
    };
    // Each case starts from a fresh valid draft. The copy taken before validation lets the last
    // check prove that validationError and isValid leave the draft unchanged, for example that
    // they do not trim it in place.
    for (const ValidationCase& c : cases) {
        FeedbackDraft draft = validDraft();
        c.change(draft);
        const FeedbackDraft before = draft;
        EXPECT_EQ(draft.validationError(), c.message) << c.name;
        // isValid must agree with validationError in every case: valid exactly when there is no
        // message.
        EXPECT_EQ(draft.isValid(), !c.message.has_value()) << c.name;
        EXPECT_EQ(draft, before) << c.name << ": validation changed the draft";
    }
}

TEST(FeedbackDraftTest, EmailShapes) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"me@example.com", true},
        {"@example.com", false},
        {"me", false},
        {"me@example", false},
        {"me@example.", false},
        {"me@example.com.", false},
        {"m e@example.com", false},
        {"me@exa mple.com", false},
        {"me@example.com ", false},
        {"me@.com", true},
        {"me@home@example.com", true},
        {"me\t@example.com", true},
        {QStringLiteral("j\u00f6rg@b\u00fccher.de"), true},
        {"a.b@c", false}, // the dot must follow the first "@"
    };
    for (const auto& [text, passes] : cases) {
        EXPECT_EQ(FeedbackDraft::looksLikeEmail(text), passes) << text.toStdString();
    }
}

// log becomes attachedLog, and expected is the exact text submissionBody must return.
struct BodyCase {
    const char* name;
    QString body;
    bool attachLog;
    std::optional<QString> log;
    QString expected;
};

// The newest end of the log is kept. When the log does not fit, its start is replaced by the
// marker, and if even the marker cannot fit, the log is dropped and only the description is sent.
TEST(FeedbackDraftTest, SubmissionBodyKeepsTheNewestLogWithinTheLimit) {
    // 25 characters in all.
    const QString heading = QStringLiteral("\n\n--- diagnostic log ---\n");
    // 23 characters, the ellipsis counting as one.
    const QString marker = QStringLiteral("\u2026(earlier log trimmed)\n");
    // A 100-character log whose last characters tell where it was cut.
    const QString log = repeated("L", 98) + "yz";
    // Worked sums: 4950 + 25 + 23 leaves exactly 2 of the 5000 characters, hence "yz" or two
    // family emoji. 4960 + 25 + 23 = 5008 leaves no room even for the marker, while 4960 + 25 +
    // "ok" = 4987 fits whole.
    const QString b4950 = repeated("b", 4950);
    const QString b4960 = repeated("b", 4960);
    const QString b4975 = repeated("b", 4975);
    const QString b5000 = repeated("b", 5000);
    const std::vector<BodyCase> cases = {
        {"no log", " padded \n", false, log, " padded \n"},
        {"log ticked but absent", "text", true, std::nullopt, "text"},
        {"log ticked but empty", "text", true, QString(), "text"},
        {"log fits whole", " padded ", true, log, " padded " + heading + log},
        {"4950 + 100 ends in the log's last 2", b4950, true, log, b4950 + heading + marker + "yz"},
        {"4960 + 100: no room for the marker, body alone", b4960, true, log, b4960},
        {"4975 + 100: body alone", b4975, true, log, b4975},
        {"5000 + 100: body alone", b5000, true, log, b5000},
        {"5000 inside white space is sent trimmed", "  " + b5000 + "\n", false, std::nullopt,
         b5000},
        {"over 5000 is cut", repeated("b", 5100), true, log, b5000},
        {"a short log after a long body", b4960, true, QStringLiteral("ok"),
         b4960 + heading + "ok"},
        {"the log is cut at whole characters", repeated("b", 4950), true, repeated(family, 50),
         repeated("b", 4950) + heading + marker + family + family},
    };
    // Beyond the exact text, every result must stay within maxBodyLength in grapheme count.
    for (const BodyCase& c : cases) {
        FeedbackDraft draft = validDraft();
        draft.body = c.body;
        draft.attachLog = c.attachLog;
        draft.attachedLog = c.log;
        const QString body = draft.submissionBody();
        EXPECT_EQ(body, c.expected) << c.name;
        EXPECT_LE(GraphemeText::count(body), FeedbackDraft::maxBodyLength) << c.name;
    }
    // Every character here is one UTF-16 unit, so a size of 5000 shows that 4950 + 25 + 23 + 2
    // fills the limit exactly.
    FeedbackDraft exact = validDraft();
    exact.body = b4950;
    exact.attachLog = true;
    exact.attachedLog = log;
    EXPECT_EQ(exact.submissionBody().size(), 5000);
}

// Home is replaced only where it stands as a whole path: followed by "/", a space, a comma or the
// end, but not by a letter or a dot. A trailing slash on the home path is ignored, a home of "/"
// changes nothing, and characters such as "+" are matched literally.
TEST(FeedbackDraftTest, HomeFolderIsShownAsTilde) {
    const QString home = QStringLiteral("/home/al");
    EXPECT_EQ(FeedbackDraft::homeShownAsTilde("read /home/al/Videos/a.mp4, /home/al and /home/al/x",
                                              home),
              "read ~/Videos/a.mp4, ~ and ~/x");
    EXPECT_EQ(FeedbackDraft::homeShownAsTilde("/home/alice/a and /home/al.d", home),
              "/home/alice/a and /home/al.d");
    EXPECT_EQ(FeedbackDraft::homeShownAsTilde("/home/al/a", "/home/al/"), "~/a");
    EXPECT_EQ(FeedbackDraft::homeShownAsTilde("/a.b (x)", "/"), "/a.b (x)");
    EXPECT_EQ(FeedbackDraft::homeShownAsTilde("/home/a+b/c", "/home/a+b"), "~/c");
}

// fromRawValue accepts only the exact raw text: a different case or a trailing space gives
// nullopt. allCases lists the types in the order bug, feature, question.
TEST(FeedbackDraftTest, TypeRawValuesRoundTripExactly) {
    for (FeedbackType type : FeedbackTypes::allCases()) {
        EXPECT_EQ(FeedbackTypes::fromRawValue(FeedbackTypes::rawValue(type)), type);
    }
    EXPECT_EQ(
        FeedbackTypes::allCases(),
        (QList<FeedbackType>{FeedbackType::bug, FeedbackType::feature, FeedbackType::question}));
    EXPECT_EQ(FeedbackTypes::fromRawValue("Bug"), std::nullopt);
    EXPECT_EQ(FeedbackTypes::fromRawValue("feature "), std::nullopt);
    EXPECT_EQ(FeedbackTypes::label(FeedbackType::feature), "Feature request");
}

} // namespace
