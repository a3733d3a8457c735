// File names between the system's bytes and Qt's text: every byte string comes back unchanged.
#include "platform/qt/NativePath.h"

#include <gtest/gtest.h>
#include <string>

using namespace quillock;

TEST(NativePath, RoundTripsEveryByteString)
{
    const std::string samples[] = {
        "plain/ascii.txt",
        "gr\xc3\xbc\xc3\x9f.txt", // valid UTF-8
        "\xf0\x9f\x98\x80 emoji", // four-byte UTF-8
        "bad\xff\xfe",
        "\xed\xb2\x80 encoded surrogate",
        "\xc0\xaf overlong",
        "cut \xe2\x82",
    };
    for (const std::string& bytes : samples) {
        SCOPED_TRACE(bytes);
        const QString text = FromNativePath(bytes);
        EXPECT_EQ(ToNativePath(text), bytes);
    }
    EXPECT_EQ(FromNativePath("gr\xc3\xbc\xc3\x9f"), QString::fromUtf8("gr\xc3\xbc\xc3\x9f"));
    EXPECT_EQ(ToNativePath(QString::fromUtf8("\xf0\x9f\x98\x80")), "\xf0\x9f\x98\x80");
}
