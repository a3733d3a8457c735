/*
 * Pins down how paths are split, how output names are derived from them, and how the text of a
 * legacy header is built and checked. Most cases are plain strings that touch no disk; only the
 * unique-name test needs a real folder, because its answer depends on which files exist. The
 * header tests follow one text from building, through padding to 255 bytes, to checking it with
 * right and wrong keys.
 */
#include "format/LegacyHeader.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace quillock;
using quillock::test::TempDir;
using quillock::test::WriteFile;

namespace {

// In each row folder + name gives the path back, and so does withoutExtension + extension.
struct PiecesCase
{
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
    const char* withoutExtension;
};

TEST(FileNames, PathPieces)
{
    // The extension runs from the last dot after the last slash: the dot in "/a.b/c" belongs to
    // the folder, while "/x/.cfg" has a name that is all extension.
    const PiecesCase cases[] = {
        { "/pics/Sea.jpg", "/pics/", "Sea.jpg", ".jpg", "/pics/Sea" },
        { "Sea", "", "Sea", "", "Sea" },
        { "Sea.", "", "Sea.", ".", "Sea" },
        { "/a.b/c", "/a.b/", "c", "", "/a.b/c" },
        { "/x/.cfg", "/x/", ".cfg", ".cfg", "/x/" },
        { "/x/Archive.tar.gz", "/x/", "Archive.tar.gz", ".gz", "/x/Archive.tar" },
        // ":" and "\" are ordinary characters on this system.
        { "C:\\Pics\\Sea.jpg", "", "C:\\Pics\\Sea.jpg", ".jpg", "C:\\Pics\\Sea" },
        { "/d/a.b:c", "/d/", "a.b:c", ".b:c", "/d/a" },
        { "/", "/", "", "", "/" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderOf(c.path), c.folder);
        EXPECT_EQ(FileNameOf(c.path), c.name);
        EXPECT_EQ(ExtensionOf(c.path), c.extension);
        EXPECT_EQ(PathWithoutExtension(c.path), c.withoutExtension);
    }
}

TEST(FileNames, DerivedNames)
{
    // Only the last extension is replaced, so different sources can meet in one name: a.bmp and
    // a.gif both give a.QLP.
    const std::pair<const char*, const char*> enciphered[] = {
        { "/p/Sea.jpg", "/p/Sea.QLP" },  { "/p/SEA.JPG", "/p/SEA.QLP" }, { "/p/Sea.Jpg", "/p/Sea.QLP" },
        { "/p/a.bmp", "/p/a.QLP" },      { "/p/a.gif", "/p/a.QLP" },     { "/p/a.png", "/p/a.QLP" },
        { "/p/a.pcx", "/p/a.QLP" },      { "/p/a.tif", "/p/a.QLP" },     { "/p/a.wmf", "/p/a.QLP" },
        { "/p/Sea.jpeg", "/p/Sea.QLD" }, { "/p/Sea.ico", "/p/Sea.QLD" }, { "/p/Sea.tiff", "/p/Sea.QLD" },
        { "/p/Sea", "/p/Sea.QLD" },      { "/p/Sea.", "/p/Sea.QLD" },    { "/p/Archive.tar.gz", "/p/Archive.tar.QLD" },
    };
    for (const auto& [source, expected] : enciphered)
        EXPECT_EQ(EncipheredNameFor(source), expected) << source;

    EXPECT_EQ(DecipherTempNameFor("/p/Sea.QLP"), "/p/Sea.~TX");
    EXPECT_EQ(RestoredPathFor("/p/Sea.QLP", "Sea.jpg", false), "/p/Sea.jpg");
    EXPECT_EQ(RestoredPathFor("/p/Sea.QLP", "Sea.jpg", true), "/p/ar~te.jpg");
    // The folder comes from the enciphered file's path and the name from the second argument, so
    // the "~1" is dropped.
    EXPECT_EQ(RestoredPathFor("/elsewhere/Sea~1.QLP", "Sea.jpg", false), "/elsewhere/Sea.jpg");
}

TEST(FileNames, UniqueFileNameTakesTheFirstFreeNumber)
{
    TempDir dir;
    // Sea.QLP does not exist here, yet the answer is numbered: a caller that prefers the plain
    // name must first test whether it is free.
    EXPECT_EQ(UniqueFileName(dir / "Sea.QLP"), dir / "Sea~1.QLP");
    WriteFile(dir / "Sea~1.QLP", "");
    WriteFile(dir / "Sea~2.QLP", "");
    EXPECT_EQ(UniqueFileName(dir / "Sea.QLP"), dir / "Sea~3.QLP");
    EXPECT_EQ(UniqueFileName(dir / "noext"), dir / "noext~1");
}

TEST(FileNames, HeaderReadsBackOnlyWithTheSameKey)
{
    // The key holds both the separator and the terminator, so the check must compare it whole;
    // searching for the next "\" would end it at "pa|ss".
    const auto header = BuildHeaderText("Sea.jpg", "pa|ss\\w");
    ASSERT_TRUE(header);
    EXPECT_EQ(*header, "Sea.jpg|pa|ss\\w\\");
    // 16 bytes of header text and 239 of filler; what follows the terminator must not affect the
    // check.
    std::string block = *header + std::string(255 - header->size(), 'f');
    EXPECT_EQ(CheckHeader(block, "pa|ss\\w"), "Sea.jpg");
    EXPECT_FALSE(CheckHeader(block, "PA|ss\\w")); // letter case counts
    EXPECT_FALSE(CheckHeader(block, "pa|s")); // terminator missing after a shorter key
    EXPECT_FALSE(CheckHeader(block, "pa|ss\\wx")); // longer key
    EXPECT_FALSE(CheckHeader("no separator here", "key")); // not an enciphered file
    EXPECT_FALSE(CheckHeader("Sea.jpg|pa|ss", "pa|ss\\w")); // cut short
    EXPECT_EQ(CheckHeader("|key\\", "key"), ""); // an empty name passes the check itself
}

TEST(FileNames, HeaderRefusesWhatCouldNotBeReadBack)
{
    // The first "|" ends the name, so this one would read back as "a".
    EXPECT_FALSE(BuildHeaderText("a|b.txt", "12345"));
    const std::string key(5, 'k');
    EXPECT_TRUE(BuildHeaderText(std::string(248, 'n'), key)); // 248 + 5 + 2 = 255
    EXPECT_FALSE(BuildHeaderText(std::string(249, 'n'), key)); // one byte too many
    EXPECT_TRUE(BuildHeaderText("back\\slash:colon.txt", key));
}

TEST(FileNames, OriginalNamesFromHeaders)
{
    // The explicit length 3 keeps the zero byte; built from the bare literal, the string would
    // stop at "a".
    const std::pair<std::string, bool> names[] = {
        { "Sea.jpg", true },
        { "", false },
        { ".", false },
        { "..", false },
        { "../x", false },
        { "/etc/x", false },
        { std::string("a\0b", 3), false },
        { "...", true },
        { "line\nbreak", true },
    };
    for (const auto& [name, safe] : names)
        EXPECT_EQ(IsSafeOriginalName(name), safe) << name;

    // \xE9 followed by a space is not valid UTF-8, so the bytes are read as Windows-1252, where
    // \x80 is the euro sign. The next name is valid UTF-8 and stays unchanged.
    EXPECT_EQ(DecodeHeaderName("Caf\xE9 \x80.jpg"), "Caf\xC3\xA9 \xE2\x82\xAC.jpg");
    EXPECT_EQ(DecodeHeaderName("Caf\xC3\xA9.jpg"), "Caf\xC3\xA9.jpg");
}

TEST(FileNames, PictureAndEncipheredKinds)
{
    for (const char* e : { ".BMP", ".jpg", ".Gif", ".png", ".PCX", ".tif", ".wmf" })
        EXPECT_TRUE(IsPictureExtension(e)) << e;
    // The dot is required and the match is whole, which is why .jpeg and .tiff sources get .QLD
    // above.
    for (const char* e : { ".jpeg", ".tiff", ".ico", "", ".", "jpg", ".jp" })
        EXPECT_FALSE(IsPictureExtension(e)) << e;
    EXPECT_TRUE(IsEncipheredExtension(".qlp"));
    EXPECT_TRUE(IsEncipheredExtension(".QLD"));
    EXPECT_FALSE(IsEncipheredExtension(".QLX"));
}

} // namespace
