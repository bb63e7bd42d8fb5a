// The settings box: its four tables, its start, the user's choices, the
// select operations of the Info action, and setSysType.
#include "settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMetaMethod>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The rows' texts, in list order.
QStringList items(const QComboBox *combo)
{
    QStringList names;
    for (int i = 0; i < combo->count(); ++i)
        names << combo->itemText(i);
    return names;
}

std::vector<int> values(const SettingsItem *table, int rows)
{
    std::vector<int> v;
    for (int i = 0; i < rows; ++i) {
        // Each row's index field must equal its position, so every table is in order with no gaps;
        // only the values are returned.
        EXPECT_EQ(table[i].index, i);
        v.push_back(table[i].value);
    }
    return v;
}

// A user's choice: the list shows the row and emits `activated` with it.
void choose(QComboBox *combo, int row)
{
    // setCurrentIndex alone does not emit `activated`, so the signal is emitted by name to run
    // whatever slot is connected, as a user's choice would. Q_ARG(int) selects the int overload.
    combo->setCurrentIndex(row);
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, row));
}

TEST(Settings, TablesHoldTheOfferedRows)
{
    // ROM sizes are in bytes: 0x40000 is 262144, that is 2 Mbit; 0xC00000 is 96 Mbit.
    EXPECT_EQ(values(romSizeTable, ROM_SIZE_ROWS),
              (std::vector<int>{0x40000, 0x400000, 0x800000, 0xC00000, 0x1000000, 0x1400000, 0x2000000,
                                0x2800000, 0x4000000}));
    EXPECT_EQ(values(ramTypeTable, RAM_TYPE_ROWS), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(values(ramSizeTable, RAM_SIZE_ROWS),
              (std::vector<int>{512, 2048, 8192, 16384, 32768, 65536, 131072}));
    EXPECT_EQ(values(sysTypeTable, SYS_TYPE_ROWS), (std::vector<int>{0}));
}

TEST(Settings, StartsAtTheFirstRows)
{
    Settings box(nullptr);
    EXPECT_EQ(box.title(), "Settings");
    EXPECT_EQ(box.sysTypeLabel->text(), "SYS TYPE:");
    EXPECT_EQ(box.romSizeLabel->text(), "ROM SIZE:");
    EXPECT_EQ(box.ramTypeLabel->text(), "RAM TYPE:");
    EXPECT_EQ(box.ramSizeLabel->text(), "RAM SIZE:");
    EXPECT_EQ(items(box.sysTypeCombo), QStringList{"N64"});
    EXPECT_EQ(items(box.romSizeCombo), (QStringList{"2 Mbit", "32 Mbit", "64 Mbit", "96 Mbit", "128 Mbit",
                                                    "160 Mbit", "256 Mbit", "320 Mbit", "512 Mbit"}));
    EXPECT_EQ(items(box.ramTypeCombo), (QStringList{"SRAM", "EEP", "FLASH RAM"}));
    EXPECT_EQ(items(box.ramSizeCombo), (QStringList{"512 B", "2 K", "8 K", "16 K", "32 K", "64 K", "128 K"}));
    for (QComboBox *combo : {box.sysTypeCombo, box.romSizeCombo, box.ramTypeCombo, box.ramSizeCombo})
        EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(box.verifyCheck->text(), "Verify the data after writing");
    EXPECT_FALSE(box.verifyCheck->isChecked());

    EXPECT_EQ(box.getSysType(), 0);
    // 262144 is the value of the first ROM row, 0x40000.
    EXPECT_EQ(box.getRomSize(), 262144);
    EXPECT_EQ(box.getEEPType(), 0);
    EXPECT_EQ(box.getRamSize(), 512);
    EXPECT_FALSE(box.getCheckType());
}

TEST(Settings, ChoosingARowStoresItsValue)
{
    Settings box(nullptr);
    // ROM row 3 holds 0xC00000, type row 2 holds 2 and size row 6 holds 131072.
    choose(box.romSizeCombo, 3);
    choose(box.ramTypeCombo, 2);
    choose(box.ramSizeCombo, 6);
    EXPECT_EQ(box.getRomSize(), 0xC00000);
    EXPECT_EQ(box.getEEPType(), 2);
    EXPECT_EQ(box.getRamSize(), 131072);

    // The row already shown, chosen again, stores the same value.
    choose(box.romSizeCombo, 3);
    EXPECT_EQ(box.getRomSize(), 0xC00000);

    // No list passes an index outside its table; one that came anyway keeps the value.
    box.setItem1(9);
    box.setItem2(-1);
    box.setItem3(7);
    EXPECT_EQ(box.getRomSize(), 0xC00000);
    EXPECT_EQ(box.getEEPType(), 2);
    EXPECT_EQ(box.getRamSize(), 131072);
}

TEST(Settings, CheckBoxSetsTheVerifyFlag)
{
    Settings box(nullptr);
    box.verifyCheck->setChecked(true);
    EXPECT_TRUE(box.getCheckType());
    box.verifyCheck->setChecked(false);
    EXPECT_FALSE(box.getCheckType());

    // The argument is a Qt check state: 2 is checked and 1 is partly checked.
    box.setCheck(2);
    EXPECT_TRUE(box.getCheckType());
    box.setCheck(1);  // partly checked counts as unchecked
    EXPECT_FALSE(box.getCheckType());
}

// Member pointers let one loop run every select operation against its own list and getter.
struct SelectCase {
    const char *what;
    void (Settings::*select)(int);
    QComboBox *Settings::*combo;
    int (Settings::*get)();
    int argument;
    // False when no row holds the argument.
    bool matches;
    const char *shown;  // when it matches
};

TEST(Settings, SelectShowsTheMatchingRowOrChangesNothing)
{
    // 0x100000, 4096 and type 3 have no row. 2049 is one above the 2048 row and still has no
    // match, so a value must match a row exactly, not come close to one.
    const SelectCase cases[] = {
        {"96 Mbit", &Settings::selectRomSize, &Settings::romSizeCombo, &Settings::getRomSize, 0xC00000, true, "96 Mbit"},
        {"512 Mbit", &Settings::selectRomSize, &Settings::romSizeCombo, &Settings::getRomSize, 0x4000000, true, "512 Mbit"},
        {"8 Mbit", &Settings::selectRomSize, &Settings::romSizeCombo, &Settings::getRomSize, 0x100000, false, ""},
        {"EEP", &Settings::selectRamType, &Settings::ramTypeCombo, &Settings::getEEPType, 1, true, "EEP"},
        {"FRAM", &Settings::selectRamType, &Settings::ramTypeCombo, &Settings::getEEPType, 2, true, "FLASH RAM"},
        {"type 3", &Settings::selectRamType, &Settings::ramTypeCombo, &Settings::getEEPType, 3, false, ""},
        {"32 K", &Settings::selectRamSize, &Settings::ramSizeCombo, &Settings::getRamSize, 32768, true, "32 K"},
        {"4 K", &Settings::selectRamSize, &Settings::ramSizeCombo, &Settings::getRamSize, 4096, false, ""},
        {"one byte off", &Settings::selectRamSize, &Settings::ramSizeCombo, &Settings::getRamSize, 2049, false, ""},
    };
    for (const SelectCase &c : cases) {
        SCOPED_TRACE(c.what);
        Settings box(nullptr);
        QComboBox *combo = box.*c.combo;
        choose(combo, 1);  // a row other than the first, so that "no change" shows
        const QString shownBefore = combo->currentText();
        // Read through the getter after the choice, so "no change" compares against row 1's value,
        // not row 0's.
        const int before = (box.*c.get)();
        (box.*c.select)(c.argument);
        if (c.matches) {
            EXPECT_EQ(combo->currentText(), c.shown);
            EXPECT_EQ((box.*c.get)(), c.argument);
        } else {
            EXPECT_EQ(combo->currentText(), shownBefore);
            EXPECT_EQ((box.*c.get)(), before);
        }
    }
}

TEST(Settings, SetSysTypeReloadsTheListsAndKeepsTheVerifyFlag)
{
    Settings box(nullptr);
    choose(box.romSizeCombo, 4);
    choose(box.ramTypeCombo, 1);
    choose(box.ramSizeCombo, 2);
    box.verifyCheck->setChecked(true);

    // The lists go back to their first rows and the stored values follow, while the verify flag
    // stays set.
    box.setSysType(0);
    EXPECT_EQ(box.romSizeCombo->currentText(), "2 Mbit");
    EXPECT_EQ(box.ramTypeCombo->currentText(), "SRAM");
    EXPECT_EQ(box.ramSizeCombo->currentText(), "512 B");
    // A count of ROM_SIZE_ROWS, rather than twice that, shows that the list was cleared before it
    // was filled.
    EXPECT_EQ(box.romSizeCombo->count(), ROM_SIZE_ROWS);  // refilled, not appended to
    EXPECT_EQ(box.getRomSize(), 0x40000);
    EXPECT_EQ(box.getEEPType(), 0);
    EXPECT_EQ(box.getRamSize(), 512);
    EXPECT_TRUE(box.getCheckType());
    EXPECT_EQ(box.sysTypeCombo->count(), 1);

    // selectSysType does the same and shows the system's row.
    choose(box.ramSizeCombo, 5);
    // After choosing row 5 (65536), selectSysType also resets the size list to 512 bytes.
    box.selectSysType(0);
    EXPECT_EQ(box.getRamSize(), 512);
    EXPECT_EQ(box.sysTypeCombo->currentIndex(), 0);
    EXPECT_EQ(box.getSysType(), 0);
}

TEST(Settings, MetaObjectListsTheTenSlotsInOrder)
{
    const QMetaObject &meta = Settings::staticMetaObject;
    EXPECT_STREQ(meta.className(), "Settings");
    const char *const expected[] = {"setSysType(int)", "setItem1(int)",  "setItem2(int)", "setItem3(int)",
                                    "setCheck(int)",   "getSysType()",   "getRomSize()",  "getEEPType()",
                                    "getRamSize()",    "getCheckType()"};
    // Ten methods of their own, the getters included, all public slots.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 10);
    for (int i = 0; i < 10; ++i) {
        const QMetaMethod m = meta.method(meta.methodOffset() + i);
        EXPECT_EQ(m.methodSignature(), QByteArray(expected[i])) << i;
        EXPECT_EQ(m.methodType(), QMetaMethod::Slot);
        EXPECT_EQ(m.access(), QMetaMethod::Public);
    }
    EXPECT_EQ(meta.method(meta.methodOffset()).parameterNames(), QList<QByteArray>{"type"});
    EXPECT_EQ(meta.method(meta.methodOffset() + 1).parameterNames(), QList<QByteArray>{"index"});
    // getCheckType returns bool, while the other getters return int.
    EXPECT_EQ(meta.method(meta.methodOffset() + 9).typeName(), QByteArray("bool"));

    // Reachable by name only, as nothing connects to it.
    Settings box(nullptr);
    choose(box.ramTypeCombo, 2);
    // invokeMethod returns true only when it finds a slot by that name; type 2 going back to 0
    // shows the slot ran.
    EXPECT_TRUE(QMetaObject::invokeMethod(&box, "setSysType", Q_ARG(int, 0)));
    EXPECT_EQ(box.getEEPType(), 0);
}

}  // namespace
