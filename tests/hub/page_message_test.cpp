/*
 * Feeds JSON texts to ParsePageMessage and checks the result it returns, which is either a filled
 * message or a refusal. An accepted text sets ok and the typed fields of its kind. A refused one
 * gives a WebSocket close code, together with an error text in the listed cases. The tests share
 * no state.
 */
#include "hub/page_message.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

using hub::PageMessage;
using hub::ParsePageMessage;

TEST(PageMessage, ReadsEveryKindTheDocumentLists)
{
    auto parse = [](const char* text) { return ParsePageMessage(QByteArray(text)); };

    auto press = parse(R"({"type":"press","code":"0x1001C"})");
    ASSERT_TRUE(press.ok);
    EXPECT_EQ(press.message.type, PageMessage::Type::Press);
    EXPECT_EQ(press.message.code, 0x1001Cu);

    auto down = parse(R"({"type":"keydown","vk":65,"text":"A","shift":true,"ctrl":false})");
    ASSERT_TRUE(down.ok);
    EXPECT_EQ(down.message.virtualKey, 65);
    EXPECT_EQ(down.message.text, "A");
    // A modifier sent as false counts as not held, so only Shift is left in the flags.
    EXPECT_EQ(down.message.modifiers, Qt::ShiftModifier);

    auto paste = parse(R"({"type":"paste","text":"line one\nline two"})");
    ASSERT_TRUE(paste.ok);
    EXPECT_EQ(paste.message.type, PageMessage::Type::Paste);
    EXPECT_EQ(paste.message.text, "line one\nline two");

    auto answer = parse(R"({"type":"answer","id":3,"yes":false})");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.message.id, 3);
    EXPECT_FALSE(answer.message.yes);
}

TEST(PageMessage, RefusesAnythingElse)
{
    // Several entries sit just past a limit: vk accepts 65 but not 0 or 256, a code of 0x0 is
    // refused although it is valid hex, and 0x123456789 has nine digits where 32 bits hold eight.
    const QList<QByteArray> bad = {
        "",
        "[1,2]",
        R"({"type":"press"})",
        R"({"type":"press","code":"0x"})",
        R"({"type":"press","code":"0x0"})",
        R"({"type":"press","code":"0x123456789"})",
        R"({"type":"press","code":"0x12G"})",
        R"({"type":"press","code":"1001C"})",
        R"({"type":"keydown","vk":0})",
        R"({"type":"keydown","vk":256})",
        R"({"type":"keydown","vk":65.5})",
        R"({"type":"keyup","vk":65,"shift":"yes"})",
        R"({"type":"keydown","vk":65,"text":"too long a text"})",
        R"({"type":"text"})",
        R"({"type":"text","text":5})",
        R"({"type":"answer","id":-1,"yes":true})",
        R"({"type":"answer","id":3,"yes":1})",
        R"({"type":"PRESS","code":"0x1001C"})",
    };
    for (const QByteArray& message : bad) {
        const auto result = ParsePageMessage(message);
        EXPECT_FALSE(result.ok) << message.constData();
        EXPECT_EQ(result.closeCode, 1008) << message.constData();
        EXPECT_FALSE(result.error.isEmpty()) << message.constData();
    }
    // The text alone fills 64 KiB and the JSON around it adds more, so the size decides: 1009, not
    // the 1008 of malformed messages.
    const QByteArray huge = R"({"type":"text","text":")" + QByteArray(64 * 1024, 'a') + "\"}";
    EXPECT_EQ(ParsePageMessage(huge).closeCode, 1009);
}

} // namespace
