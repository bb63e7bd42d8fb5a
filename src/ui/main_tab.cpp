// MainTab: construction and wiring of the cartridge tab, its status slots,
// the transfer actions (Dump, Read RAM, Write RAM, FLASH) and the Info action,
// which does its device I/O on the GUI thread.

#include "main_tab.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "console.h"
#include "device/reader_files.h"
#include "device/transfer.h"
#include "game_lookup.h"
#include "platform/reader_lock.h"
#include "settings.h"

namespace {

// The Info action reads exactly this many header bytes in one call, and any shorter read counts as
// a failure. It also sizes the aligned stack buffer that push_info reuses for the device labels.
constexpr int INFO_BUFFER_SIZE = 8192;

}  // namespace

// Builds the tab in its Idle state. The settings box and the action buttons form the top row, the
// log sits in the middle, and the progress bar with Cancel is at the bottom. The worker is created
// once and serves every transfer for the tab's whole life; its three signals drive the bar, the
// end-of-run handling and the log.
MainTab::MainTab(QWidget *parent) : QWidget(parent)
{
    settings = new Settings(this);
    console = new Console(this);
    progress = new QProgressBar(this);

    cancelButton = new QPushButton(tr("Cancel"), this);
    infoButton = new QPushButton(tr("Info"), this);
    dumpButton = new QPushButton(tr("Dump"), this);
    flashButton = new QPushButton(tr("FLASH"), this);
    readRamButton = new QPushButton(tr("Read RAM"), this);
    writeRamButton = new QPushButton(tr("Write RAM"), this);

    infoButton->setToolTip(tr("Show cartridge information!"));
    dumpButton->setToolTip(tr("Dump ROM from cartridge!"));
    readRamButton->setToolTip(tr("Read SRAM from cartridge!"));
    flashButton->setToolTip(tr("Flash ROM to a writeable cartridge!"));
    writeRamButton->setToolTip(tr("Write SRAM to cartridge!"));

    buttonLayout = new QVBoxLayout;
    topLayout = new QHBoxLayout;
    consoleLayout = new QVBoxLayout;
    bottomLayout = new QHBoxLayout;
    mainLayout = new QVBoxLayout;

    buttonLayout->addWidget(infoButton);
    buttonLayout->addWidget(dumpButton);
    buttonLayout->addWidget(flashButton);
    buttonLayout->addWidget(readRamButton);
    buttonLayout->addWidget(writeRamButton);
    consoleLayout->addWidget(console);
    bottomLayout->addWidget(progress);
    bottomLayout->addWidget(cancelButton);
    topLayout->addWidget(settings);
    topLayout->addLayout(buttonLayout);
    mainLayout->addLayout(topLayout);
    mainLayout->addLayout(consoleLayout);
    mainLayout->addLayout(bottomLayout);
    setLayout(mainLayout);

    connect(infoButton, SIGNAL(clicked(bool)), this, SLOT(push_info()));
    connect(dumpButton, SIGNAL(clicked(bool)), this, SLOT(push_read_rom()));
    connect(readRamButton, SIGNAL(clicked(bool)), this, SLOT(push_read_ram()));
    connect(flashButton, SIGNAL(clicked(bool)), this, SLOT(push_write_flash()));
    connect(writeRamButton, SIGNAL(clicked(bool)), this, SLOT(push_write_ram()));

    // Created without a parent argument; the destructor owns it and deletes it only after `wait`.
    thread = new FamicomThread();

    connect(thread, SIGNAL(set_progress (int, int)), this, SLOT(setProgress (int, int)));
    connect(thread, SIGNAL(error (int)), this, SLOT(print_error (int)));
    connect(thread, SIGNAL(log (QString)), this, SLOT(info (QString)));
    // Cancel reaches the worker's slot. Only Busy enables it, through setEnabledButtons(false).
    connect(cancelButton, SIGNAL(clicked ()), thread, SLOT(canceled ()));

    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator. Idle therefore
    // uses 0 of 1, which draws an empty bar.
    setProgress(0, 1);
    setEnabledButtons(true);

    info(tr("Ravik Driver Series for N64 3.0 started."));
    info(tr("Not all functions support all dumper device.\r\n"));
    info(tr("\r\n"));
}

MainTab::~MainTab()
{
    // A running transfer finishes its file before the program ends; only
    // then does the worker go with the tab.
    thread->wait();
    delete thread;
}

void MainTab::info(QString text) { append_line(console, text); }

// The minimum is reset on every call, so only `max` and `ile` vary. For example,
// set_progress(4096, 8192) from the worker shows the bar half full.
void MainTab::setProgress(int ile, int max)
{
    progress->setMinimum(0);
    progress->setMaximum(max);
    progress->setValue(ile);
}

// With `stan` true (Idle), the five actions are on and Cancel is off; with false (Busy), it is the
// reverse. Cancel and the actions are therefore never enabled together.
void MainTab::setEnabledButtons(bool stan)
{
    infoButton->setEnabled(stan);
    dumpButton->setEnabled(stan);
    readRamButton->setEnabled(stan);
    flashButton->setEnabled(stan);
    writeRamButton->setEnabled(stan);
    cancelButton->setEnabled(!stan);
}

// An `err` of 0 logs a failure and 1 logs success. Any other value logs no verdict but still adds
// the separator, resets the bar and re-enables the buttons. After startTransfer, this slot is the
// one way back to Idle.
void MainTab::print_error(int err)
{
    if (err == 0)
        info(tr(">Operation failure."));
    else if (err == 1)
        info(tr(">Success!"));
    append_separator(console);
    setProgress(0, 1);
    setEnabledButtons(true);
}

// ---- transfer actions --------------------------------------------------------

bool MainTab::findScript(QString &scriptPath)
{
    // The path is fixed: mapper/n64.nut in the executable's directory, whatever system type is
    // selected.
    scriptPath = QCoreApplication::applicationDirPath() + tr("/mapper/") + tr("n64.nut");
    if (QFile(scriptPath).exists())
        return true;
    info(tr("Not exists script file :"));
    info(scriptPath);
    append_separator(console);
    return false;
}

void MainTab::startTransfer(OperationMode mode, const QString &scriptPath, const QString &filePath,
                            const QString &logText)
{
    // The worker's previous run emits its last signal just before `run`
    // returns; a start in that moment would be lost, so let it return first.
    thread->wait();

    // Every value is copied into the worker before `start`. A change made in the settings box
    // during a run does not reach the worker until the next start.
    thread->scriptPath = scriptPath;
    thread->filePath = filePath;
    thread->mode = mode;
    // The stored ramTypeTable value (0, 1 or 2) is cast to SaveType as it stands.
    thread->eepType = static_cast<SaveType>(settings->getEEPType());
    // This is the ROM size; the worker's `run` replaces `size` with the save size in the save
    // modes.
    thread->size = settings->getRomSize();
    thread->ramSize = settings->getRamSize();
    thread->checkType = settings->getCheckType();

    // The buttons are disabled before `start`, so no further press can reach startTransfer while
    // this run is live.
    setEnabledButtons(false);
    thread->start(QThread::NormalPriority);
    info(logText + QStringLiteral("\n") + filePath);
}

void MainTab::readToFile(OperationMode mode, const QString &caption, const QString &filter,
                         const QString &logText)
{
    QString scriptPath;
    if (!findScript(scriptPath))
        return;
    // An empty name means the dialog was cancelled: nothing starts and the tab stays Idle. The
    // dialog opens in the current working directory.
    const QString file = QFileDialog::getSaveFileName(this, caption, QStringLiteral("."), filter);
    if (file == QString(""))
        return;
    startTransfer(mode, scriptPath, file, logText);
}

void MainTab::push_read_rom()
{
    readToFile(MODE_READ_ROM, tr("Read ROM to..."), tr("N64 Rom (*.n64)"),
               tr("Reading data from ROM to file:"));
}

void MainTab::push_read_ram()
{
    readToFile(MODE_READ_RAM, tr("Read save to..."), tr("N64 save (*.sav)"),
               tr("Reading data from save to file:"));
}

void MainTab::push_write_ram()
{
    QString scriptPath;
    if (!findScript(scriptPath))
        return;
    // This check comes after the script check but before the file dialog, so with that save type
    // selected the user is never asked for a file.
    if (settings->getEEPType() == SAVE_FRAM) {
        info(tr("Not enabled (FRAM Write) in this client"));
        return;
    }
    const QString file =
        QFileDialog::getOpenFileName(this, tr("Get Save File."), QStringLiteral("."), tr("N64 Save (*.sav)"));
    if (file == QString(""))
        return;
    startTransfer(MODE_WRITE_RAM, scriptPath, file, tr("Writing save to cartridge from file:"));
}

// FLASH only logs a line; it starts no worker run and leaves the buttons as they are.
void MainTab::push_write_flash() { info(tr("Not enabled in this client")); }

// ---- Info ----------------------------------------------------------------------

void MainTab::push_info()
{
    // The header read goes unbuffered straight into this buffer, which Windows
    // accepts only in aligned memory.
    alignas(device::TRANSFER_ALIGNMENT) unsigned char buffer[INFO_BUFFER_SIZE];
    // Zero-filled so that the label calls and the header read start from a known buffer.
    std::memset(buffer, 0, sizeof buffer);
    char *text = reinterpret_cast<char *>(buffer);

    // Info sends commands too: while another program's transfer runs, they
    // would spoil it.
    const platform::ReaderLock readers;
    // When the reader is taken, Info stops before any device command and logs only the shared
    // text. As with the device, init and read failures below, no separator follows.
    if (!readers.held()) {
        info(tr(platform::READER_TAKEN_TEXT));
        return;
    }
    if (!device::find_device("c:")) {
        info(tr("Can not found dump device."));
        return;
    }
    info(tr("--Device information--"));
    // Both labels are written into the same buffer, which is reused as text before the header read
    // overwrites it.
    device::get_volume_label(text);
    info(tr("Driver label: ") + QString::fromUtf8(text));
    device::get_identity_label(text);
    info(tr("Device firmware: ") + QString::fromUtf8(text));
    info(tr("\r\n"));

    if (device::device_init() == 0) {
        info(tr("Initialize device error."));
        return;
    }
    // The first read and the address command are not tested: a failure there
    // shows as a failed or unrecognised header read.
    device::transferCallbacks.read(0, buffer, 512);
    // The 8192 bytes handed to find_game are those read after this address command, not after the
    // first 512-byte read.
    device::transferCallbacks.setAddress(device::N64_ROM_BASE);
    if (device::transferCallbacks.read(0, buffer, INFO_BUFFER_SIZE) != INFO_BUFFER_SIZE) {
        info(tr("Read ROM error."));
        return;
    }

    GameInfo game;
    // A nonzero result means the header was recognised. The report then also preselects the
    // settings; otherwise the checklist and a separator are logged and the settings stay
    // untouched.
    if (find_game(buffer, game) != 0) {
        reportCartridge(game);
        return;
    }
    info(tr("Can not auto detect cartridge information."));
    info(tr("Make sure:"));
    info(tr(" 1.Insert a n64 cartridge."));
    info(tr(" 2.Turn off anti-virus software."));
    info(tr(" 3.Cartrodge damaged or dirty."));
    info(tr(" 4.Unknow cartridge(Try to set by yourself)."));
    info(tr(" 5.Click <info> again to retry."));
    append_separator(console);
}

// The size is shown in KB by integer division: 0x800000 / 1024 gives "8192KB". The save lines and
// save selections appear only when `ramSize` is nonzero; with 0, the save choices stay as they
// were. The ROM size is selected last, after the separator, and a size missing from the table
// (such as 0x600000) leaves the list unchanged.
void MainTab::reportCartridge(const GameInfo &game)
{
    info(tr("--N64 Cartridge information--"));
    info(tr("Title: ") + game.title);
    if (!game.year.isEmpty())
        info(tr("Year: ") + game.year);
    if (!game.publisher.isEmpty())
        info(tr("Publisher: ") + game.publisher);
    if (!game.altName.isEmpty())
        info(tr("Alt Name: ") + game.altName);
    if (!game.serial.isEmpty())
        info(tr("Serial: ") + game.serial);
    info(tr("ROM Size: ") + QString::number(game.romSize / 1024) + tr("KB"));
    if (game.ramSize != 0) {
        switch (game.eepType) {
        case SAVE_SRAM: info(tr("RAM Type: ") + tr("SRAM")); break;
        case SAVE_EEP: info(tr("RAM Type: ") + tr("EEP")); break;
        case SAVE_FRAM: info(tr("RAM Type: ") + tr("FRAM")); break;
        // An unlisted save type prints no type line. The size line and the selections still
        // follow, and selectRamType ignores a value not in its table.
        default: break;
        }
        info(tr("RAM Size: ") + QString::number(game.ramSize) + tr("B"));
        settings->selectRamType(game.eepType);
        settings->selectRamSize(game.ramSize);
    }
    append_separator(console);
    settings->selectRomSize(game.romSize);
}
