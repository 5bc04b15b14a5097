#include "platform/utf16le_text.h"

#include <gtest/gtest.h>

namespace {

// The stores' files keep what they hold unit by unit, even text that is no valid UTF-16.
TEST(Utf16LeText, EveryUnitGoesBothWaysUnchanged)
{
    struct Case {
        const char* what;
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QString(), QByteArray("\xFF\xFE", 2)},
        {"ASCII and a line end", QStringLiteral("A=1\r\n"),
         QByteArray("\xFF\xFE"
                    "A\0=\0001\0\r\0\n\0",
                    12)},
        {"beyond Latin-1", QString(QChar(0x20AC)) + QChar(0x00FC),
         QByteArray("\xFF\xFE\xAC\x20\xFC\x00", 6)},
        {"a pair", QString(QChar(0xD83D)) + QChar(0xDE00),
         QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6)},
        {"unpaired surrogates", QString(QChar(0xDE00)) + QChar(u'x') + QChar(0xD800),
         QByteArray("\xFF\xFE\x00\xDE"
                    "x\0\x00\xD8",
                    8)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf16LeWithBom(c.text), c.bytes) << c.what;
        EXPECT_EQ(FromUtf16LeWithBom(c.bytes), c.text) << c.what;
    }
    // An odd last byte is no unit.
    EXPECT_EQ(FromUtf16LeWithBom(QByteArray("\xFF\xFE"
                                            "A\0B",
                                            5)),
              QStringLiteral("A"));
}

} // namespace
