// TabDialog: the window title with the build date and the three tabs.

#include "tab_dialog.h"

#include <QFileInfo>
#include <QTabWidget>
#include <QVBoxLayout>

#include "firmware_update_tab.h"
#include "main_tab.h"
#include "tab_about.h"

TabDialog::TabDialog(const QString &path, QWidget *parent) : QDialog(parent)
{
    // The build stamps its date as "Nov 22 2019".
    setWindowTitle(tr("N64 Driver 3.0 build - ") + QStringLiteral(__DATE__));

    QFileInfo fileInfo(path);
    tabWidget = new QTabWidget;
    tabWidget->addTab(new MainTab(), tr("N64"));
    tabWidget->addTab(new FirmwareUpdateTab(), tr("Update"));
    tabWidget->addTab(new TabAbout(fileInfo), tr("About"));

    QVBoxLayout *layout = new QVBoxLayout;
    layout->addWidget(tabWidget);
    setLayout(layout);
}
