#pragma once

// Settings: the group box "Settings" of the cartridge tab, where the user says
// what the inserted cartridge is. The combo boxes show the names of four
// constant tables; the box keeps the chosen rows' values.
// Invariant: romSize, eepType and ramSize hold the values of the rows that
// the three size and type lists show, however those rows came to be shown.

#include <QGroupBox>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// One row of a settings table: its position in the list, the value kept when
// it is chosen, the name shown.
struct SettingsItem {
    int32_t index;
    int32_t value;
    char name[16];
};

constexpr int ROM_SIZE_ROWS = 9;
constexpr int RAM_TYPE_ROWS = 3;
constexpr int RAM_SIZE_ROWS = 7;
constexpr int SYS_TYPE_ROWS = 1;

extern const SettingsItem romSizeTable[ROM_SIZE_ROWS];  // ROM size in bytes
extern const SettingsItem ramTypeTable[RAM_TYPE_ROWS];  // SaveType
extern const SettingsItem ramSizeTable[RAM_SIZE_ROWS];  // save size in bytes
extern const SettingsItem sysTypeTable[SYS_TYPE_ROWS];  // only "N64"

class Settings : public QGroupBox {
    Q_OBJECT

public:
    explicit Settings(QWidget *parent);

    QComboBox *sysTypeCombo;
    QComboBox *romSizeCombo;
    QComboBox *ramTypeCombo;
    QComboBox *ramSizeCombo;
    QCheckBox *verifyCheck;
    QLabel *sysTypeLabel;
    QLabel *romSizeLabel;
    QLabel *ramTypeLabel;
    QLabel *ramSizeLabel;
    int sysType;
    int romSize;
    int eepType;
    int ramSize;
    bool checkType;
    QVBoxLayout *labelLayout;
    QVBoxLayout *comboLayout;
    QVBoxLayout *checkLayout;
    QHBoxLayout *rowLayout;
    QVBoxLayout *mainLayout;

    // Fills the three size and type lists and shows their first rows; the
    // system type does not change what is loaded (N64 is the only one).
    void loadItems(int type);
    // Show the row whose value is exactly the argument and keep that value;
    // with no such row nothing changes.
    void selectRomSize(int size);
    void selectRamType(int type);
    void selectRamSize(int size);
    void selectSysType(int type);

public slots:
    void setSysType(int type);
    void setItem1(int index);
    void setItem2(int index);
    void setItem3(int index);
    void setCheck(int index);
    int getSysType() { return sysType; }
    int getRomSize() { return romSize; }
    int getEEPType() { return eepType; }
    int getRamSize() { return ramSize; }
    bool getCheckType() { return checkType; }
};
