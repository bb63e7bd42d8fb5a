// FirmwareUpdateTab: construction and wiring of the update tab and its slots.

#include "firmware_update_tab.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "console.h"
#include "update_thread.h"

FirmwareUpdateTab::FirmwareUpdateTab(QWidget *parent) : QWidget(parent)
{
    console = new Console(this);
    progress = new QProgressBar(this);
    updateButton = new QPushButton(tr("Update Firmware"), this);

    buttonLayout = new QVBoxLayout;
    consoleLayout = new QVBoxLayout;
    progressLayout = new QHBoxLayout;
    mainLayout = new QVBoxLayout;

    buttonLayout->addWidget(updateButton);
    consoleLayout->addWidget(console);
    progressLayout->addWidget(progress);
    mainLayout->addLayout(buttonLayout);
    mainLayout->addLayout(consoleLayout);
    mainLayout->addLayout(progressLayout);
    setLayout(mainLayout);

    connect(updateButton, SIGNAL(clicked(bool)), this, SLOT(push_update()));

    thread = new UpdateThread();

    connect(thread, SIGNAL(set_progress (int, int)), this, SLOT(setProgress (int, int)));
    connect(thread, SIGNAL(error (int)), this, SLOT(print_error (int)));
    connect(thread, SIGNAL(log (QString)), this, SLOT(info (QString)));

    setProgress(0, 1);

    info(tr("First turn off anti-virus software."));
    info(tr("Next press \"Update Firmware\" to update firmware."));
    info(tr("\r\n"));
}

FirmwareUpdateTab::~FirmwareUpdateTab()
{
    // A run takes no time, but it has to have returned before its worker goes.
    thread->wait();
    delete thread;
}

void FirmwareUpdateTab::push_update()
{
    updateButton->setEnabled(false);
    // A press in the moment between the previous run's last signal and its
    // return would ask a running thread to start, which does nothing.
    thread->wait();
    thread->start(QThread::NormalPriority);
    info(tr("Starting update firmware , pelase wait..."));
}

void FirmwareUpdateTab::info(QString text) { append_line(console, text); }

void FirmwareUpdateTab::setEnabledButtons(bool stan) { updateButton->setEnabled(stan); }

void FirmwareUpdateTab::setProgress(int ile, int max)
{
    progress->setMinimum(0);
    progress->setMaximum(max);
    progress->setValue(ile);
}

void FirmwareUpdateTab::print_error(int err)
{
    if (err == 0)
        info(tr(">Operation failure."));
    else if (err == 1)
        info(tr(">Success!"));
    append_line(console, QStringLiteral("<hr><br>"));
    setProgress(0, 1);
    updateButton->setEnabled(true);
}
