/*
 * Checks which Qt message type and category name Log's methods produce, and that Qt's filter rules
 * see the name Log builds from its two arguments. The fixture installs capture as Qt's message
 * handler, so whatever passes the filters lands in captured in order and is compared as whole
 * messages. Handler, rules and captured are process-wide, so the fixture resets them around each
 * test.
 */
#include "platform/Log.h"

#include <QLoggingCategory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellora {
namespace {

using platform::Log;

struct Message {
    QtMsgType type;
    std::string category;
    std::string text;
    bool operator==(const Message&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Message& m) {
    return out << m.type << ' ' << m.category << ": " << m.text;
}

// Global because Qt takes a plain function pointer as its handler, which cannot carry a pointer to
// the fixture.
std::vector<Message> captured;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The category pointer may be null, and building a std::string from null is undefined, so null
    // becomes an empty name.
    captured.push_back({type, context.category ? context.category : "", text.toStdString()});
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        captured.clear();
        previous_ = qInstallMessageHandler(capture);
    }
    void TearDown() override {
        qInstallMessageHandler(previous_);
        // Rules outlive the test that sets them and would go on filtering in later ones.
        QLoggingCategory::setFilterRules(QString());
        captured.clear();
    }

private:
    QtMessageHandler previous_ = nullptr;
};

TEST_F(LogTest, EachLevelGoesToTheSubsystemDotCategoryCategory) {
    const Log log(QStringLiteral("com.ostrel.pellora.standalone"), QStringLiteral("standalone"));
    EXPECT_STREQ(log.loggingCategory().categoryName(), "com.ostrel.pellora.standalone.standalone");

    log.debug(QStringLiteral("debug text"));
    log.info(QStringLiteral("Building \"Work\" at /tmp/Work.app"));
    log.warning(QStringLiteral("warning text"));
    log.error(QStringLiteral("error text"));

    const std::string category = "com.ostrel.pellora.standalone.standalone";
    EXPECT_THAT(captured, ::testing::ElementsAre(
                              Message{QtDebugMsg, category, "debug text"},
                              Message{QtInfoMsg, category, "Building \"Work\" at /tmp/Work.app"},
                              Message{QtWarningMsg, category, "warning text"},
                              Message{QtCriticalMsg, category, "error text"}));
}

TEST_F(LogTest, LoggingRulesFilterByTheCombinedName) {
    // The star covers what follows the prefix: com.pellora.quiet.builder matches,
    // com.pellora.loud.builder does not. Warnings have no rule here, so quiet still passes one.
    QLoggingCategory::setFilterRules(
        QStringLiteral("com.pellora.quiet.*.debug=false\n"
                       "com.pellora.quiet.*.info=false"));
    const Log quiet(QStringLiteral("com.pellora.quiet"), QStringLiteral("builder"));
    const Log loud(QStringLiteral("com.pellora.loud"), QStringLiteral("builder"));

    quiet.debug(QStringLiteral("hidden"));
    quiet.info(QStringLiteral("hidden"));
    quiet.warning(QStringLiteral("shown"));
    loud.debug(QStringLiteral("shown"));

    EXPECT_THAT(captured,
                ::testing::ElementsAre(Message{QtWarningMsg, "com.pellora.quiet.builder", "shown"},
                                       Message{QtDebugMsg, "com.pellora.loud.builder", "shown"}));
}

}  // namespace
}  // namespace pellora
