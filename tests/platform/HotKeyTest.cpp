/*
 * Checks that a hot key's modifiers and virtual key convert to text and back, that the key maps to
 * an X11 keysym, and that registering fails where global keys are unsupported.
 */
#include "platform/hotkey.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace hotkey;

TEST(HotKeyText, NamesAndParsesTheSameKeys)
{
    struct Case {
        unsigned modifiers;
        unsigned vk;
        const char* text;
    };
    // The text lists modifiers as Ctrl, Alt, Shift, Win, whatever order the flags are combined in.
    const Case cases[] = {
        {MOD_CONTROL, VK_F12, "Ctrl+F12"},
        {0, VK_F1, "F1"},
        {MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN, 'A', "Ctrl+Alt+Shift+Win+A"},
        {MOD_SHIFT, '7', "Shift+7"},
        {MOD_ALT, 0x87, "Alt+F24"},
        {MOD_CONTROL, 0x60, "Ctrl+Num0"},
        {MOD_WIN, 0x21, "Win+PageUp"},
        {0, 0x2E, "Delete"},
        {MOD_CONTROL | MOD_ALT, 0x20, "Ctrl+Alt+Space"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HotKeyText(c.modifiers, c.vk), QString::fromLatin1(c.text));
        // Starting at 99 exposes a parse that succeeds without writing: "F1" must set the
        // modifiers to 0, which a zero start would hide.
        unsigned m = 99, vk = 99;
        ASSERT_TRUE(ParseHotKeyText(QString::fromLatin1(c.text), m, vk)) << c.text;
        EXPECT_EQ(m, c.modifiers) << c.text;
        EXPECT_EQ(vk, c.vk) << c.text;
    }
}

TEST(HotKeyText, ReadsLooseSpellingsAndRefusesWrongOnes)
{
    unsigned m = 0, vk = 0;
    ASSERT_TRUE(ParseHotKeyText(QStringLiteral(" control + shift + f12 "), m, vk));
    EXPECT_EQ(m, MOD_CONTROL | MOD_SHIFT);
    EXPECT_EQ(vk, VK_F12);
    ASSERT_TRUE(ParseHotKeyText(QStringLiteral("alt+ctrl+x"), m, vk));
    EXPECT_EQ(m, MOD_CONTROL | MOD_ALT);
    EXPECT_EQ(vk, unsigned('X'));

    // A modifier may not repeat or follow the key, and function keys end at F24.
    for (const char* bad : {"", "Ctrl+", "Ctrl", "Ctrl+Ctrl+F1", "Hyper+F1", "F12+Ctrl", "Ctrl+F25", "Ctrl+AB"}) {
        // A refused text must leave both outputs as they were, here 7.
        unsigned mm = 7, kk = 7;
        EXPECT_FALSE(ParseHotKeyText(QString::fromLatin1(bad), mm, kk)) << bad;
        EXPECT_EQ(mm, 7u) << bad;
        EXPECT_EQ(kk, 7u) << bad;
    }
    // A key without a name gives empty text, even with a valid modifier.
    EXPECT_TRUE(HotKeyText(MOD_CONTROL, 0xE5).isEmpty());
}

TEST(HotKeyText, KeySymsOfTheX11Keyboard)
{
    struct Case {
        unsigned vk;
        unsigned keysym;
    };
    // Letters give the lowercase keysym, function keys count up from F1 (0xFFBE + 11 = 0xFFC9 for
    // F12), and 0 means no keysym.
    const Case cases[] = {
        {VK_F12, 0xFFC9}, {VK_F1, 0xFFBE}, {'A', 'a'},     {'Z', 'z'},       {'0', '0'},
        {0x69, 0xFFB9},   {0x1B, 0xFF1B},  {0x2E, 0xFFFF}, {0x25, 0xFF51},   {0xE5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeySymOfVirtualKey(c.vk), c.keysym) << std::hex << c.vk;
}

TEST(HotKey, NoGlobalKeysWithoutX11)
{
    if (HotKeysSupported())
        GTEST_SKIP() << "runs on a window system without global keys";
    QWidget w;
    EXPECT_FALSE(RegisterHotKey(&w, 1, MOD_CONTROL, VK_F12));
    // The refused registration must leave nothing behind to unregister.
    EXPECT_FALSE(UnregisterHotKey(&w, 1));
}
