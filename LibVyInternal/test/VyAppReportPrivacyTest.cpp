// An error report keeps file names only: no folder of any path, and not the user's name.
#include "app/VyAppReportPrivacy.hpp"

#include <gtest/gtest.h>

using namespace Vy;

TEST(AppReportPrivacy, PathsBecomeTheirFileNames)
{
    struct Case
    {
        char const * text;
        char const * kept;
    };
    Case const cases[] = {
        // Folders with blanks, whatever the separators, quotes and drive letters.
        {"C:\\Users\\First Last\\Pictures\\Trip 2019\\me.jpg", "me.jpg"},
        {"Unable to read file (openFile) : D:\\Clients\\Some Client\\scan 2.obj",
         "Unable to read file (openFile) : scan 2.obj"},
        {"Not a face file : \"C:\\Users\\x\\My Faces\\a.vy\"", "Not a face file : \"a.vy\""},
        {"\\\\fileserver\\Shared Faces\\Jane Roe\\b.vy", "b.vy"},
        {"C:/Users/First Last/Documents/c.png", "c.png"},
        {"e:\\Work Stuff/Scans\\e f.obj", "e f.obj"},
        {"Unable to load : /home/first last/faces/d.obj", "Unable to load : d.obj"},
        {"\\\\?\\C:\\Users\\First Last\\k.vy", "?k.vy"},
        {"file:///C:/Users/First%20Last/x.png", "file:x.png"},
        // Where a path ends: a line end, a quote, ": ", the next path.
        {"C:\\A B\\x.vy\nD:\\C D\\y.vy\r\n", "x.vy\ny.vy\r\n"},
        {"C:\\Data Dir\\faces\\z.vy: not found", "z.vy: not found"},
        {"copy C:\\A B\\x.vy to D:\\C D\\y.vy failed", "copy x.vy to y.vy failed"},
        {"copy /a b/x.vy to /c d/y.vy", "copy x.vy to y.vy"},
        {"STB unable to decode image : outofdata,C:\\Users\\First Last\\g.jpg",
         "STB unable to decode image : outofdata,g.jpg"},
        {"filesystem error: cannot remove: Permission denied [C:\\Users\\First Last\\h.txt]",
         "filesystem error: cannot remove: Permission denied [h.txt]"},
        {"filesystem error: Permission denied [/home/first last/i.txt]", "filesystem error: Permission denied [i.txt]"},
        {"Unable to create folder : C:\\Users\\First Last\\AppData\\", "Unable to create folder : "},
        // Names that hold what other text does not.
        {"C:\\Users\\O'Brien Family\\m.vy", "m.vy"},
        {"C:\\Users\\J\xC3\xB6rg M\xC3\xBCller\\Bilder\\n.jpg", "n.jpg"},
        {"C:\\Users\\First Last\\My.Faces v2\\o.vy", "o.vy"},
        // A relative path: its folders go, and so do the words before it in its field.
        {"Cannot open My Faces\\j.vy", "j.vy"},
        {"Unable to read file : Some Folder/p.txt", "Unable to read file : p.txt"},
        // Text without paths stays as it is.
        {"Internal program error : index 3\nVyFoo.cpp:12", "Internal program error : index 3\nVyFoo.cpp:12"},
        {"The system cannot find the path specified. : 0x00000003",
         "The system cannot find the path specified. : 0x00000003"},
        {"", ""},
    };
    for (Case const & c : cases)
        EXPECT_EQ(reportPathsToNames(c.text), String8(c.kept)) << c.text;
}

TEST(AppReportPrivacy, UserNameGoesWhateverItsCase)
{
    struct Case
    {
        char const * text;
        char const * user;
        char const * kept;
    };
    Case const cases[] = {
        {"Owner JDoe wrote JDOE.vy and jdoe2.vy", "jdoe", "Owner <user> wrote <user>.vy and <user>2.vy"},
        {"Owner \"Jane Doe\" at D:\\Users\\Jane Doe\\w.jpg", "Jane Doe", "Owner \"<user>\" at w.jpg"},
        {"J\xC3\x96RG and j\xC3\xB6rg", "J\xC3\xB6rg", "<user> and <user>"},
        {"\xD0\x98\xD0\x92\xD0\x90\xD0\x9D.vy", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD", "<user>.vy"}, // Cyrillic
        {"a \xFF invalid byte stays, X too", "x", "a \xFF invalid byte stays, X too"},            // one byte: kept
        {"\xFF\xFEjd", "JD", "\xFF\xFE<user>"},
    };
    for (Case const & c : cases)
        EXPECT_EQ(anonymizeReportText(c.text, c.user), String8(c.kept)) << c.text;
}
