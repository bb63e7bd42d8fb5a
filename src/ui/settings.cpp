// Settings: the four settings tables, the box's construction and the
// operations that keep the stored values in step with the lists.

#include "settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>

// Each row is its list position, the stored value and the shown name. In every table, `index`
// equals the row's position, which fill, row_of and value_at rely on. ROM sizes are in bytes:
// 0x40000 = 262144 bytes = 2 Mbit.
const SettingsItem romSizeTable[ROM_SIZE_ROWS] = {
    {0, 0x40000, "2 Mbit"},     {1, 0x400000, "32 Mbit"},   {2, 0x800000, "64 Mbit"},
    {3, 0xC00000, "96 Mbit"},   {4, 0x1000000, "128 Mbit"}, {5, 0x1400000, "160 Mbit"},
    {6, 0x2000000, "256 Mbit"}, {7, 0x2800000, "320 Mbit"}, {8, 0x4000000, "512 Mbit"},
};

// These values (0, 1, 2) are what getEEPType returns and MainTab casts to SaveType.
const SettingsItem ramTypeTable[RAM_TYPE_ROWS] = {
    {0, 0, "SRAM"},
    {1, 1, "EEP"},
    {2, 2, "FLASH RAM"},
};

// Save sizes are in bytes; the smallest, 512, is one EEPROM block.
const SettingsItem ramSizeTable[RAM_SIZE_ROWS] = {
    {0, 512, "512 B"}, {1, 2048, "2 K"},   {2, 8192, "8 K"},     {3, 16384, "16 K"},
    {4, 32768, "32 K"}, {5, 65536, "64 K"}, {6, 131072, "128 K"},
};

const SettingsItem sysTypeTable[SYS_TYPE_ROWS] = {
    {0, 0, "N64"},
};

namespace {

// The names are shown as they stand, untranslated.
void fill(QComboBox *combo, const SettingsItem *table, int rows)
{
    // Since the indices run 0, 1, 2… in table order, each insert appends, and the list mirrors the
    // table.
    combo->clear();
    for (int i = 0; i < rows; ++i)
        combo->insertItem(table[i].index, QString::fromLatin1(table[i].name));
    combo->setCurrentIndex(0);
}

// The row whose value is `value`, or null.
const SettingsItem *row_of(const SettingsItem *table, int rows, int value)
{
    // The values within each table are distinct, so at most one row matches.
    for (int i = 0; i < rows; ++i) {
        if (table[i].value == value)
            return &table[i];
    }
    return nullptr;
}

// The value of row `index`; an index outside the table (which no list
// passes) keeps `current`.
int value_at(const SettingsItem *table, int rows, int index, int current)
{
    // For example, setItem1(3) stores 0xC00000, while Qt's -1 for no selection keeps the current
    // value.
    return index >= 0 && index < rows ? table[index].value : current;
}

}  // namespace

// A fresh box holds system 0, a 0x40000-byte ROM, save type 0, a 512-byte save and verify off. The
// signals are connected only after the lists are filled.
Settings::Settings(QWidget *parent) : QGroupBox(tr("Settings"), parent)
{
    labelLayout = new QVBoxLayout;
    comboLayout = new QVBoxLayout;
    checkLayout = new QVBoxLayout;
    rowLayout = new QHBoxLayout;
    mainLayout = new QVBoxLayout;

    sysTypeLabel = new QLabel(tr("SYS TYPE:"), this);
    romSizeLabel = new QLabel(this);
    ramTypeLabel = new QLabel(this);
    ramSizeLabel = new QLabel(this);

    sysTypeCombo = new QComboBox(this);
    romSizeCombo = new QComboBox(this);
    ramTypeCombo = new QComboBox(this);
    ramSizeCombo = new QComboBox(this);

    verifyCheck = new QCheckBox(tr("Verify the data after writing"), this);

    checkType = false;
    sysType = 0;

    // The single system row is inserted directly, not through fill.
    sysTypeCombo->insertItem(sysTypeTable[0].index, QString::fromLatin1(sysTypeTable[0].name));
    sysTypeCombo->setCurrentIndex(0);

    // loadItems ignores its argument, so every system type gets the same three lists.
    loadItems(sysType);

    labelLayout->addWidget(sysTypeLabel);
    labelLayout->addWidget(romSizeLabel);
    labelLayout->addWidget(ramTypeLabel);
    labelLayout->addWidget(ramSizeLabel);
    comboLayout->addWidget(sysTypeCombo);
    comboLayout->addWidget(romSizeCombo);
    comboLayout->addWidget(ramTypeCombo);
    comboLayout->addWidget(ramSizeCombo);
    checkLayout->addWidget(verifyCheck);
    rowLayout->addLayout(labelLayout);
    rowLayout->addLayout(comboLayout);
    mainLayout->addLayout(rowLayout);
    mainLayout->addLayout(checkLayout);
    setLayout(mainLayout);

    connect(romSizeCombo, SIGNAL(activated (int)), this, SLOT(setItem1 (int)));
    connect(ramTypeCombo, SIGNAL(activated (int)), this, SLOT(setItem2 (int)));
    connect(ramSizeCombo, SIGNAL(activated (int)), this, SLOT(setItem3 (int)));
    // stateChanged passes an int; only Qt::Checked sets `checkType`, and the partial state counts
    // as off.
    connect(verifyCheck, SIGNAL(stateChanged(int)), this, SLOT(setCheck (int)));
}

void Settings::loadItems(int)
{
    romSizeLabel->setText(tr("ROM SIZE:"));
    ramTypeLabel->setText(tr("RAM TYPE:"));
    ramSizeLabel->setText(tr("RAM SIZE:"));

    // A program's selection emits no `activated`, so the values are stored here.
    fill(romSizeCombo, romSizeTable, ROM_SIZE_ROWS);
    romSize = romSizeTable[0].value;
    fill(ramTypeCombo, ramTypeTable, RAM_TYPE_ROWS);
    eepType = ramTypeTable[0].value;
    fill(ramSizeCombo, ramSizeTable, RAM_SIZE_ROWS);
    ramSize = ramSizeTable[0].value;
}

// A size missing from the table leaves both the list and the stored value as they were; the same
// holds for the two select functions below.
void Settings::selectRomSize(int size)
{
    if (const SettingsItem *row = row_of(romSizeTable, ROM_SIZE_ROWS, size)) {
        romSizeCombo->setCurrentIndex(row->index);
        romSize = row->value;
    }
}

void Settings::selectRamType(int type)
{
    if (const SettingsItem *row = row_of(ramTypeTable, RAM_TYPE_ROWS, type)) {
        ramTypeCombo->setCurrentIndex(row->index);
        eepType = row->value;
    }
}

void Settings::selectRamSize(int size)
{
    if (const SettingsItem *row = row_of(ramSizeTable, RAM_SIZE_ROWS, size)) {
        ramSizeCombo->setCurrentIndex(row->index);
        ramSize = row->value;
    }
}

// Both this and setSysType reload the lists, which resets all three choices to their first rows.
// Only this one also moves the system list.
void Settings::selectSysType(int type)
{
    sysType = type;
    loadItems(type);
    sysTypeCombo->setCurrentIndex(type);
}

void Settings::setSysType(int type)
{
    sysType = type;
    loadItems(type);
}

void Settings::setItem1(int index) { romSize = value_at(romSizeTable, ROM_SIZE_ROWS, index, romSize); }

void Settings::setItem2(int index) { eepType = value_at(ramTypeTable, RAM_TYPE_ROWS, index, eepType); }

void Settings::setItem3(int index) { ramSize = value_at(ramSizeTable, RAM_SIZE_ROWS, index, ramSize); }

// The verify choice is stored as a bool; an unchecked box gives false.
void Settings::setCheck(int index) { checkType = (index == Qt::Checked); }
